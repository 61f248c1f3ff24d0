// kordon-tool cert request, run as a declarant runs it for an imported key:
// the request is read by OpenSSL's own parser, and its signature checked the
// independent way (belt-hash of the CertificationRequestInfo that OpenSSL
// delimits, bign under the key the request carries).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Hex.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using ToolRun = testing::ProgramRun;

// A certificate request is made with a reference key and then taken apart without the program's
// own request code. OpenSSL's listing is parsed into elements with offsets, and these offsets
// locate the signed part, the public key and the signature in the file's octets for a separate
// bign check. The fixture imports the reference container first, as the request command needs a
// key in the provider root. A second test runs refused commands against one output path and checks
// at the end that no file appeared there.
std::string reference(const std::string& name) {
    return (testing::testDataDir() / "stb78" / name).string();
}

// One line of `openssl asn1parse`.
struct Element {
    // Position of the element's tag in the file. Its content starts at offset + header and ends at
    // offset + header + length.
    std::size_t offset = 0;
    int depth = 0;
    std::size_t header = 0;
    std::size_t length = 0;
    // Kept without the listing's padding, so it can be compared with plain names such as "BIT
    // STRING".
    std::string type;
    // The text after the first colon; empty for elements printed without a value, such as a
    // SEQUENCE.
    std::string value;
};

std::vector<Element> opensslElements(const std::string& listing) {
    std::vector<Element> elements;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        Element e;
        // Room for the four letters of "cons" or "prim" and the terminating zero.
        char kind[8] = {};
        int consumed = 0;
        // For "0:d=0  hl=4 l= 460 cons: SEQUENCE" this yields offset 0, depth 0, header 4 and
        // length 460, with consumed pointing at "SEQUENCE". %n is not counted in the result, so
        // five means that all the fields were read; other lines are skipped.
        if (std::sscanf(line.c_str(), " %zu:d=%d hl=%zu l=%zu %4[a-z]: %n", &e.offset, &e.depth,
                        &e.header, &e.length, kind, &consumed) < 5)
            continue;
        const std::string rest = line.substr(static_cast<std::size_t>(consumed));
        const std::size_t colon = rest.find(':');
        // Type names may contain single spaces, so the name ends at a double space or at the
        // colon. In "OCTET STRING      [HEX DUMP]:1309" it ends at 12, which also leaves the dump
        // mark out. npos is the largest value, so min ignores whichever mark is absent.
        e.type = rest.substr(0, std::min(rest.find("  "), colon));
        // Removes a single padding space standing right before the colon, which the search for two
        // spaces does not catch.
        while (!e.type.empty() && e.type.back() == ' ')
            e.type.pop_back();
        if (colon != std::string::npos)
            e.value = rest.substr(colon + 1);
        elements.push_back(e);
    }
    return elements;
}

