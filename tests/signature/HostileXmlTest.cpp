// Hostile XML at every reader of outside XML: a document that declares
// entities (an expansion bomb among them) is refused with one message before
// anything is expanded, while large text nodes still load; and kordon-tool's
// commands end on the full-size bomb with that message.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "SigningTestFixture.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"
#include "documents/StructureControl.h"
#include "documents/XmlReading.h"
#include "epd/EpdPackage.h"
#include "epd/EpdViewer.h"
#include "gateway-stand/DocumentInspector.h"
#include "gateway-stand/XmlTools.h"
#include "messages/NoticeRenderer.h"
#include "signature/XmlSignatureSigner.h"
#include "signature/XmlSignatureVerifier.h"
#include "support/ProgramRun.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
// Pairs nine readers with five small hostile documents. Each reader is wrapped so that its way of
// failing, an exception or an error field, becomes one string, and the test looks in it for the
// refusal text taken from the product's own constant. The bomb of ten levels goes only to separate
// programs run under a time limit, where an endless expansion cannot hang the test process. A
// further test holds the opposite side: big or escaped text without declarations must still load.
const std::string kRefusal(documents::kEntitiesRefused);

// An internal-entity bomb of `levels` levels: each entity is ten of the one
// before, the first eight characters; the root holds the last in an attribute
// (which a reader expands while it parses) and in its content.
std::string entityBomb(int levels) {
    // With 3 levels e0 has 8 characters, e1 80 and e2 800, and the root refers to e2 twice. With
    // 10 levels e9 would expand to 8,000,000,000 characters, from a file of a few hundred bytes.
    // At least one level is needed, because the root refers to entity number levels - 1.
    std::string declarations = "<!ENTITY e0 \"xxxxxxxx\">";
    for (int level = 1; level < levels; ++level) {
        std::string value;
        for (int i = 0; i < 10; ++i)
            value += "&e" + std::to_string(level - 1) + ";";
        declarations += "<!ENTITY e" + std::to_string(level) + " \"" + value + "\">";
    }
    const std::string last = "&e" + std::to_string(levels - 1) + ";";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [" + declarations +
           "]>\n<r Note=\"" + last + "\"><Note>" + last + "</Note></r>\n";
}

struct Hostile {
    // Goes into the test name unchanged, so only letters, digits and underscores may be used here
    // and in Reader::name.
    const char* name;
    std::string text;
};

// Small enough that a reader without the guard reads each of them at once.
const Hostile kHostile[] = {
    {"internal_entities", entityBomb(3)},
    {"parameter_entity",
     "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY x 'xxxxxxxx'>\"> %p;]><r><Note>&x;</Note></r>"},
    {"external_entity",
     "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r><Note>&x;</Note></r>"},
    {"undeclared_entity_under_a_doctype", "<!DOCTYPE r SYSTEM \"r.dtd\"><r><Note>a&x;b</Note></r>"},
    {"entity_in_an_attribute", "<!DOCTYPE r [<!ENTITY x \"xxxxxxxx\">]><r ID=\"&x;\"/>"},
};

// One reader of outside XML: what it reports for the text (empty when it took
// the text without a word).
struct Reader {
    const char* name;
    // The folder is for readers that take a path instead of text; the test makes a new one for
    // each pairing.
    std::function<std::string(const std::string& text, const testing::TemporaryFolder& folder)>
        read;
};

// Opens a real container and uses a real certificate, so that the text is the only thing wrong
// with the call. Nothing is caught here: the refusal has to come back in the result, and an
// exception would fail the test.
std::string signerInput(const std::string& text) {
    testing::SigningFixture fixture;
    const auto& keyData = fixture.certificate.keyData;
    std::unique_ptr<crypto::KeyContext> key = fixture.provider.acquireContainer(
        keyData->containerName, keyData->providerType, fixture.prompts);
    return signature::xmldsig::signXmlText(text, {"d"}, *key, *fixture.certificate.current,
                                           std::chrono::system_clock::now(), "urn:time")
        .text;
}

const Reader kReaders[] = {
    {"document_load",
     [](const std::string& text, const testing::TemporaryFolder&) {
         try {
             // The parsed document is dropped, since only the exception matters. Text that is
             // accepted ends in the empty string below, which cannot contain the refusal and so
             // fails the test.
             documents::parseCustomsDocument(text, "hostile.xml");
         } catch (const documents::DocumentError& error) {
             return std::string(error.what());
         }
         return std::string();
     }},
    {"kind_detection",
     [](const std::string& text, const testing::TemporaryFolder& folder) {
         try {
             documents::detectDocumentKind(folder.write("kind.xml", text));
         } catch (const documents::DocumentError& error) {
             return std::string(error.what());
         }
         return std::string();
     }},
    {"structure_control",
     [](const std::string& text, const testing::TemporaryFolder& folder) {
         // A complaint that the document does not fit the schema would be an error too, but
         // without the refusal text it does not satisfy the test.
         return documents::validateAgainstSchema(
                    folder.write("schema.xml", text),
                    testing::schemaDir() / "SERTIFIC" / "GuaranteeCertificate101.xsd")
             .error;
     }},
    {"signature_check",
     [](const std::string& text, const testing::TemporaryFolder&) {
         // Each of the hostile documents is unsigned as well, so it is the wording that tells a
         // refusal of entities from a missing signature.
         return signature::xmldsig::verifyXmlSignature(text).text;
     }},
    {"signer_input",
     [](const std::string& text, const testing::TemporaryFolder&) { return signerInput(text); }},
    {"epd_viewer",
     [](const std::string& text, const testing::TemporaryFolder&) {
         try {
             epd::readPackage(text, epd::PackageSource::File, "package.xml");
         } catch (const epd::EpdError& error) {
             return std::string(error.what());
         }
         return std::string();
     }},
    {"notice_renderer",
     [](const std::string& text, const testing::TemporaryFolder&) {
         return messages::renderNotice("1", text).error;
     }},
    {"stand_reader",
     [](const std::string& text, const testing::TemporaryFolder&) {
         std::string error;
         documents::XmlDocPtr doc = stand::parseXml(text, error);
         return error;
     }},
    {"stand_inspector",
     [](const std::string& text, const testing::TemporaryFolder&) {
         return stand::inspectDocument(text, false).problem;
     }},
};

// The parameterized tests are registered as EveryReader/HostileXml, apart from the plain TESTs
// below that share the name.
class HostileXml : public ::testing::TestWithParam<std::tuple<Reader, Hostile>> {};

TEST_P(HostileXml, IsRefusedWithTheCause) {
    const auto& [reader, hostile] = GetParam();
    testing::TemporaryFolder folder;
    const std::string said = reader.read(hostile.text, folder);
    EXPECT_NE(said.find(kRefusal), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(EveryReader, HostileXml,
                         ::testing::Combine(::testing::ValuesIn(kReaders),
                                            ::testing::ValuesIn(kHostile)),
                         [](const auto& p) {
                             // Joins both names, for example "document_load_internal_entities";
                             // the 9 readers and 5 documents give 45 tests.
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name;
                         });

TEST(HostileXml, ALargeTextNodeStillLoads) {
    // 20u << 20 is 20,971,520 characters, in a single text node.
    const std::string large(20u << 20, 'A');
    const std::string text = "<r><Scan>" + large + "</Scan></r>";
    documents::XmlRead read = documents::readXml(text, "large.xml");
    ASSERT_TRUE(read.doc) << read.error.message;
    documents::CustomsDocument document = documents::parseCustomsDocument(text, "large.xml");
    // Compares sizes only, so a failure does not print both 20 MB strings.
    EXPECT_EQ(document.text("Scan").size(), large.size());
    std::string error;
    EXPECT_TRUE(stand::parseXml(text, error)) << error;
    // This code, and not a parse error, shows that the verifier read the whole document and went
    // on to look for a signature.
    EXPECT_EQ(signature::xmldsig::verifyXmlSignature(text).code,
              signature::xmldsig::VerifyCode::SignatureNotFound);
    // The predefined entities and character references are no declarations.
    documents::CustomsDocument plain =
        documents::parseCustomsDocument("<r><a>&lt;&amp;&#x41;</a></r>", "plain.xml");
    // The three references give "<", "&" and, from hexadecimal 41, "A".
    EXPECT_EQ(plain.text("a"), "<&A");
}

// --- kordon-tool on the full-size bomb ---------------------------------------

// A program stopped after 60 s: a reader that expands the bomb never ends.
// What it said on either stream comes back as one text.
struct Ended {
    int exit = -1;
    std::string output;
};

Ended within60s(const std::string& program, const std::vector<std::string>& arguments,
                const testing::TemporaryFolder& folder) {
    // Becomes the command line "timeout 60 program arguments...". When the time runs out, timeout
    // itself exits with 124, so the callers' check for 2 fails instead of the test hanging.
    std::vector<std::string> timed{"60", program};
    timed.insert(timed.end(), arguments.begin(), arguments.end());
    const testing::ProgramRun run = testing::runProgram("timeout", timed, folder);
    return {run.exitCode, run.out + run.err};
}

TEST(HostileXml, KordonToolEndsOnTheBombWithTheCause) {
    testing::TemporaryFolder folder;
    const fs::path bomb = folder.write("bomb.xml", entityBomb(10));
    const std::vector<std::vector<std::string>> commands = {
        {"kind", bomb.string()},
        {"validate", bomb.string(), "--xsd", testing::schemaDir().string()},
        {"verify", bomb.string()},
        {"epd", "list", bomb.string()},
    };
    // Each command is a separate process with its own limit, and the trace names the subcommand
    // that failed.
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        const Ended run = within60s(KORDON_TOOL, command, folder);
        // Exit code 2 is the tool's own refusal; the text check that follows makes sure that
        // entities were the reason, as another failure could end with the same code.
        EXPECT_EQ(run.exit, 2) << run.output;
        EXPECT_NE(run.output.find(kRefusal), std::string::npos) << run.output;
    }
}

TEST(HostileXml, TheOutsideCanonicalizerRefusesTheBomb) {
    testing::TemporaryFolder folder;
    const fs::path bomb = folder.write("bomb.xml", entityBomb(10));
    const Ended run =
        within60s(KORDON_CANONXML, {bomb.string(), folder.file("out.xml").string()}, folder);
    EXPECT_EQ(run.exit, 2) << run.output;
    EXPECT_NE(run.output.find(kRefusal), std::string::npos) << run.output;
    // The refusal must come before any output is created, so not even an empty file may remain.
    EXPECT_FALSE(fs::exists(folder.file("out.xml")));
}

}  // namespace
}  // namespace kordon
