/*
 * Runs the software provider against a temporary folder and checks stores, provider contexts, hash
 * objects, signing and key containers. The base fixture ties a folder, a provider rooted there and
 * scripted prompts together, and a derived fixture issues one certificate and its container into
 * the same folder. A prompt answer has to be queued before the call that will ask for it, because
 * acquireContainer reads it while it runs. Refusals are compared by error code, and for containers
 * also by the message shown and by the file's bytes. The last test stands apart from the fixtures
 * and compares tables of code names.
 */
#include <gtest/gtest.h>

#include "TestPki.h"
#include "base/AtomicFile.h"
#include "base/Hex.h"
#include "crypto/CertificateFixtures.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "crypto/KeyContainer.h"
#include "crypto/SoftwareProvider.h"
#include "crypto/StandardKeyContainer.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::crypto {
namespace {

using kordon::testing::ScriptedPrompts;
using kordon::testing::TemporaryFolder;

// Given to the provider as its password source. An empty optional means no password was supplied,
// so acquireContainer has to ask through the prompts and the test can script and count the
// questions.
std::optional<std::string> noEnvironmentPin() {
    return std::nullopt;
}

// Each test gets its own instance, so stores, containers and prompt records do not carry over from
// one test to the next.
class SoftwareProviderTest : public ::testing::Test {
protected:
    // Has to stay declared before provider: members are initialised in declaration order and
    // provider takes its path from here. Destruction runs in reverse, so the folder also outlives
    // the provider.
    TemporaryFolder folder;
    SoftwareProvider provider{folder.path(), noEnvironmentPin};
    ScriptedPrompts prompts;
};

TEST_F(SoftwareProviderTest, StoresKeepCertificatesInTheOrderTheyWereAdded) {
    EXPECT_FALSE(provider.openStore("MY").has_value());  // not created yet
    // The serials are deliberately neither ascending nor descending, so a store that sorted by
    // serial number would fail the checks below.
    for (std::uint8_t serial : {0x30, 0x10, 0x20}) {
        CertificateTemplate content = testing::sampleTemplate();
        content.serialNumber = {serial};
        // The container name takes the serial in decimal: 0x30 gives "c48", 0x10 gives "c16" and
        // 0x20 gives "c32". Only the certificate with serial 0x10 gets a key identifier, so both
        // the present and the absent case are read back.
        provider.addCertificate(
            "MY", testing::buildCertificate(content),
            KeyProviderInfo{"c" + std::to_string(serial), "Kordon Software CSP", 80},
            serial == 0x10 ? std::optional<Bytes>(Bytes{0xAB, 0xCD}) : std::nullopt);
    }
    // The store is opened anew after the additions, so the checks cover what openStore reads back.
    auto store = provider.openStore("MY");
    ASSERT_TRUE(store.has_value());
    ASSERT_EQ(store->certificates.size(), 3u);
    EXPECT_EQ(store->certificates[0].certificate.serialNumber(), Bytes{0x30});
    EXPECT_EQ(store->certificates[1].certificate.serialNumber(), Bytes{0x10});
    EXPECT_EQ(store->certificates[2].certificate.serialNumber(), Bytes{0x20});
    EXPECT_EQ(store->certificates[1].keyIdentifier, (Bytes{0xAB, 0xCD}));
    EXPECT_FALSE(store->certificates[0].keyIdentifier.has_value());
    ASSERT_TRUE(store->certificates[2].keyProvider.has_value());
    // Serial 0x20 is 32, so this also shows that the key provider data stayed with its own
    // certificate.
    EXPECT_EQ(store->certificates[2].keyProvider->containerName, "c32");
    EXPECT_EQ(store->certificates[2].keyProvider->providerType, 80u);
    EXPECT_EQ(store->certificates[2].storeName, "MY");
}

TEST_F(SoftwareProviderTest, ADamagedCertificateFileIsListedAsUnreadableAndSkipped) {
    auto good = provider.addCertificate("CA", testing::buildCertificate(testing::sampleTemplate()));
    // Written straight into the store's folder, past addCertificate, which refuses bytes that do
    // not parse (see below).
    folder.write("CA/0002.cer", "not a certificate");
    auto store = provider.openStore("CA");
    ASSERT_TRUE(store.has_value());
    // One bad file does not make openStore fail: the good certificate is still listed, and the bad
    // one is reported by file name in unreadable.
    EXPECT_EQ(store->certificates.size(), 1u);
    ASSERT_EQ(store->unreadable.size(), 1u);
    EXPECT_NE(store->unreadable[0].find("0002.cer"), std::string::npos);
    EXPECT_THROW(provider.addCertificate("CA", toBytes("junk")), CertificateError);
    // The refused addition must leave the file written earlier in place.
    EXPECT_TRUE(std::filesystem::exists(good));
}

TEST_F(SoftwareProviderTest, StoreNamesCannotLeaveTheRoot) {
    // The two calls refuse a name differently: openStore answers as it does for a store that does
    // not exist, while addCertificate throws, since it has no certificate path to return.
    for (const char* name : {"../MY", "MY/..", "", "a b", "/tmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(provider.openStore(name).has_value());
        EXPECT_THROW(
            provider.addCertificate(name, testing::buildCertificate(testing::sampleTemplate())),
            CryptoError);
    }
}

TEST_F(SoftwareProviderTest, DescribesItselfAndRefusesOtherProviders) {
    auto providers = provider.installedProviders();
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, "Kordon Software CSP");
    // The name is given in capitals while the installed name is in mixed case, so the lookup has
    // to ignore case.
    auto context =
        provider.acquireVerificationContext("KORDON SOFTWARE CSP", kSoftwareProviderType);
    EXPECT_EQ(context->implementationType(), kImplementationSoftware);
    // The major number sits above the low eight bits: any version from 0x0100 to 0x01FF gives 1
    // here, so a change of the minor number does not break the test.
    EXPECT_EQ(context->version() >> 8, 1u);
    EXPECT_EQ(context->algorithms().at(0).id, kAlgBeltHash);
    EXPECT_EQ(provider.algorithmIdOfOid(kBignWithHbeltOid), kAlgBeltHash);
    EXPECT_FALSE(provider.algorithmIdOfOid("1.2.840.113549.1.1.11").has_value());

    // Turns the outcome of a call into a code that can be compared. A context acquired without an
    // exception gives 0, which matches neither code expected below. The literal is 0u because both
    // returns of the lambda must have the same type.
    auto codeOf = [&](const std::string& name, std::uint32_t type) {
        try {
            provider.acquireVerificationContext(name, type);
        } catch (const CryptoError& error) {
            return error.code();
        }
        return 0u;
    };
    // An unknown name and a known name with the wrong type are told apart by their codes.
    EXPECT_EQ(codeOf("Avest CSP Bel Pro", kSoftwareProviderType), error::kKeysetNotDef);
    EXPECT_EQ(codeOf("Kordon Software CSP", 1), error::kProvTypeNoMatch);
}

TEST_F(SoftwareProviderTest, HashObjectsHashInPiecesAndEndOnTheirValue) {
    Bytes data(1500);
    // The cast keeps the low eight bits, so the pattern repeats every 256 octets: 36 * 7 = 252,
    // and 37 * 7 = 259 is stored as 3.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    HashObject hash = provider.createHash(kAlgBeltHash);
    for (std::size_t at = 0; at < data.size(); at += 512) {
        // The last piece is shorter: 1500 octets go in as 512, 512 and 476. Without the minimum,
        // subspan would be asked for more than is left.
        hash.update(ByteView(data).subspan(at, std::min<std::size_t>(512, data.size() - at)));
    }
    EXPECT_EQ(hash.value(), BeltHash::digest(data));
    EXPECT_EQ(hash.value(), BeltHash::digest(data));  // asked again: the same
    // Taking the value closes the object: it can be read again, but a further update must throw.
    // ADD_FAILURE catches the case where nothing is thrown.
    try {
        hash.update(data);
        ADD_FAILURE() << "updated after the value was taken";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), error::kBadHashState);
    }
    try {
        // An identifier the provider knows is still refused here when it does not name a hash.
        provider.createHash(kAlgBignSign);
        ADD_FAILURE() << "hashed with a signature algorithm";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), error::kBadAlgId);
    }
}