class CertRequest : public ::testing::Test {
protected:
    // Leaves the container in the root under the name key1, which the request commands pass as
    // --key.
    void SetUp() override {
        const ToolRun imported =
            tool({"key", "import", reference("key1.der"), "--provider-root", root},
                 "KORDON_PIN=" + readFileBytes(reference("key1.pass")));
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
    }
    // pin is the whole assignment, "KORDON_PIN=...", not the bare password. The variable is unset
    // first, so a value from the tester's own environment cannot reach the program.
    ToolRun tool(const std::vector<std::string>& args, const std::string& pin = "") {
        std::vector<std::string> command = {"-u", "KORDON_PIN"};
        if (!pin.empty())
            command.push_back(pin);
        command.push_back(KORDON_TOOL);
        command.insert(command.end(), args.begin(), args.end());
        return testing::runProgram("env", command, folder, "");
    }
    // An empty password stands for the right one, read from the reference file; pass another to
    // provoke a refusal.
    ToolRun request(const std::string& out, const std::vector<std::string>& extra = {},
                    const std::string& password = "") {
        std::vector<std::string> args = {
            "cert",  "request",   "--provider-root", root,
            "--key", "key1",      "--name",          "Иванов Иван Иванович",
            "--unp", "190000009", "--out",           out};
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(args, "KORDON_PIN=" + (password.empty() ? readFileBytes(reference("key1.pass"))
                                                            : password));
    }
    std::string asn1parse(const fs::path& file) {
        const ToolRun run = testing::runProgram(
            "openssl", {"asn1parse", "-inform", "DER", "-in", file.string()}, folder);
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    testing::TemporaryFolder folder;
    std::string root = (folder.path() / "provider").string();
};

// The signature under the request's own key over the belt-hash of the part
// OpenSSL delimits as the CertificationRequestInfo. Empty when it holds.
std::string independentRequestCheck(const std::string& der, const std::vector<Element>& elements) {
    const Element* info = nullptr;
    const Element* key = nullptr;
    const Element* signature = nullptr;
    for (const Element& e : elements) {
        // Two SEQUENCEs lie at depth 1, the signed part and then the signature algorithm, so only
        // the first is kept.
        if (e.depth == 1 && e.type == "SEQUENCE" && info == nullptr)
            info = &e;
        // The key sits one level below SubjectPublicKeyInfo, which is itself inside the signed
        // part: depths 1, 2, 3. The signature lies beside the signed part, at depth 1.
        if (e.depth == 3 && e.type == "BIT STRING" && key == nullptr)
            key = &e;
        if (e.depth == 1 && e.type == "BIT STRING")
            signature = &e;
    }
    if (info == nullptr || key == nullptr || signature == nullptr)
        return "the request's parts are not where PKCS#10 puts them";
    // The first content octet of a BIT STRING counts its unused bits, so 64 octets of key take 65
    // and 48 of signature take 49. The copies below rely on these lengths.
    if (key->length != 65 || signature->length != 49)
        return "the key or the signature has the wrong length";
    const Bytes bytes = toBytes(der);
    crypto::BignPublicKey q{};
    // Skips the tag and length octets and then the unused-bits octet.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(key->offset + key->header + 1), 64,
                q.begin());
    crypto::BignSignature s{};
    std::copy_n(
        bytes.begin() + static_cast<std::ptrdiff_t>(signature->offset + signature->header + 1), 48,
        s.begin());
    // Unlike the key and the signature, the signed part is taken together with its tag and length
    // octets, since the signature covers the complete encoding.
    const crypto::BeltHashValue hash = crypto::BeltHash::digest(
        ByteView(bytes).subspan(info->offset, info->header + info->length));
    return crypto::bignVerify(q, hash, s) ? "" : "the signature does not verify";
}

