// The standard key container: the reference implementation's files open with
// their passwords and give their public keys, what is written here has their
// layout, and each way a file can fail has its own message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "crypto/Belt.h"
#include "crypto/Der.h"
#include "crypto/StandardKeyContainer.h"
#include "crypto/X509Certificate.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon::crypto {
namespace {

// What is read from one set of reference files: the sealed container, its password and the public
// key it must give.
struct ReferenceKey {
    Bytes file;
    std::string password;
    std::string publicKeyHex;
};

// Removes any run of line ends at the end, so "AB\r\n" becomes "AB". Line ends inside the text
// stay.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Only the public key loses its line end. The password is used exactly as the file holds it,
// because one more or one less octet makes it a different password.
ReferenceKey referenceKey(const std::string& name) {
    const auto folder = testing::testDataDir() / "stb78";
    ReferenceKey key;
    key.file = toBytes(testing::readFileBytes(folder / (name + ".der")));
    key.password = testing::readFileBytes(folder / (name + ".pass"));
    key.publicKeyHex = withoutLineEnd(testing::readFileBytes(folder / (name + ".pub")));
    return key;
}

// Derives the public key from the private one, so a test can show that the right key was unsealed
// without having the private key in its data.
std::string publicKeyHex(const BignPrivateKey& d) {
    const BignPublicKey q = bignPublicKey(d);
    return toHex(ByteView(q));
}

// Unseals a container that is expected to fail and returns the kind of failure. The message, if
// asked for, is built with the fixed name "key1.der" whatever file was given, and the expected
// texts contain that name. Exceptions of other types pass through to the test.
KeyContainerError::Kind failureKind(ByteView file, std::string_view password,
                                    std::string* text = nullptr) {
    try {
        (void)unsealStandardKeyContainer(file, password);
    } catch (const KeyContainerError& error) {
        if (text != nullptr)
            *text = keyContainerErrorText(error, "key1.der");
        return error.kind();
    }
    // Reached only when nothing was thrown. The failure is recorded first, and the Io kind below
    // merely gives the function something to return.
    ADD_FAILURE() << "the container opened";
    return KeyContainerError::Kind::Io;
}

TEST(StandardKeyContainer, TheReferenceContainersOpenWithTheirPasswordsAndGiveTheirPublicKeys) {
    for (const char* name : {"key1", "key2"}) {
        SCOPED_TRACE(name);
        const ReferenceKey key = referenceKey(name);
        ASSERT_EQ(key.publicKeyHex.size(), 128u);
        ASSERT_TRUE(isStandardKeyContainer(key.file));
        const StandardContainerHeader header = readStandardKeyContainerHeader(key.file);
        EXPECT_EQ(header.iterations, 10000u);
        EXPECT_EQ(header.salt.size(), 8u);
        // A 65-octet PrivateKeyInfo plus the 16 octets that belt-kwp adds. The 65 are 2 for the
        // outer header, 3 for the version, 26 for the algorithm and curve, and 34 for the 32-octet
        // key with its header.
        EXPECT_EQ(header.encryptedData.size(), 81u);
        EXPECT_EQ(publicKeyHex(unsealStandardKeyContainer(key.file, key.password)),
                  key.publicKeyHex);
        // Through the reader of either layout too, as the provider opens them.
        EXPECT_NO_THROW(checkAnyKeyContainer(key.file));
        EXPECT_EQ(publicKeyHex(unsealAnyKeyContainer(key.file, key.password)), key.publicKeyHex);
    }
}

TEST(StandardKeyContainer, AWrongPasswordSaysSo) {
    const ReferenceKey key = referenceKey("key1");
    const ReferenceKey other = referenceKey("key2");
    // Near misses of the right password are tried too, one with a blank added and one without its
    // first character, so a reader that trimmed or shortened passwords would be noticed.
    for (const std::string& wrong :
         {other.password, key.password + " ", key.password.substr(1), std::string("")}) {
        SCOPED_TRACE(wrong);
        std::string text;
        EXPECT_EQ(failureKind(key.file, wrong, &text), KeyContainerError::Kind::WrongPassword);
        // The message names both causes because a failed unwrapping looks the same for a wrong
        // password and for altered encrypted data.
        EXPECT_EQ(text,
                  "Неверный пароль контейнера ключа «key1.der»: пароль не открывает контейнер; "
                  "если пароль набран верно, файл контейнера повреждён");
    }
}

// Offsets in key1.der (see `openssl asn1parse -inform DER -in key1.der`).
struct ChangedByte {
    const char* where;
    // Counted from 0 and valid for key1.der only. If that file is replaced, the offsets have to be
    // worked out again.
    std::size_t offset;
    std::uint8_t value;
    // Corrupted means the structure cannot be read, Unsupported that it reads well but names
    // something the program does not handle, and WrongPassword that only the unwrapping failed.
    KeyContainerError::Kind kind;
    const char* text;  // a part of the message
};

// The count 10000 is 0x2710 at offsets 45 and 46. With 0x07 as the high octet it becomes 0x0710,
// or 1808, which is refused. With 0xA7 the sign bit is set, so the number is negative and out of
// range. With 0x11 as the low octet it is 10001, an acceptable count that derives another key, so
// only the unwrapping fails. A changed salt octet ends the same way.
const ChangedByte kChangedBytes[] = {
    {"outer tag", 0, 0x31, KeyContainerError::Kind::Corrupted, "не начинается с SEQUENCE"},
    {"outer length", 2, 0x9E, KeyContainerError::Kind::Corrupted,
     "нарушена структура DER в части «EncryptedPrivateKeyInfo»"},
    {"algorithm length", 4, 0x47, KeyContainerError::Kind::Corrupted, "нарушена структура DER"},
    {"PBES2 identifier", 15, 0x0E, KeyContainerError::Kind::Unsupported,
     "схемой 1.2.840.113549.1.5.14"},
    {"salt tag", 33, 0x05, KeyContainerError::Kind::Corrupted, "в части «salt»"},
    {"salt length", 34, 0x07, KeyContainerError::Kind::Corrupted, "нарушена структура DER"},
    {"salt", 36, 0x00, KeyContainerError::Kind::WrongPassword, "файл контейнера повреждён"},
    {"iteration count tag", 43, 0x04, KeyContainerError::Kind::Corrupted,
     "в части «iterationCount»"},
    {"iteration count, high octet", 45, 0x07, KeyContainerError::Kind::Unsupported,
     "число итераций PBKDF2 1808"},
    {"iteration count, sign", 45, 0xA7, KeyContainerError::Kind::Unsupported,
     "число итераций PBKDF2 вне диапазона"},
    {"iteration count, low octet", 46, 0x11, KeyContainerError::Kind::WrongPassword,
     "файл контейнера повреждён"},
    {"hmac-hbelt identifier", 59, 0x0D, KeyContainerError::Kind::Unsupported,
     "функцией 1.2.112.0.2.0.34.101.47.13"},
    {"belt-kwp identifier", 74, 0x48, KeyContainerError::Kind::Unsupported, "belt-kwp256"},
    {"encryptedData tag", 77, 0x03, KeyContainerError::Kind::Corrupted, "в части «encryptedData»"},
    {"encryptedData length", 78, 0x50, KeyContainerError::Kind::Corrupted,
     "нарушена структура DER"},
    {"encryptedData, first octet", 79, 0x00, KeyContainerError::Kind::WrongPassword,
     "файл контейнера повреждён"},
    {"encryptedData, last octet", 159, 0x00, KeyContainerError::Kind::WrongPassword,
     "файл контейнера повреждён"},
};

TEST(StandardKeyContainer, AChangedByteIsRefusedWithWhatItDamaged) {
    const ReferenceKey key = referenceKey("key1");
    for (const ChangedByte& change : kChangedBytes) {
        SCOPED_TRACE(change.where);
        Bytes changed = key.file;
        // Makes sure the row really changes something: if the file already held this value, the
        // container would open and the row would prove nothing. The call to at() also throws for
        // an offset past the end.
        ASSERT_NE(changed.at(change.offset), change.value);
        changed[change.offset] = change.value;
        std::string text;
        EXPECT_EQ(failureKind(changed, key.password, &text), change.kind) << text;
        EXPECT_NE(text.find(change.text), std::string::npos) << text;
        // An unsupported container is intact, so its message is not required to speak of damage.
        // The other kinds must, even WrongPassword, where damage is one possible cause.
        if (change.kind != KeyContainerError::Kind::Unsupported) {
            EXPECT_NE(text.find("повреждён"), std::string::npos) << text;
        }
    }
}

TEST(StandardKeyContainer, EveryTruncationIsDamageFoundBeforeThePasswordIsTried) {
    const ReferenceKey key = referenceKey("key1");
    // Covers each shorter length, from the empty file up to one octet less than the whole.
    for (std::size_t length = 0; length < key.file.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            // This check takes no password at all, so whatever it reports is found before a user
            // would be asked for one.
            checkAnyKeyContainer(ByteView(key.file).first(length));
            ADD_FAILURE() << "a truncated container passed";
        } catch (const KeyContainerError& error) {
            EXPECT_EQ(error.kind(), KeyContainerError::Kind::Corrupted) << error.what();
        }
    }
    // The opposite case: a complete container followed by one extra octet is damage as well, even
    // though the outer SEQUENCE itself is whole.
    Bytes longer = key.file;
    longer.push_back(0);
    EXPECT_EQ(failureKind(longer, key.password), KeyContainerError::Kind::Corrupted);
}