// A provider root with one user certificate and its container.
class ProviderWithKeyTest : public SoftwareProviderTest {
protected:
    // The test authority works in the provider's own folder, so the container it issues is found
    // by provider without any copying. The container name and the password set here are the ones
    // the tests below rely on.
    void SetUp() override {
        pki::TestPki pki(folder.path(), "authority password");
        pki.init();
        pki::IssueRequest request;
        request.name = "Петров Пётр";
        request.taxNumber = "190000002";
        request.password = "user password";
        request.containerName = "petrov";
        issued = pki.issue(request);
    }
    // Returns the code acquireContainer failed with, or 0 when the container opened. It queues no
    // answer itself: the caller does that first if the call is expected to reach the password
    // question.
    std::uint32_t openFails(const std::string& name = "petrov") {
        try {
            provider.acquireContainer(name, kSoftwareProviderType, prompts);
        } catch (const CryptoError& error) {
            return error.code();
        }
        return 0;
    }
    // Keeps the issued certificate's DER, against which the tests compare the public key found in
    // the container.
    pki::IssuedCertificate issued;
};

TEST_F(ProviderWithKeyTest, SignsWithTheContainerKeyAndVerifiesWithTheCertificate) {
    prompts.answerNextText("user password");
    auto key = provider.acquireContainer("petrov", kSoftwareProviderType, prompts);
    ASSERT_EQ(prompts.records().size(), 1u);  // the password question only
    // The password box hides what is typed.
    EXPECT_EQ(prompts.records()[0].kind, kordon::testing::ScriptedPrompts::Record::Kind::Secret);
    Certificate certificate = Certificate::fromDer(issued.der);
    BignPublicKey publicKey = key->publicKey();
    // Ties the container to the certificate: signing uses the key from one and verification the
    // key from the other, so both have to hold the same pair.
    EXPECT_EQ(Bytes(publicKey.begin(), publicKey.end()), certificate.publicKey());

    HashObject hash = provider.createHash(kAlgBeltHash);
    hash.update(toBytes("<Document>data</Document>"));
    BignSignature signature = key->signHash(hash);

    // The verifying side hashes the same text into an object of its own, so it shares no state
    // with the one that was signed. The text for other differs in a single letter.
    HashObject check = provider.createHash(kAlgBeltHash);
    check.update(toBytes("<Document>data</Document>"));
    EXPECT_TRUE(provider.verifySignature(certificate, check, signature));
    HashObject other = provider.createHash(kAlgBeltHash);
    other.update(toBytes("<Document>date</Document>"));
    EXPECT_FALSE(provider.verifySignature(certificate, other, signature));
    // The signature is cut by one octet, from 48 to 47. A wrong length has to give false, like a
    // wrong signature, and not an exception.
    EXPECT_FALSE(provider.verifySignature(certificate, check, ByteView(signature).first(47)));
}

