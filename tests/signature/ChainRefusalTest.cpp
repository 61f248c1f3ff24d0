// The chain of the signing certificate is checked before its key signs: each
// broken link is refused with its own words and nothing is written, in the
// single run and in a batch; the whole chain passes.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "SigningTestFixture.h"
#include "certificates/CertificateChain.h"
#include "crypto/FileIo.h"
#include "signature/BatchSigning.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Table-driven tests: a ChainCase prepares a provider root and issues a signer, ChainRun builds a
// signing environment on top of it, and two parameterized tests hand that environment to
// runSigning and to SigningBatch. An empty refusal sends a test down its success branch; otherwise
// the text is searched for inside the reported message. The certificate is loaded by a clock 100
// days behind the one used for signing, so a lapsed certificate can still be chosen and is refused
// only when it signs. The arrange functions change files on disk, so a ChainRun belongs to one
// signing.
constexpr const char* kIntermediate = "Республиканский удостоверяющий центр ГосСУОК, филиал";

// A provider root with the test authority in which one case sets its chain up
// and issues the signer.
struct ChainCase {
    // Printed in failures and turned into the test name, so names must still differ once
    // everything but letters and digits has become an underscore.
    const char* name;
    // Gets an initialised PKI and a request that already holds the name, tax number and password.
    // It may change the request and the files of the root, and must return the certificate that is
    // to sign, because ChainRun selects it by its serialText.
    std::function<pki::IssuedCertificate(pki::TestPki&, pki::IssueRequest&)> arrange;
    // Compared as a substring, so rows whose message goes on with a date or a serial number stop
    // just before that varying part.
    const char* refusal;  // empty: the chain holds
};

pki::IssuedCertificate plain(pki::TestPki& pki, pki::IssueRequest& request) {
    return pki.issue(request);
}

// The request always names kIntermediate, whatever the argument holds, so intermediate.name has to
// be that same constant for the two to meet.
pki::IssuedCertificate underIntermediate(pki::TestPki& pki, pki::IssueRequest& request,
                                         pki::IntermediateRequest intermediate) {
    pki.addIntermediate(intermediate);
    request.intermediate = kIntermediate;
    return pki.issue(request);
}

