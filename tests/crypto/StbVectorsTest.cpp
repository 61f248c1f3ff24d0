// Every vector of the STB test-vector file is one test case here.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/detail/BeltInternal.h"
#include "crypto/detail/BignArith.h"
#include "crypto/detail/BignInternal.h"
#include "support/TemporaryFolder.h"

namespace kordon::crypto {
namespace {

struct VectorFile {
    nlohmann::json json = {{"vectors", nlohmann::json::array()}};
    std::string error;  // why the file could not be read; empty when it was
};

// The file is read while the test cases are made, before any test runs (also
// when the tests are only listed): a missing or broken file must not end the
// program there, so the reason is kept for the test below to report.
const VectorFile& vectorFile() {
    // Filled by the first call and kept to the end of the program, so references into the JSON,
    // such as the one StbVector::vector() returns, stay valid in every test.
    static const VectorFile file = [] {
        VectorFile read;
        const auto path = testing::testDataDir() / "stb" / "vectors.json";
        try {
            std::ifstream in(path);
            if (!in)
                throw std::runtime_error("cannot open " + path.string());
            nlohmann::json json = nlohmann::json::parse(in);
            // contains() is asked first because at() throws on a missing key. An empty array is an
            // error too, so a file without vectors is reported instead of merely giving no cases.
            if (!json.contains("vectors") || !json.at("vectors").is_array() ||
                json.at("vectors").empty())
                throw std::runtime_error(path.string() + " holds no \"vectors\" array");
            // Stored only after the checks: on failure json keeps its empty array, so
            // at("vectors") still works and yields no cases.
            read.json = std::move(json);
        } catch (const std::exception& error) {
            read.error = error.what();
        }
        return read;
    }();
    return file;
}

TEST(StbVectorFile, IsReadWithItsVectors) {
    EXPECT_EQ(vectorFile().error, "");
}

// Gives 0 to n - 1 for n vectors, and an empty list when the read failed. The parameter is a
// position that StbVector::vector() turns back into the entry.
std::vector<std::size_t> vectorIndexes() {
    std::vector<std::size_t> indexes(vectorFile().json.at("vectors").size());
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    return indexes;
}

template <std::size_t N>
std::array<std::uint8_t, N> fixed(const nlohmann::json& vector, const char* field) {
    const Bytes bytes = fromHex(vector.at(field).get<std::string>());
    std::array<std::uint8_t, N> out{};
    // Checked before the copy, which would otherwise write past out for a longer value and leave
    // trailing zeros for a shorter one. The exception fails the case that asked for the field.
    if (bytes.size() != N)
        throw std::runtime_error(std::string("wrong length of ") + field);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

Bytes bytesOf(const nlohmann::json& vector, const char* field) {
    return fromHex(vector.at(field).get<std::string>());
}

using detail::Limbs;

std::string limbsHex(const Limbs& limbs) {
    std::array<std::uint8_t, 32> bytes;
    detail::limbsToBytes(limbs, bytes);
    return toHex(ByteView(bytes));
}

template <std::size_t N>
std::string hexOf(const std::array<std::uint8_t, N>& value) {
    return toHex(ByteView(value));
}

class StbVector : public ::testing::TestWithParam<std::size_t> {
protected:
    const nlohmann::json& vector() const { return vectorFile().json.at("vectors").at(GetParam()); }
};

// The "kind" field picks the branch, and each branch reads the fields it needs. A missing field or
// a wrong length throws, which GoogleTest by default turns into a failure of this one case.
TEST_P(StbVector, Holds) {
    const auto& v = vector();
    const std::string kind = v.at("kind");
    SCOPED_TRACE(v.at("id").get<std::string>());
    if (kind == "belt-H") {
        const auto sbox = detail::beltSbox();
        // The table's text is compared directly, so it has to use the same letter case as toHex.
        // Where both sides go through hexOf or toHex, the case does not matter.
        EXPECT_EQ(toHex(ByteView(sbox.data(), sbox.size())), v.at("table").get<std::string>());
    } else if (kind == "belt-block") {
        const auto key = fixed<32>(v, "key");
        const auto x = fixed<16>(v, "x");
        const auto y = fixed<16>(v, "y");
        EXPECT_EQ(hexOf(beltEncryptBlock(x, key)), hexOf(y));
        // Decryption starts from the y of the file, not from the result above, so a fault shared
        // by both directions cannot cancel out.
        EXPECT_EQ(hexOf(beltDecryptBlock(y, key)), hexOf(x));
        // The run of blocks, on its paired and its single path: x twice, then once more.
        Bytes run;
        for (int i = 0; i < 3; ++i)
            run.insert(run.end(), x.begin(), x.end());
        // Works in place on 48 octets. Each of the three equal blocks must turn into y, which
        // holds only if no block influences the next.
        detail::beltEncryptBlocks(run, key);
        Bytes expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), y.begin(), y.end());
        EXPECT_EQ(toHex(run), toHex(expected));
    } else if (kind == "belt-wblock") {
        const auto key = fixed<32>(v, "key");
        for (const BeltData secrecy : {BeltData::Public, BeltData::Secret}) {
            SCOPED_TRACE(secrecy == BeltData::Secret ? "constant time" : "tables");
            Bytes data = bytesOf(v, "x");
            detail::beltWideEncrypt(data, key, secrecy);
            EXPECT_EQ(toHex(data), toHex(bytesOf(v, "y")));
            detail::beltWideDecrypt(data, key, secrecy);
            EXPECT_EQ(toHex(data), toHex(bytesOf(v, "x")));
        }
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
        // The same value when fed octet by octet, and on the constant-time
        // path in one piece and octet by octet.
        for (const BeltData secrecy : {BeltData::Public, BeltData::Secret}) {
            SCOPED_TRACE(secrecy == BeltData::Secret ? "constant time" : "tables");
            BeltHash whole(secrecy);
            whole.update(message);
            EXPECT_EQ(hexOf(whole.finish()), v.at("hash").get<std::string>());
            BeltHash hash(secrecy);
            // The view points at the loop variable, so update() has to take the octet in before it
            // returns.
            for (std::uint8_t octet : message)
                hash.update(ByteView(&octet, 1));
            EXPECT_EQ(hexOf(hash.finish()), v.at("hash").get<std::string>());
        }
    } else if (kind == "oid-der") {
        EXPECT_EQ(toHex(detail::encodeOidDer(v.at("oid").get<std::string>())),
                  v.at("der").get<std::string>());
    } else if (kind == "bign-params") {
        // The curve the arithmetic is built on is the one in the table, and
        // its base point lies on it.
        EXPECT_EQ(limbsHex(detail::kP), v.at("p").get<std::string>());
        // a is computed here as 0 - 3 in the field, which wraps round to p - 3.
        EXPECT_EQ(limbsHex(detail::feSub(Limbs{}, Limbs{3, 0, 0, 0})),
                  v.at("a").get<std::string>());
        EXPECT_EQ(limbsHex(detail::kB), v.at("b").get<std::string>());
        EXPECT_EQ(limbsHex(detail::kQ), v.at("q").get<std::string>());
        EXPECT_EQ(limbsHex(detail::basePoint().x), v.at("xG").get<std::string>());
        EXPECT_EQ(limbsHex(detail::basePoint().y), v.at("yG").get<std::string>());
        EXPECT_EQ(toHex(detail::encodeOidDer(v.at("oid").get<std::string>())),
                  v.at("oid_der").get<std::string>());
        EXPECT_TRUE(detail::isOnCurve(detail::basePoint()));
        // q·G is the point at infinity, (q - 1)·G = -G.
        EXPECT_TRUE(detail::isInfinity(detail::mulGeneric(detail::basePoint(), detail::kQ)));
    } else if (kind == "bign-pubkey") {
        const auto d = fixed<32>(v, "d");
        EXPECT_TRUE(bignIsValidPrivateKey(d));
        EXPECT_EQ(hexOf(bignPublicKey(d)), v.at("Q").get<std::string>());
        EXPECT_TRUE(bignIsValidPublicKey(fixed<64>(v, "Q")));
    } else if (kind == "bign-sign") {
        // A signature made with a given k: k's signature octet for octet, and it verifies.
        const auto d = fixed<32>(v, "d");
        const auto q = fixed<64>(v, "Q");
        const auto hash = fixed<32>(v, "hash");
        // Ties the file's hash to its message first, so a wrong signature below can be told from a
        // wrong hash.
        EXPECT_EQ(hexOf(BeltHash::digest(bytesOf(v, "msg"))), hexOf(hash));
        EXPECT_EQ(hexOf(detail::bignSignWithK(d, hash, fixed<32>(v, "k"))),
                  v.at("sig").get<std::string>());
        // Verifies the signature from the file, not the computed one, so signing and verifying are
        // tested apart.
        EXPECT_TRUE(bignVerify(q, hash, fixed<48>(v, "sig")));
    } else if (kind == "bign-genk") {
        const auto d = fixed<32>(v, "d");
        const auto q = fixed<64>(v, "Q");
        const Bytes t = bytesOf(v, "t");
        const auto hash = BeltHash::digest(bytesOf(v, "msg"));
        // t may have any length here, since bytesOf checks none. k is compared by itself first,
        // then the signature, which narrows down where a mismatch begins.
        EXPECT_EQ(hexOf(detail::bignDeterministicK(d, hash, t)), v.at("k").get<std::string>());
        EXPECT_EQ(hexOf(bignSign(d, hash, t)), v.at("sig").get<std::string>());
        EXPECT_TRUE(bignVerify(q, hash, fixed<48>(v, "sig")));
    } else {
        // A kind added to the file without a branch here fails instead of being passed over.
        FAIL() << "unknown kind of vector: " << kind;
    }
}

// Test names may hold only letters, digits and underscores. The index keeps them unique when
// different ids become equal: "a-1" and "a.1" at positions 4 and 5 give a_1_4 and a_1_5.
std::string vectorName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = vectorFile().json.at("vectors").at(info.param).at("id").get<std::string>();
    for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for non-ASCII text.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name + "_" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Stb, StbVector, ::testing::ValuesIn(vectorIndexes()), vectorName);

}  // namespace
}  // namespace kordon::crypto