TEST_F(ProviderWithKeyTest, AWrongPasswordIsRefusedOnceWithAClearMessageAndTheFileUnchanged) {
    // Taken before the attempt, so that the last check can show that a failed password did not
    // rewrite the container.
    Bytes before = readWholeFile(provider.containerPath("petrov"));
    prompts.answerNextText("guess");
    EXPECT_EQ(openFails(), error::kPermission);
    ASSERT_EQ(prompts.messageTexts().size(), 1u);
    EXPECT_EQ(prompts.messageTexts()[0],
              "Неверный пароль контейнера ключа «petrov». Контейнер не открыт.");
    EXPECT_EQ(prompts.lastMessage().caption, "Kordon Software CSP");
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Error);
    EXPECT_TRUE(prompts.scriptUsedUp());  // asked once, no retry
    EXPECT_EQ(readWholeFile(provider.containerPath("petrov")), before);
}

TEST_F(ProviderWithKeyTest, ThePasswordFromTheEnvironmentIsUsedWithoutAsking) {
    // A second provider on the same folder, so it sees the container SetUp made. Only its password
    // source differs, and no prompt answer is queued.
    SoftwareProvider scripted(folder.path(),
                              [] { return std::optional<std::string>("user password"); });
    auto key = scripted.acquireContainer("petrov", kSoftwareProviderType, prompts);
    EXPECT_EQ(key->containerName(), "petrov");
    EXPECT_TRUE(prompts.records().empty());
}