// A container whose PrivateKeyInfo is given: what another program could write.
Bytes containerOf(ByteView privateKeyInfo, const std::string& password) {
    return encryptPrivateKeyInfo(privateKeyInfo, password);
}

// Builds the inner structure with a chosen algorithm, curve and key length. The lengths are not
// checked against the curve, which lets a case pair the right curve with a key that is too short.
Bytes privateKeyInfo(std::string_view algorithm, std::string_view curve, std::size_t keyLength) {
    return der::sequence({der::integer(0), der::sequence({der::oid(algorithm), der::oid(curve)}),
                          der::octetString(Bytes(keyLength, 0x11))});
}

TEST(StandardKeyContainer, AKeyOfAnotherLevelOrAlgorithmIsUnsupported) {
    struct Case {
        const char* what;
        Bytes info;
        KeyContainerError::Kind kind;
        const char* text;
    };
    // The last row is not random filler: 0x30 is the SEQUENCE tag, and as a length it means 48
    // octets while only 30 follow, so parsing stops at the outer element.
    const Case cases[] = {
        {"level 192", privateKeyInfo(kBignPubkeyOid, kBignCurve384v1Oid, 48),
         KeyContainerError::Kind::Unsupported,
         "Контейнер ключа «key1.der» не поддерживается: ключ уровня стойкости 192 (кривая "
         "bign-curve384v1); программа работает с ключами уровня стойкости 128 (кривая "
         "bign-curve256v1)"},
        {"level 256", privateKeyInfo(kBignPubkeyOid, kBignCurve512v1Oid, 64),
         KeyContainerError::Kind::Unsupported, "ключ уровня стойкости 256"},
        {"an unknown curve", privateKeyInfo(kBignPubkeyOid, "1.2.112.0.2.0.34.101.45.3.9", 32),
         KeyContainerError::Kind::Unsupported, "на неизвестной кривой"},
        {"not bign", privateKeyInfo("1.2.840.10045.2.1", "1.2.840.10045.3.1.7", 32),
         KeyContainerError::Kind::Unsupported, "ключ алгоритма 1.2.840.10045.2.1, а не bign"},
        {"a short key", privateKeyInfo(kBignPubkeyOid, kBignCurve256v1Oid, 31),
         KeyContainerError::Kind::Corrupted, "длина личного ключа: 31 (ожидается 32 октета)"},
        {"not a PrivateKeyInfo", Bytes(32, 0x30), KeyContainerError::Kind::Corrupted,
         "в части «PrivateKeyInfo»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        // Sealed and opened with the same password, so the unwrapping succeeds and the refusal can
        // only come from the decrypted contents.
        EXPECT_EQ(failureKind(containerOf(c.info, "pass"), "pass", &text), c.kind);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST(StandardKeyContainer, WrittenContainersRoundTripUnderFreshSalts) {
    const BignPrivateKey key = bignGenerateKey();
    const Bytes file = sealStandardKeyContainer(key, "новый пароль");
    EXPECT_EQ(unsealStandardKeyContainer(file, "новый пароль"), key);
    // The password lacks its last letter, which must be enough to refuse it.
    EXPECT_EQ(failureKind(file, "новый парол"), KeyContainerError::Kind::WrongPassword);
    // The same key and password are sealed again with an explicit iteration count. The count must
    // be stored in the file, and the salt must differ from the first one.
    const Bytes again = sealStandardKeyContainer(key, "новый пароль", 12345);
    EXPECT_EQ(readStandardKeyContainerHeader(again).iterations, 12345u);
    EXPECT_NE(readStandardKeyContainerHeader(again).salt,
              readStandardKeyContainerHeader(file).salt);
    EXPECT_EQ(unsealAnyKeyContainer(again, "новый пароль"), key);
    // The key is never in the clear.
    EXPECT_EQ(std::search(file.begin(), file.end(), key.begin(), key.end()), file.end());

    // Bad arguments to sealing are reported as std::invalid_argument and not as a
    // KeyContainerError, which is kept for files that cannot be opened.
    EXPECT_THROW(sealStandardKeyContainer(key, ""), std::invalid_argument);
    EXPECT_THROW(sealStandardKeyContainer(key, "p", kKeyContainerMinIterations - 1),
                 std::invalid_argument);
    EXPECT_THROW(sealStandardKeyContainer(BignPrivateKey{}, "p"), std::invalid_argument);
}

// `openssl asn1parse` of a file, each element as depth, kind and type, with
// the value of identifiers and integers and the length of octet strings.
std::vector<std::string> layoutByOpenssl(ByteView der) {
    testing::TemporaryFolder folder;
    const auto file = folder.write("container.der", toString(der));
    // The -i option indents each type by its depth. The parsing below skips those blanks and takes
    // the depth from the d= field.
    const testing::ProgramRun run = testing::runProgram(
        "openssl", {"asn1parse", "-inform", "DER", "-i", "-in", file.string()}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> layout;
    std::istringstream lines(run.out);
    for (std::string text; std::getline(lines, text);) {
        int depth = 0;
        std::size_t length = 0;
        char kind[8] = {};
        int consumed = 0;
        // Fields marked with * are read but not counted, and neither is %n, so a matching line
        // gives exactly 3: depth, length and kind. The %n stores where the type begins. The width
        // 4 keeps "cons" or "prim" within the buffer.
        if (std::sscanf(text.c_str(), " %*u:d=%d hl=%*u l=%zu %4[a-z]: %n", &depth, &length, kind,
                        &consumed) < 3) {
            ADD_FAILURE() << "not an asn1parse line: " << text;
            continue;
        }
        // The type, padded with blanks; a value follows after ":" (an octet
        // string's after "[HEX DUMP]").
        const std::string rest = text.substr(static_cast<std::size_t>(consumed));
        const std::size_t colon = rest.find(':');
        // The type ends at the first double blank or at the colon, whichever comes first. Since
        // npos is the largest value, a mark that is missing never wins. "INTEGER           :2710"
        // gives the type "INTEGER" and the value "2710", and the single blank in "OCTET STRING" is
        // kept.
        std::string type = rest.substr(0, std::min(rest.find("  "), colon));
        // One blank can remain when it stands alone before the colon, as the search above looks
        // for two.
        while (!type.empty() && type.back() == ' ')
            type.pop_back();
        const std::string value = colon == std::string::npos ? "" : rest.substr(colon + 1);
        std::string element = std::to_string(depth) + " " + kind + " " + type;
        // The salt and the encrypted key differ from file to file, so octet strings are compared
        // by length only.
        if (type == "OCTET STRING")
            element += " " + std::to_string(length) + " octets";
        else if (type == "OBJECT" || type == "INTEGER")
            element += " " + value;
        layout.push_back(element);
    }
    return layout;
}

TEST(StandardKeyContainer, AWrittenContainerHasTheReferenceLayoutAsOpensslReadsIt) {
    // The first number of each line is the nesting depth. openssl prints integers in hexadecimal,
    // so 2710 is the count 10000.
    const std::vector<std::string> expected = {
        "0 cons SEQUENCE",
        "1 cons SEQUENCE",
        "2 prim OBJECT PBES2",
        "2 cons SEQUENCE",
        "3 cons SEQUENCE",
        "4 prim OBJECT PBKDF2",
        "4 cons SEQUENCE",
        "5 prim OCTET STRING 8 octets",
        "5 prim INTEGER 2710",
        "5 cons SEQUENCE",
        "6 prim OBJECT 1.2.112.0.2.0.34.101.47.12",
        "6 prim NULL",
        "3 cons SEQUENCE",
        "4 prim OBJECT 1.2.112.0.2.0.34.101.31.73",
        "4 prim NULL",
        "1 prim OCTET STRING 81 octets",
    };
    // The reference file is checked first, which proves the list itself before a written container
    // is held against it.
    EXPECT_EQ(layoutByOpenssl(referenceKey("key1").file), expected);
    const Bytes written = sealStandardKeyContainer(bignGenerateKey(), "pass");
    EXPECT_EQ(layoutByOpenssl(written), expected);
    // Equal sizes also cover what the layout lines leave out, such as a length written in a longer
    // form than needed.
    EXPECT_EQ(written.size(), referenceKey("key1").file.size());
}

}  // namespace
}  // namespace kordon::crypto