// Three rows expect success: the two whole chains and the CRL that lists only another serial. They
// keep a check that refuses everything from passing.
const ChainCase kCases[] = {
    {"the whole chain", plain, ""},
    {"the whole chain through an intermediate",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         return underIntermediate(pki, request, {.name = kIntermediate});
     },
     ""},
    {"an authority missing from ROOT",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         // The signer is issued while the authority is still in place; only then is ROOT emptied.
         // ChainRun loads the certificate after this, so loading must succeed without the
         // authority.
         pki::IssuedCertificate issued = pki.issue(request);
         for (const auto& entry : fs::directory_iterator(pki.provider().root() / "ROOT"))
             fs::remove(entry.path());
         return issued;
     },
     "Сертификат издателя «Республиканский удостоверяющий центр ГосСУОК» не найден в "
     "доверенных"},
    {"an intermediate whose own root is not trusted",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         // Being self-signed, the intermediate ends the path itself instead of leading to the
         // authority in ROOT, so the refusal names the intermediate.
         return underIntermediate(pki, request, {.name = kIntermediate, .selfSigned = true});
     },
     "Сертификат издателя «Республиканский удостоверяющий центр ГосСУОК, филиал» не найден в "
     "доверенных"},
    {"an expired signer",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         request.expired = true;
         return pki.issue(request);
     },
     "Срок действия сертификата истёк: «Петров Пётр», действовал по "},
    {"an expired issuer",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         // The signer's validity starts 300 days ago, which is 200 days before the day ChainRun
         // chooses it on. That leaves the issuer's expiry as the only lapsed date. The floor gives
         // a time point in whole seconds.
         request.notBefore = floor<seconds>(system_clock::now()) - days(300);
         return underIntermediate(pki, request, {.name = kIntermediate, .expired = true});
     },
     "Срок действия сертификата истёк: «Республиканский удостоверяющий центр ГосСУОК, филиал», "
     "действовал по "},
    {"a signer without digitalSignature",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         request.signingKeyUsage = false;
         return pki.issue(request);
     },
     "Сертификат «Петров Пётр» не предназначен для электронной подписи"},
    {"an issuer without CA",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         // The intermediate still issues the signer and only its CA mark is missing, so the
         // message must blame the issuer and not the signer.
         return underIntermediate(pki, request,
                                  {.name = kIntermediate, .certificationAuthority = false});
     },
     "Сертификат издателя «Республиканский удостоверяющий центр ГосСУОК, филиал» не является "
     "сертификатом удостоверяющего центра"},
    {"a serial listed in a CRL",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         pki::IssuedCertificate issued = pki.issue(request);
         // The signer's serial stands second, after an unrelated one, so a check that looked only
         // at the first entry would miss it. The list needs that serial, which is why the
         // certificate is issued first.
         const Bytes list = pki.revocationList({"01 02", issued.serialText});
         // An ofstream does not create folders: without this the open would fail silently and no
         // list would be there to find.
         fs::create_directories(pki.provider().root() / "CRL");
         std::ofstream(pki.provider().root() / "CRL" / "gossuok.crl", std::ios::binary)
             .write(reinterpret_cast<const char*>(list.data()),
                    static_cast<std::streamsize>(list.size()));
         return issued;
     },
     "Сертификат отозван: «Петров Пётр», серийный номер "},
    {"a CRL of the issuer that lists others only",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         pki::IssuedCertificate issued = pki.issue(request);
         // The same file as in the case before, without the signer's serial: the mere presence of
         // a CRL must not refuse the signing.
         const Bytes list = pki.revocationList({"01 02"});
         fs::create_directories(pki.provider().root() / "CRL");
         std::ofstream(pki.provider().root() / "CRL" / "gossuok.crl", std::ios::binary)
             .write(reinterpret_cast<const char*>(list.data()),
                    static_cast<std::streamsize>(list.size()));
         return issued;
     },
     ""},
    {"a CRL whose signature does not hold",
     [](pki::TestPki& pki, pki::IssueRequest& request) {
         pki::IssuedCertificate issued = pki.issue(request);
         // The list names only another serial, so revocation cannot be the cause of the refusal;
         // the damaged signature has to be.
         Bytes list = pki.revocationList({"01 02"});
         // Flips the lowest bit of the fifth byte from the end, index 295 in a list of 300 bytes.
         // The size stays the same.
         list[list.size() - 5] ^= 0x01;  // inside the signature
         fs::create_directories(pki.provider().root() / "CRL");
         std::ofstream(pki.provider().root() / "CRL" / "gossuok.crl", std::ios::binary)
             .write(reinterpret_cast<const char*>(list.data()),
                    static_cast<std::streamsize>(list.size()));
         return issued;
     },
     "Подпись списка отозванных сертификатов «gossuok.crl» не подтверждается сертификатом "
     "издателя «Республиканский удостоверяющий центр ГосСУОК»"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChainCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const ChainCase& chainCase, std::ostream* out) {
    *out << chainCase.name;
}

class ChainRefusalTest : public ::testing::TestWithParam<ChainCase> {};

// A run over a fresh provider root, as a declarant's would be: the
// certificate chosen on a day it was valid, the signing today.
struct ChainRun {
    testing::TemporaryFolder root;
    testing::TemporaryFolder work;
    testing::TemporaryInstallDir install{"Kordon"};
    testing::ScriptedPrompts prompts;
    MemoryClipboard clipboard;
    testing::ManualClock clock{system_clock::now()};
    // Optional because the provider is opened in the constructor body, once the PKI and the case
    // have filled the root.
    std::optional<crypto::SoftwareProvider> provider;
    certificates::SigningCertificate certificate;
    std::vector<std::string> protocol;
    // Declared last and so destroyed first, before the members it is built from. Its protocol
    // callback captures this, so a ChainRun must stay where it was constructed.
    std::unique_ptr<signature::SigningRunEnvironment> environment;