TEST_F(ProviderWithKeyTest, CancelledDamagedMissingAndForeignContainersFailWithTheirCodes) {
    // An empty optional as the scripted answer stands for the user closing the password box, which
    // has its own code, separate from a wrong password.
    prompts.answerNextText(std::nullopt);
    EXPECT_EQ(openFails(), error::kCancelled);

    EXPECT_EQ(openFails("nobody"), error::kBadKeyset);
    // A name with path parts is refused as a bad parameter, unlike a well-formed name that has no
    // container.
    EXPECT_EQ(openFails("../keys/petrov"), error::kBadKeysetParam);
    try {
        // The container exists, so the provider type alone causes this refusal.
        provider.acquireContainer("petrov", 75, prompts);
        ADD_FAILURE();
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), error::kProvTypeNoMatch);
    }

    Bytes file = readWholeFile(provider.containerPath("petrov"));
    // Keeps the first half of the file, so the container's structure is broken whatever the
    // password is.
    writeFileAtomically(provider.containerPath("petrov"), ByteView(file).first(file.size() / 2),
                        FileAccess::OwnerOnly);
    // Earlier steps of this test may have shown messages too, so the check below counts from here
    // and expects exactly one more.
    std::size_t shown = prompts.messageTexts().size();
    EXPECT_EQ(openFails(), error::kKeysetEntryBad);  // no password asked for a damaged file
    ASSERT_EQ(prompts.messageTexts().size(), shown + 1);
    EXPECT_NE(prompts.messageTexts().back().find("повреждён"), std::string::npos);
}

TEST_F(ProviderWithKeyTest, NewKeysAreStoredInTheStandardContainer) {
    const Bytes file = readWholeFile(provider.containerPath("petrov"));
    ASSERT_TRUE(isStandardKeyContainer(file));
    // Unseals the file directly, without the provider, which shows that the bytes on disk really
    // hold the key of the issued certificate.
    const BignPrivateKey key = unsealStandardKeyContainer(file, "user password");
    const Certificate certificate = Certificate::fromDer(issued.der);
    const BignPublicKey publicKey = bignPublicKey(key);
    EXPECT_EQ(Bytes(publicKey.begin(), publicKey.end()), certificate.publicKey());
}

// Containers the provider opens: its own older layout, the standard one from
// elsewhere, and the refusals of each with their own words.
TEST_F(SoftwareProviderTest, OpensTheOlderLayoutAndStandardContainersFromElsewhere) {
    const Bytes reference = readWholeFile(testing::testDataDir() / "stb78" / "key1.der");
    // storeContainer takes a container that is already sealed, and no password. The comparison
    // below shows that the file is kept octet for octet.
    provider.storeContainer("reference", reference);
    const BignPrivateKey older = bignGenerateKey();
    // The older layout is written directly to the container's path, past the provider, which then
    // has to recognise it on opening.
    writeKeyContainerFile(provider.containerPath("older"), sealKeyContainer(older, "old pin"));
    EXPECT_EQ(readWholeFile(provider.containerPath("reference")), reference);

    prompts.answerNextText("old pin");
    EXPECT_EQ(provider.acquireContainer("older", kSoftwareProviderType, prompts)->publicKey(),
              bignPublicKey(older));
    prompts.answerNextText(testing::readFileBytes(testing::testDataDir() / "stb78" / "key1.pass"));
    const BignPublicKey publicKey =
        provider.acquireContainer("reference", kSoftwareProviderType, prompts)->publicKey();
    // The file may end with a line break, so only the first 128 hex digits are compared: 64
    // octets, the whole public key.
    EXPECT_EQ(toHex(ByteView(publicKey)),
              testing::readFileBytes(testing::testDataDir() / "stb78" / "key1.pub").substr(0, 128));

    // A well-formed container with a 48-octet key, sealed under a password the test knows. It
    // opens with that password, so the refusal must come from the curve named inside.
    Bytes level192 = encryptPrivateKeyInfo(
        der::sequence({der::integer(0),
                       der::sequence({der::oid(kBignPubkeyOid), der::oid(kBignCurve384v1Oid)}),
                       der::octetString(Bytes(48, 0x22))}),
        "pin");
    provider.storeContainer("level192", level192);
    struct Case {
        const char* container;
        const char* password;
        std::uint32_t code;
        std::string message;
    };
    const Case cases[] = {
        {"reference", "wrong", error::kPermission,
         "Неверный пароль контейнера ключа «reference». Контейнер не открыт."},
        {"older", "wrong", error::kPermission,
         "Неверный пароль контейнера ключа «older». Контейнер не открыт."},
        {"level192", "pin", error::kBadAlgId,
         "Контейнер ключа «level192» не поддерживается: ключ уровня стойкости 192 (кривая "
         "bign-curve384v1); программа работает с ключами уровня стойкости 128 (кривая "
         "bign-curve256v1)"},
    };
    // A wrong password gives the same code and wording in both layouts, while the level 192 case
    // is given its right password and must still fail with kBadAlgId.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        prompts.answerNextText(std::string(c.password));
        try {
            provider.acquireContainer(c.container, kSoftwareProviderType, prompts);
            ADD_FAILURE() << "opened";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        // Messages pile up over the loop, so only the latest one belongs to this case.
        EXPECT_EQ(prompts.messageTexts().back(), c.message);
    }
}