TEST_F(CertRequest, IsParsedByOpensslAndPassesTheIndependentSignatureCheck) {
    const std::string out = (folder.path() / "request.der").string();
    const ToolRun made =
        request(out, {"--org", "ООО \"Кордон Трейд\"", "--email", "ivanov@example.by"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The public key's 64 octets are 128 hexadecimal digits; whatever follows them in the
    // reference file is left out.
    const std::string publicKey = readFileBytes(reference("key1.pub")).substr(0, 128);
    EXPECT_EQ(made.out, out + "\npublic key: " + publicKey + "\n");

    const std::string der = readFileBytes(out);
    const std::vector<Element> elements = opensslElements(asn1parse(out));
    // OpenSSL's request reader takes it whole (the attributes directly in [0]).
    const ToolRun read = testing::runProgram(
        "openssl", {"req", "-inform", "DER", "-in", out, "-noout", "-subject"}, folder);
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(independentRequestCheck(der, elements), "");

    // The subject, the УНП extension and the algorithm, as OpenSSL names them.
    std::vector<std::string> named;
    // Elements are collected in file order, so the comparison fixes the order of the fields as
    // well as their values.
    for (const Element& e : elements) {
        if (e.type == "OBJECT" || e.type == "UTF8STRING" || e.type == "PRINTABLESTRING" ||
            e.type == "IA5STRING" || e.type == "INTEGER" || e.type == "OCTET STRING")
            named.push_back(e.type + " " + e.value);
    }
    // The surname and the given name both come from --name, split after the first word. In the
    // OCTET STRING, 13 is the tag of a PrintableString and 09 its length, followed by the nine
    // digits.
    const std::vector<std::string> expected = {
        "INTEGER 00",
        "OBJECT commonName",
        "UTF8STRING Иванов Иван Иванович",
        "OBJECT surname",
        "UTF8STRING Иванов",
        "OBJECT givenName",
        "UTF8STRING Иван Иванович",
        "OBJECT countryName",
        "PRINTABLESTRING BY",
        "OBJECT organizationName",
        "UTF8STRING ООО \"Кордон Трейд\"",
        "OBJECT emailAddress",
        "IA5STRING ivanov@example.by",
        "OBJECT 1.2.112.0.2.0.34.101.45.2.1",
        "OBJECT 1.2.112.0.2.0.34.101.45.3.1",
        "OBJECT Extension Request",
        "OBJECT 1.2.112.1.2.1.1.1.1.2",
        "OCTET STRING 1309" + toHex(std::string_view("190000009")),
        "OBJECT 1.2.112.0.2.0.34.101.45.12",
    };
    EXPECT_EQ(named, expected);
    ASSERT_FALSE(elements.empty());
    // The outermost element spans the whole file, so nothing trails the request.
    EXPECT_EQ(elements.front().header + elements.front().length, der.size());

    // The check is not blind: a changed octet of the signed part fails it.
    std::string changed = der;
    changed[30] = static_cast<char>(changed[30] ^ 0x01);
    // The elements of the unchanged request are reused, so the offsets stay valid and only the
    // hashed octets differ.
    EXPECT_EQ(independentRequestCheck(changed, elements), "the signature does not verify");

    // PEM carries the same request (bign's k is deterministic: the same octets).
    const std::string pem = (folder.path() / "request.pem").string();
    // The options must repeat those of the DER request, otherwise the octets would differ for a
    // reason other than the armour.
    const ToolRun armoured =
        request(pem, {"--org", "ООО \"Кордон Трейд\"", "--email", "ivanov@example.by", "--pem"});
    ASSERT_EQ(armoured.exitCode, 0) << armoured.err;
    std::string text = readFileBytes(pem);
    ASSERT_TRUE(text.starts_with("-----BEGIN CERTIFICATE REQUEST-----\n")) << text;
    ASSERT_TRUE(text.ends_with("-----END CERTIFICATE REQUEST-----\n")) << text;
    // The opening marker with its newline takes 36 characters and the closing one 34; what remains
    // is the Base64 with its line breaks.
    text = text.substr(36, text.size() - 36 - 34);
    EXPECT_EQ(toString(decodeBase64(text)), der);
}

TEST_F(CertRequest, RefusalsWriteNothing) {
    // Shared by all the refusals below, so the one check at the end covers them together.
    const std::string out = (folder.path() / "refused.der").string();
    ToolRun refused = request(out, {}, "wrong");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.starts_with("Неверный пароль контейнера ключа «key1»: "))
        << refused.err;
    EXPECT_TRUE(refused.err.ends_with("\nЗапрос не записан.\n")) << refused.err;

    struct Case {
        // Only the options the case is about; the loop supplies the rest.
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--unp", "12345"}, 1, "УНП «12345» — не девять цифр.\n"},
        {{"--name", "Иванов"},
         1,
         "В имени «Иванов» нужны фамилия и имя (и отчество, если есть).\n"},
        {{"--email", "ivanov"}, 1, "«ivanov» — не адрес электронной почты.\n"},
        {{"--key", "nokey"},
         2,
         "Контейнера ключа «nokey» нет в хранилище " + root + ". Запрос не записан.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"cert", "request", "--provider-root", root, "--out", out};
        // Tells whether the case sets an option itself. The default is added only when it does
        // not, so --key, --name and --unp appear once each in the command.
        const auto has = [&](const char* name) {
            return std::find(c.args.begin(), c.args.end(), name) != c.args.end();
        };
        if (!has("--key"))
            args.insert(args.end(), {"--key", "key1"});
        if (!has("--name"))
            args.insert(args.end(), {"--name", "Иванов Иван"});
        if (!has("--unp"))
            args.insert(args.end(), {"--unp", "190000009"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        refused = tool(args, "KORDON_PIN=" + readFileBytes(reference("key1.pass")));
        EXPECT_EQ(refused.exitCode, c.exitCode);
        // The whole error text is compared, so an additional message would fail the case. Bad
        // option values exit with 1, a key missing from the store with 2.
        EXPECT_EQ(refused.err, c.message);
    }
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace kordon
