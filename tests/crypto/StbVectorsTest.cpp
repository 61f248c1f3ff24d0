// Every vector of the shared STB test-vector file is one test case here.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/detail/BeltInternal.h"
#include "support/TemporaryFolder.h"

namespace kordon::crypto {
namespace {

const nlohmann::json& vectorFile() {
    static const nlohmann::json file = [] {
        std::ifstream in(testing::sharedDir() / "testdata" / "stb" / "vectors.json");
        return nlohmann::json::parse(in);
    }();
    return file;
}

std::vector<std::size_t> vectorIndexes() {
    std::vector<std::size_t> indexes(vectorFile().at("vectors").size());
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    return indexes;
}

template <std::size_t N>
std::array<std::uint8_t, N> fixed(const nlohmann::json& vector, const char* field) {
    const Bytes bytes = fromHex(vector.at(field).get<std::string>());
    std::array<std::uint8_t, N> out{};
    if (bytes.size() != N)
        throw std::runtime_error(std::string("wrong length of ") + field);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

Bytes bytesOf(const nlohmann::json& vector, const char* field) {
    return fromHex(vector.at(field).get<std::string>());
}

template <std::size_t N>
std::string hexOf(const std::array<std::uint8_t, N>& value) {
    return toHex(ByteView(value));
}

class StbVector : public ::testing::TestWithParam<std::size_t> {
protected:
    const nlohmann::json& vector() const { return vectorFile().at("vectors").at(GetParam()); }
};

TEST_P(StbVector, Holds) {
    const auto& v = vector();
    const std::string kind = v.at("kind");
    SCOPED_TRACE(v.at("id").get<std::string>());
    if (kind == "belt-H") {
        const auto sbox = detail::beltSbox();
        EXPECT_EQ(toHex(ByteView(sbox.data(), sbox.size())), v.at("table").get<std::string>());
    } else if (kind == "belt-block") {
        const auto key = fixed<32>(v, "key");
        const auto x = fixed<16>(v, "x");
        const auto y = fixed<16>(v, "y");
        EXPECT_EQ(hexOf(beltEncryptBlock(x, key)), hexOf(y));
        EXPECT_EQ(hexOf(beltDecryptBlock(y, key)), hexOf(x));
    } else if (kind == "belt-wblock") {
        const auto key = fixed<32>(v, "key");
        Bytes data = bytesOf(v, "x");
        detail::beltWideEncrypt(data, key);
        EXPECT_EQ(toHex(data), toHex(bytesOf(v, "y")));
        detail::beltWideDecrypt(data, key);
        EXPECT_EQ(toHex(data), toHex(bytesOf(v, "x")));
    } else if (kind == "belt-compress") {
        const auto x = fixed<64>(v, "x");
        std::array<std::uint8_t, 16> s{};
        std::array<std::uint8_t, 32> y{};
        detail::beltCompress(x, s, y);
        EXPECT_EQ(hexOf(s), v.at("s").get<std::string>());
        EXPECT_EQ(hexOf(y), v.at("y").get<std::string>());
    } else if (kind == "belt-hash") {
        const Bytes message = bytesOf(v, "msg");
        EXPECT_EQ(hexOf(BeltHash::digest(message)), v.at("hash").get<std::string>());
        // The same value when fed octet by octet.
        BeltHash hash;
        for (std::uint8_t octet : message)
            hash.update(ByteView(&octet, 1));
        EXPECT_EQ(hexOf(hash.finish()), v.at("hash").get<std::string>());
    } else if (kind.rfind("bign", 0) == 0 || kind == "oid-der") {
        GTEST_SKIP() << "bign is not built yet";
    } else {
        FAIL() << "unknown kind of vector: " << kind;
    }
}

std::string vectorName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = vectorFile().at("vectors").at(info.param).at("id").get<std::string>();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name + "_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Stb, StbVector, ::testing::ValuesIn(vectorIndexes()), vectorName);

}  // namespace
}  // namespace kordon::crypto