TEST_F(ProviderWithKeyTest, AnExistingContainerIsNeverOverwritten) {
    Bytes before = readWholeFile(provider.containerPath("petrov"));
    try {
        // Both the key and the password differ from those in the file, so any overwrite would
        // change the bytes compared below.
        provider.createContainer("petrov", bignGenerateKey(), "x");
        ADD_FAILURE();
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), error::kExists);
    }
    EXPECT_EQ(readWholeFile(provider.containerPath("petrov")), before);
}

TEST(CryptoErrorNames, NameEveryCodeTheProviderRaises) {
    // Whichever operation raised a code, its message names it: a wrong
    // container password must never read "Unknown error".
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    // When the provider starts raising a new code, add it here with its name. The last rows check
    // the other side: a code outside the list must fall back to the general text.
    const Case cases[] = {
        {6, "ERROR_INVALID_HANDLE"},
        {8, "ERROR_NOT_ENOUGH_MEMORY"},
        {87, "ERROR_INVALID_PARAMETER"},
        {170, "ERROR_BUSY"},
        {234, "ERROR_MORE_DATA"},
        {259, "ERROR_NO_MORE_ITEMS"},
        {1223, "ERROR_CANCELLED"},
        {0x80090001, "NTE_BAD_UID"},
        {0x80090002, "NTE_BAD_HASH"},
        {0x80090003, "NTE_BAD_KEY"},
        {0x80090004, "NTE_BAD_LEN"},
        {0x80090006, "NTE_BAD_SIGNATURE"},
        {0x80090008, "NTE_BAD_ALGID"},
        {0x80090009, "NTE_BAD_FLAGS"},
        {0x8009000A, "NTE_BAD_TYPE"},
        {0x8009000C, "NTE_BAD_HASH_STATE"},
        {0x8009000D, "NTE_NO_KEY"},
        {0x8009000E, "NTE_NO_MEMORY"},
        {0x8009000F, "NTE_EXISTS"},
        {0x80090010, "NTE_PERM"},
        {0x80090014, "NTE_BAD_PROV_TYPE"},
        {0x80090016, "NTE_BAD_KEYSET"},
        {0x80090017, "NTE_PROV_TYPE_NOT_DEF"},
        {0x80090018, "NTE_PROV_TYPE_ENTRY_BAD"},
        {0x80090019, "NTE_KEYSET_NOT_DEF"},
        {0x8009001A, "NTE_KEYSET_ENTRY_BAD"},
        {0x8009001B, "NTE_PROV_TYPE_NO_MATCH"},
        {0x8009001C, "NTE_SIGNATURE_FILE_BAD"},
        {0x8009001D, "NTE_PROVIDER_DLL_FAIL"},
        {0x8009001E, "NTE_PROV_DLL_NOT_FOUND"},
        {0x8009001F, "NTE_BAD_KEYSET_PARAM"},
        {0x80090020, "NTE_FAIL"},
        // Codes the program never raises.
        {0, "Unknown error"},
        {5, "Unknown error"},
        {0x80090005, "Unknown error"},
    };
    // The three lookups serve different callers but have to agree on each code, so each row is
    // checked against all of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cryptoErrorName(c.code), c.name);
        EXPECT_EQ(providerParameterErrorName(c.code), c.name);
        EXPECT_EQ(cryptoCallErrorName(c.code), c.name);
    }
}

}  // namespace
}  // namespace kordon::crypto