    explicit ChainRun(const ChainCase& chainCase) {
        pki::TestPki pki(root.path(), "authority");
        pki.init();
        pki::IssueRequest request;
        // The refusals that concern the signer quote this name, so changing it means changing them
        // too.
        request.name = "Петров Пётр";
        request.taxNumber = "291456789";
        request.password = testing::kContainerPassword;
        const pki::IssuedCertificate issued = chainCase.arrange(pki, request);
        provider.emplace(root.path(),
                         [] { return std::optional<std::string>(testing::kContainerPassword); });
        testing::ManualClock chosenOn(system_clock::now() - days(100));
        certificates::CertificateEnvironment selection{*provider, prompts, chosenOn, nullptr};
        settings::SettingsForm form;
        form.serialNumber = issued.serialText;
        // Throwing makes a broken setup fail the test as such, instead of letting it pass for a
        // refusal by the chain check.
        if (!certificates::loadSigningCertificate(selection, form, certificate))
            throw std::runtime_error("the case's certificate does not load");
        prompts.messageTexts();
        environment.reset(new signature::SigningRunEnvironment{
            .prompts = prompts,
            .clipboard = clipboard,
            .clock = clock,
            .installDir = install.installDir(),
            .provider = *provider,
            .certificate = certificate,
            .protocol = [this](const std::string& line) { protocol.push_back(line); },
            .providerRoot = root.path(),
            .signedXmlLibrary = testing::signedXmlLibrary(),
            .xsdFolder = testing::schemaDir(),
            .localService = {},
        });
        // The SignedXml component opens the container itself; the password comes from the
        // environment.
        setenv("KORDON_PIN", testing::kContainerPassword, 1);
    }

    // Signs a copy in the work folder, so that Out appears beside the copy and the shared test
    // data stays untouched.
    fs::path document() const {
        return work.write("DT_0153.xml",
                          testing::readFileBytes(testing::testDataDir() / "documents" /
                                                 "goods-declaration-r055.xml"));
    }
};

bool anyFileUnder(const fs::path& folder) {
    std::error_code ignored;
    // With the error_code a missing folder yields the end iterator, so an Out that was never
    // created counts as holding no file. Empty folders do not count either.
    for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; ++it) {
        if (it->is_regular_file())
            return true;
    }
    return false;
}

TEST_P(ChainRefusalTest, TheRunRefusesBeforeAnythingIsWrittenInBothXmlModes) {
    const ChainCase& chainCase = GetParam();
    for (settings::SigningMode mode :
         {settings::SigningMode::Norim, settings::SigningMode::STBCrypt}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // A new root and work folder for each mode, so a file written in the first mode cannot be
        // mistaken for output of the second.
        ChainRun run(chainCase);
        const fs::path file = run.document();
        signature::SigningRunSettings settings;
        settings.mode = mode;
        // Choosing the certificate may already have shown messages, so the refusal is counted from
        // here: exactly one more is expected.
        const std::size_t shownBefore = run.prompts.messageTexts().size();
        const std::optional<fs::path> output =
            signature::runSigning(file.string(), settings, *run.environment);
        const std::vector<std::string> shown = run.prompts.messageTexts();
        if (std::string(chainCase.refusal).empty()) {
            ASSERT_TRUE(output.has_value()) << (shown.empty() ? "" : shown.back());
            EXPECT_TRUE(fs::is_regular_file(*output));
            continue;
        }
        EXPECT_FALSE(output.has_value());
        EXPECT_FALSE(anyFileUnder(file.parent_path() / "Out"));
        // An ASSERT, because the next line calls back(), which needs at least one message.
        ASSERT_EQ(shown.size(), shownBefore + 1);
        EXPECT_NE(shown.back().find(chainCase.refusal), std::string::npos) << shown.back();
        // The password was never asked: the key stayed closed.
        for (const auto& record : run.prompts.records())
            EXPECT_NE(record.kind, testing::ScriptedPrompts::Record::Kind::Secret);
    }
}

TEST_P(ChainRefusalTest, TheBatchRefusesEveryDocumentWithTheSameWords) {
    const ChainCase& chainCase = GetParam();
    ChainRun run(chainCase);
    const fs::path file = run.document();
    signature::SigningRunSettings settings;
    signature::SigningBatch batch(settings, *run.environment);
    const documents::BatchRow row = batch.openAndSign(file, false);
    if (std::string(chainCase.refusal).empty()) {
        EXPECT_TRUE(batch.error().empty()) << batch.error();
        EXPECT_EQ(row.outcome, documents::BatchOutcome::Signed);
        return;
    }
    // The cause must be found twice, in the error of the batch and in the row of the document.
    EXPECT_NE(batch.error().find(chainCase.refusal), std::string::npos) << batch.error();
    EXPECT_EQ(row.outcome, documents::BatchOutcome::Failed);
    EXPECT_NE(row.message.find(chainCase.refusal), std::string::npos) << row.message;
    EXPECT_FALSE(anyFileUnder(file.parent_path() / "Out"));
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainRefusalTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             // "an authority missing from ROOT" becomes
                             // "an_authority_missing_from_ROOT", since GoogleTest accepts only
                             // letters, digits and underscores. The cast below keeps a negative
                             // char away from isalnum, where it would be undefined.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace kordon
