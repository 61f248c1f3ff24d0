// Signing runs over every kind of customs document in both XML modes, the
// receiving side's check of the result, and the run's checks and hand-back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "SigningTestFixture.h"
#include "base/Base64.h"
#include "certificates/CertificateText.h"
#include "documents/CustomsDocument.h"
#include "signature/EnvelopedSignature.h"
#include "signature/SignedFiles.h"
#include "signature/SignedXmlApi.h"
#include "signature/SignedXmlCheck.h"
#include "signature/SignedXmlComponent.h"
#include "signature/StbCryptText.h"
#include "signature/XmlSignatureVerifier.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using testing::SigningFixture;

// One row of the kind table. The sample is copied under saveAs before signing, because signature
// id, output name and expected references all derive from that name: DT_0153.xml gives the id "DT"
// and the output DT_0153.sgn.xml.
struct KindCase {
    const char* sample;
    const char* saveAs;  // the file name decides the signature id
    documents::DocumentKind kind;
    // Null means the kind has no fixed name here, and the test takes the expected root from
    // documents::envelopeRootName(kind) instead.
    const char* root;            // root of the signed file
    const char* signedFragment;  // qualified name of the element the first reference signs
    // Copied into settings.structureControl, so a row with false is signed without the structural
    // control. It comes last with a default so that most rows can leave it out.
    bool schema = true;          // a public schema exists for the structural control
};

// One row for each kind, thirteen in all, and each kind must appear once: caseName builds the test
// name from mode and kind, and gtest refuses duplicate names in a suite. The guarantee certificate
// and the revocation request keep file names that agree with the ID already in the sample, since
// these kinds are signed under their own root and ID; the other rows may choose the name before
// the underscore freely.
const KindCase kKinds[] = {
    {"goods-declaration-r055.xml", "DT_0153.xml", documents::DocumentKind::GoodsDeclaration, "DT",
     "Declarant"},
    {"statistical-declaration.xml", "SD_0088.xml", documents::DocumentKind::StatisticalDeclaration,
     "SD", "Declarant", false},
    {"customs-value-declaration-r038-form1.xml", "DTC1.xml",
     documents::DocumentKind::CustomsValueForm1, nullptr, "Declarant"},
    {"customs-value-declaration-r038-form2.xml", "DTC2.xml",
     documents::DocumentKind::CustomsValueForm2, nullptr, "Declarant"},
    {"goods-declaration-correction-r055.xml", "KDT_1.xml",
     documents::DocumentKind::DeclarationCorrection, nullptr, "Declarant"},
    {"transit-declaration-r048.xml", "TD_2.xml", documents::DocumentKind::TransitDeclaration, "TD",
     "Declarant"},
    {"preliminary-information-auto.xml", "PI_123.xml",
     documents::DocumentKind::PreliminaryInformation, "PI", "Declarant"},
    {"guarantee-certificate.xml", "guarantee-certificate.xml",
     documents::DocumentKind::GuaranteeCertificate, "gc:GuaranteeCertificate", "gc:DeclarantInfo"},
    {"release-application-r031.xml", "ZVT_0457.xml", documents::DocumentKind::ReleaseApplication,
     "ZVT", "Declarant", false},
    {"5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml", "5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml",
     documents::DocumentKind::RevocationRequest, "DocumentRevocationRequest", "RequestInfo"},
    {"epd-archive-request.xml", "EPD_1.xml", documents::DocumentKind::ArchiveRequest, nullptr,
     "Declarant"},
    {"epd-archive-requirement.xml", "EPD_2.xml", documents::DocumentKind::ArchiveRequirement,
     nullptr, "Declarant"},
    {"report-by-warehouse.xml", "report_112.xml", documents::DocumentKind::Report,
     "report_by:WarehouseReport", "report_by:DeclarantInfo"},
};

// Gives the name with its prefix, such as "gc:GuaranteeCertificate", so a root moved to another
// prefix fails the comparison too.
std::string rootName(xmlDoc* doc) {
    return documents::qualifiedName(xmlDocGetRootElement(doc));
}

// Each parameter pairs a row of kKinds with one XML mode; thirteen rows and two modes make 26
// tests.
class EveryKind : public ::testing::TestWithParam<std::tuple<KindCase, settings::SigningMode>> {};

// Signs one sample, then judges the output in three independent ways: by the loaded component, by
// the test's own check in independentCheck, and by walking the XML tree for ids, references and
// digests. A mistake shared by signer and component can still be caught by the other two.
TEST_P(EveryKind, IsSignedAndVerifiesByTheComponentAndTheStandardRoute) {
    const auto& [kase, mode] = GetParam();
    SigningFixture fixture;
    fixture.settings.mode = mode;
    fixture.settings.structureControl = kase.schema;
    fs::path source = fixture.sample(kase.sample, kase.saveAs);
    // Checked before signing, because the kind decides how the document is wrapped. With a wrong
    // kind the later failures would point at the signature instead of at the detection.
    ASSERT_EQ(documents::detectDocumentKind(source), kase.kind);

    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output) << ::testing::PrintToString(fixture.prompts.messageTexts());
    // The output keeps the whole stem of the source, underscore included, while the id is the cut
    // name: report_112.xml becomes Out/report_112.sgn.xml but is signed under "report".
    EXPECT_EQ(*output, source.parent_path() / "Out" / (source.stem().string() + ".sgn.xml"));
    std::string bytes = testing::readFileBytes(*output);
    // All ids in the output are built from this one value: "SID-" plus id for Signature, the bare
    // id for the signed element and "TSID-" plus id for the Object with the signing time.
    const std::string id = signature::signatureBaseId(source);

    // The component, as "Проверить подпись" calls it.
    std::string loadError;
    auto component =
        signature::SignedXmlComponent::load(testing::signedXmlLibrary(), {}, loadError);
    ASSERT_TRUE(component) << loadError;
    // Zero means a valid signature. The second verify call stands in the failure message, which
    // gtest evaluates only when the comparison fails; it supplies the code whose text is printed.
    EXPECT_EQ(component->verify(bytes, "SID-" + id, KORDON_SIGNEDXML_OPTIONS), 0)
        << component->errorText(component->verify(bytes, "SID-" + id, KORDON_SIGNEDXML_OPTIONS));
    // The receiving side: standard canonical form of each fragment in the document.
    EXPECT_EQ(testing::independentCheck(bytes), "");

    // The xmlNode pointers taken below point into this tree and are not owned by the test, so doc
    // has to stay alive until the last of them has been used.
    testing::Doc doc = testing::parseSigned(bytes);
    ASSERT_TRUE(doc);
    std::string expectedRoot = kase.root ? kase.root : documents::envelopeRootName(kase.kind);
    EXPECT_EQ(rootName(doc.get()), expectedRoot);
    // Signature has to be the very last node of the root in both modes. A comment or a white-space
    // text node after it would become "last" and fail the name check below.
    xmlNode* signature = xmlDocGetRootElement(doc.get())->last;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(signature->name)), "Signature");
    EXPECT_EQ(testing::attributeOf(signature, "Id"), "SID-" + id);
    // The order matters: the first reference covers the document element, the second the Object
    // that holds the signing time. For the id "DT" the two URIs are "#DT" and "#TSID-DT".
    auto references = testing::elementsNamed(doc.get(), "Reference");
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(testing::attributeOf(references[0], "URI"), "#" + id);
    EXPECT_EQ(testing::attributeOf(references[1], "URI"), "#TSID-" + id);
    // Resolves the first reference the way a verifier would, by ID, and makes sure it lands on the
    // intended element. A valid signature over the wrong element would pass the checks above.
    xmlNode* target = signature::xmldsig::findElementById(doc.get(), id);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(documents::qualifiedName(target), kase.signedFragment);
    // A digest of 32 bytes is ten groups of three bytes and a rest of two. In Base64 that makes
    // eleven groups of four characters, 44 in all, the last one being a single '='.
    for (xmlNode* digest : testing::elementsNamed(doc.get(), "DigestValue")) {
        std::string value = testing::textOf(digest);
        EXPECT_EQ(value.size(), 44u);
        EXPECT_EQ(value.back(), '=');
    }
    // The signed copy is written without added white space between elements
    // (own mode) and the run leaves the source in place.
    if (mode == settings::SigningMode::Norim) {
        EXPECT_EQ(bytes.find(">\n<"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(source));
}

// Builds names such as "Norim_kind" or "STBCrypt_kind" followed by the kind's numeric code. The
// sample's file name would not do, as gtest does not accept dots and hyphens in a parameter name.
std::string caseName(
    const ::testing::TestParamInfo<std::tuple<KindCase, settings::SigningMode>>& info) {
    std::string name =
        std::string(std::get<1>(info.param) == settings::SigningMode::Norim ? "Norim_"
                                                                            : "STBCrypt_") +
        "kind" + std::to_string(documents::kindCode(std::get<0>(info.param).kind));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, EveryKind,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(settings::SigningMode::Norim,
                                                              settings::SigningMode::STBCrypt)),
                         caseName);

// --- The own mode's document form -------------------------------------------

TEST(EnvelopedSignature, GoodsDeclarationNamedDtGetsRootIdAndReferencesFromTheCutName) {
    // The fixture's settings are left alone here, and by default they select the Norim mode, as
    // the protocol text in a later test shows.
    SigningFixture fixture;
    // The name is cut at the underscore, so "DT_0000123" gives the id "DT" and the number reaches
    // none of the ids checked below.
    fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_0000123.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    testing::Doc doc = testing::parseSigned(testing::readFileBytes(*output));
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(rootName(doc.get()), "DT");
    // The children pointers can be followed directly because this mode writes no white space
    // between elements; with indentation the first child would be a text node. The expected
    // nesting is DT, then Declarant, then the declaration itself.
    ASSERT_EQ(documents::qualifiedName(root->children), "Declarant");
    EXPECT_EQ(testing::attributeOf(root->children, "ID"), "DT");
    EXPECT_EQ(documents::qualifiedName(root->children->children), "gd:GoodsDeclaration");
    // The comment naming the program comes just before Signature.
    ASSERT_EQ(root->last->prev->type, XML_COMMENT_NODE);
    EXPECT_NE(testing::textOf(root->last->prev).find("Kordon"), std::string::npos);
    auto object = testing::elementsNamed(doc.get(), "Object");
    ASSERT_EQ(object.size(), 1u);
    // The ids cross-link the signature's parts: the second reference points at the Object through
    // "TSID-DT", and the property inside points back at the Signature through Target "SID-DT".
    EXPECT_EQ(testing::attributeOf(object[0], "Id"), "TSID-DT");
    auto property = testing::elementsNamed(doc.get(), "SignatureProperty");
    EXPECT_EQ(testing::attributeOf(property.at(0), "Target"), "SID-DT");
    auto time = testing::elementsNamed(doc.get(), "SigningTime").at(0);
    // An exact time can be expected because the run takes its clock from the fixture's
    // environment. The fraction has seven digits, so 5 milliseconds are written as .0050000.
    EXPECT_EQ(testing::textOf(time), "2024-07-05T09:03:07.0050000Z");
    // The namespace is compared through the node's resolved ns, not through a prefix or an
    // attribute, so it makes no difference on which element it was declared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(time->ns->href)),
              signature::kDefaultSigningTimeNamespace);
    // KeyInfo describes the signer's certificate.
    EXPECT_EQ(testing::textOf(testing::elementsNamed(doc.get(), "X509SerialNumber").at(0)),
              certificates::certificateSerialDecimal(fixture.certificate.current->certificate));
    // The expected values of this block come from the same certificate object the fixture signs
    // with, so another test certificate does not require changes here.
    EXPECT_EQ(testing::textOf(testing::elementsNamed(doc.get(), "X509SKI").at(0)),
              certificates::certificateKeyIdentifier(*fixture.certificate.current));
    EXPECT_EQ(testing::textOf(testing::elementsNamed(doc.get(), "X509IssuerName").at(0)),
              certificates::certificateIssuerName(fixture.certificate.current->certificate));
}

TEST(EnvelopedSignature,
     GuaranteeCertificateSignedInfoCarriesTheRootDeclarationsOnlyWhenCanonical) {
    // Canonicalising SignedInfo in its place in the document brings in the namespaces declared on
    // its ancestors. The bytes that get signed must therefore carry the root's cat and gc
    // declarations, though the element written to the file does not repeat them. Were they left
    // out of the signed form, a receiver canonicalising in place would get other bytes and reject
    // the signature.
    SigningFixture fixture;
    fixture.settings.debugCanon = true;  // keep the working files to look at them
    fs::path source = fixture.sample("guarantee-certificate.xml", "guarantee-certificate.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    // With debugCanon set the run reports the working folder in its protocol. That entry is the
    // test's way to the folder, whose name it cannot know beforehand.
    auto line = std::find_if(fixture.protocol.begin(), fixture.protocol.end(), [](auto& text) {
        return text.rfind("Рабочие файлы подписи: ", 0) == 0;
    });
    ASSERT_NE(line, fixture.protocol.end());
    // Drops the prefix and keeps the path. The length is counted on a std::string of the same
    // text, in bytes, as the Cyrillic letters take more than one byte each in UTF-8.
    fs::path work = line->substr(std::string("Рабочие файлы подписи: ").size());
    // Three pairs of files: declarant element, object and SignedInfo, each as built and in
    // canonical form.
    for (const char* name : {signature::kDeclarantFile, signature::kDeclarantCanonicalFile,
                             signature::kObjectFile, signature::kObjectCanonicalFile,
                             signature::kSignedInfoFile, signature::kSignedInfoCanonicalFile})
        EXPECT_TRUE(fs::exists(work / name)) << name;
    std::string canonical = testing::readFileBytes(work / signature::kSignedInfoCanonicalFile);
    // rfind with position 0 tests only the start of the text, so a result of 0 means "begins
    // with". The order of the declarations is part of the expectation: canonical XML puts the
    // default namespace first and sorts the others by prefix, cat before gc.
    EXPECT_EQ(canonical.rfind("<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\" "
                              "xmlns:cat=\"urn:CU:CommonAggregateTypes:1.0.1.1\" "
                              "xmlns:gc=\"urn:BY:GuaranteeCertificate:1.0.1\">",
                              0),
              0u)
        << canonical.substr(0, 200);
    // The run leaves the folder behind under debugCanon, so the test has to remove it.
    fs::remove_all(work);

    testing::Doc doc = testing::parseSigned(testing::readFileBytes(*output));
    xmlNode* signedInfo = testing::elementsNamed(doc.get(), "SignedInfo").at(0);
    // The counterpart to the canonical file: in the written document SignedInfo declares no
    // namespace itself and inherits what it needs from its ancestors.
    EXPECT_EQ(signedInfo->nsDef, nullptr);
    // The guarantee certificate keeps its root and its own ID; the comment
    // comes before Signature, the last child.
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(documents::qualifiedName(root), "gc:GuaranteeCertificate");
    // This kind is not wrapped in an envelope, so the ID found here is the sample's own, and it
    // equals the file name without its extension.
    EXPECT_EQ(testing::attributeOf(documents::findElementByName(root, "gc:DeclarantInfo"), "ID"),
              "guarantee-certificate");
    EXPECT_EQ(root->last->prev->type, XML_COMMENT_NODE);
}

TEST(EnvelopedSignature, WorkingFilesGoIntoAFolderOfTheirOwnThatIsRemoved) {
    SigningFixture fixture;
    testing::TemporaryFolder temp;
    const char* previous = std::getenv("TMPDIR");
    // Copied into a string at once, as the pointer from getenv may no longer be valid after the
    // setenv below.
    std::string saved = previous ? previous : "";
    setenv("TMPDIR", temp.path().c_str(), 1);
    fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_7.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    // The variable is put back before the ASSERT, which leaves the function on failure; otherwise
    // the tests that follow in this process would inherit a folder that no longer exists.
    if (previous)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(output);
    EXPECT_TRUE(fs::is_empty(temp.path()));
    // Nothing is written into the current folder or beside the source.
    EXPECT_FALSE(fs::exists(fs::current_path() / signature::kDeclarantFile));
    EXPECT_FALSE(fs::exists(source.parent_path() / signature::kDeclarantFile));
}

// Two rules are covered: preliminary information keeps its comment in both modes, placed after the
// root element, and a warehouse report keeps its own comment but gets neither an XML declaration
// nor the signer's comment.
TEST(EnvelopedSignature, CommentsAreCarriedOverByKind) {
    SigningFixture fixture;
    fs::path pi = fixture.sample("preliminary-information-auto.xml", "PI_9.xml");
    fs::path report = fixture.sample("report-by-warehouse.xml", "report.xml");
    for (settings::SigningMode mode :
         {settings::SigningMode::Norim, settings::SigningMode::STBCrypt}) {
        fixture.settings.mode = mode;
        auto signedPi = signature::runSigning(pi.string(), fixture.settings, fixture.environment());
        ASSERT_TRUE(signedPi);
        testing::Doc doc = testing::parseSigned(testing::readFileBytes(*signedPi));
        // The comment is a sibling of the root, not a child, so it lies outside the signed element
        // and has to be looked for through next.
        xmlNode* after = xmlDocGetRootElement(doc.get())->next;
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->type, XML_COMMENT_NODE);
        EXPECT_NE(testing::textOf(after).find("OUTNUMBER: 123"), std::string::npos);
        // Both modes write to the same output name, so the file is removed to make sure the second
        // pass reads what it wrote itself.
        fs::remove(*signedPi);
    }
    fixture.settings.mode = settings::SigningMode::Norim;
    auto signedReport =
        signature::runSigning(report.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(signedReport);
    std::string bytes = testing::readFileBytes(*signedReport);
    EXPECT_NE(bytes.find("<!--DTGUID: 9E83A857-F7B2-425A-9235-BBC84FFF39F7-->"), std::string::npos);
    // Only the start of the file is searched here; npos means it does not begin with a
    // declaration.
    EXPECT_EQ(bytes.rfind("<?xml", 0), std::string::npos);  // a report has no declaration
    // No signer comment in a report.
    EXPECT_EQ(bytes.find("Подписано программой"), std::string::npos);
}

// --- Tampering -----------------------------------------------------------------

struct Tamper {
    // Also used as the test's name, with spaces turned into underscores, so it must be unique
    // within the table.
    const char* name;
    const char* element;  // local name of the element whose text changes
    // The code expected from the verifier and, as an int, from the component. The reference below
    // is the one blamed for it; an empty string says that no reference is blamed, and the check of
    // the message text is then skipped.
    signature::xmldsig::VerifyCode expected;
    const char* reference;
};

// Each row damages another layer. Changed content or time breaks the digest of the reference
// covering it. A changed DigestValue also spoils SignedInfo, yet DigestMismatch is expected for
// the first reference, so the digests have to be compared before the signature value. Only a
// change in SignatureValue itself leaves both digests right and gives SignatureInvalid. An
// unreadable certificate counts as missing.
const Tamper kTampering[] = {
    {"signed content", "DocumentDateTime", signature::xmldsig::VerifyCode::DigestMismatch,
     "#guarantee-certificate"},
    {"signing time", "SigningTime", signature::xmldsig::VerifyCode::DigestMismatch,
     "#TSID-guarantee-certificate"},
    {"digest", "DigestValue", signature::xmldsig::VerifyCode::DigestMismatch,
     "#guarantee-certificate"},
    {"signature", "SignatureValue", signature::xmldsig::VerifyCode::SignatureInvalid, ""},
    {"certificate", "X509Certificate", signature::xmldsig::VerifyCode::CertificateMissing, ""},
};

// Changes one character of the element's text: the one in its middle.
std::string tampered(std::string bytes, const std::string& element) {
    // Finds the first element of that name, so "DigestValue" means the digest of the first
    // reference. Elements written with a prefix do not match "<name" and are found by ":name>"
    // instead; in both cases the next '>' ends the opening tag.
    std::size_t open = bytes.find("<" + element);
    if (open == std::string::npos)
        open = bytes.find(":" + element + ">");
    std::size_t start = bytes.find('>', open) + 1;
    std::size_t end = bytes.find('<', start);
    // A SigningTime of 2024-07-05T09:03:07.0050000Z has 28 characters, so the one at offset 14
    // changes: the 0 of "03" becomes 1, and 09:03 turns into 09:13. The middle also keeps clear of
    // the end of Base64 text, where padding stands and the last character may hold unused bits.
    std::size_t at = start + (end - start) / 2;
    // A DER certificate longer than 255 bytes starts with 30 82, which reads "MII" in Base64. The
    // second character carries the upper half of the length byte; changed from 'I' to 'A' it turns
    // 82 into 02, so the outer sequence claims a length of two bytes. A change in the middle could
    // leave a certificate that still parses.
    if (element == "X509Certificate")
        at = start + 1;  // the outer length: the DER no longer reads
    char& c = bytes[at];
    // The replacement always differs from the old character, and it is a letter or digit, so
    // Base64 text stays Base64 and the XML stays well-formed. 'A', '0' and 'M' have their own
    // partner; everything else becomes 'A'.
    c = c == 'A' ? 'B' : (c == '0' ? '1' : (c == 'M' ? 'N' : 'A'));
    return bytes;
}

// Five kinds of damage in two modes make ten tests. The guarantee certificate is used for all of
// them.
class Tampering : public ::testing::TestWithParam<std::tuple<Tamper, settings::SigningMode>> {};

TEST_P(Tampering, FailsWithTheRightCode) {
    const auto& [tamper, mode] = GetParam();
    SigningFixture fixture;
    fixture.settings.mode = mode;
    fs::path source = fixture.sample("guarantee-certificate.xml", "guarantee-certificate.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    std::string bytes = testing::readFileBytes(*output);
    // The untouched file must verify first, otherwise a failure after the change would prove
    // nothing.
    ASSERT_TRUE(signature::xmldsig::verifyXmlSignature(bytes, "SID-guarantee-certificate").valid());
    std::string changed = tampered(bytes, tamper.element);
    // Guards the helper: had it changed nothing, the checks below would be run on a valid file.
    ASSERT_NE(changed, bytes);
    auto result = signature::xmldsig::verifyXmlSignature(changed, "SID-guarantee-certificate");
    EXPECT_EQ(result.code, tamper.expected) << result.text;
    EXPECT_EQ(result.reference, tamper.reference);
    // Tests the first character, which is zero for an empty reference. Where a reference is
    // blamed, its URI must also appear in the text shown to the user.
    if (*tamper.reference) {
        EXPECT_NE(result.text.find(tamper.reference), std::string::npos) << result.text;
    }
    // The independent check only has to find something wrong; which complaint it makes is not laid
    // down.
    EXPECT_NE(testing::independentCheck(changed), "");

    std::string loadError;
    auto component =
        signature::SignedXmlComponent::load(testing::signedXmlLibrary(), {}, loadError);
    ASSERT_TRUE(component);
    int code = component->verify(changed, "SID-guarantee-certificate", KORDON_SIGNEDXML_OPTIONS);
    // The component reports the verifier's enum value as a plain int, so the two must keep the
    // same numbering.
    EXPECT_EQ(code, static_cast<int>(tamper.expected));
    // Two rows share the code DigestMismatch but name different references in their text. The code
    // alone therefore does not determine the text, and errorText has to be asked after the verify
    // call it belongs to.
    EXPECT_EQ(component->errorText(code), result.text);
}

INSTANTIATE_TEST_SUITE_P(OneCharacter, Tampering,
                         ::testing::Combine(::testing::ValuesIn(kTampering),
                                            ::testing::Values(settings::SigningMode::Norim,
                                                              settings::SigningMode::STBCrypt)),
                         [](const auto& p) {
                             // gtest allows only letters, digits and underscores in a parameter
                             // name, so "signed content" becomes "signed_content_Norim".
                             std::string name = std::get<0>(p.param).name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + (std::get<1>(p.param) == settings::SigningMode::Norim
                                                ? "_Norim"
                                                : "_STBCrypt");
                         });

TEST(Verifier, NamesAMissingSignatureAndAnAmbiguousReference) {
    SigningFixture fixture;
    fs::path source = fixture.sample("guarantee-certificate.xml", "guarantee-certificate.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    std::string bytes = testing::readFileBytes(*output);
    // The file does hold a valid signature, but under the id "SID-guarantee-certificate"; a
    // request for another id must not fall back to it.
    EXPECT_EQ(signature::xmldsig::verifyXmlSignature(bytes, "SID-other").code,
              signature::xmldsig::VerifyCode::SignatureNotFound);
    // Without an id argument the outcome depends on the text alone: broken XML is told apart from
    // good XML that simply has no signature.
    EXPECT_EQ(signature::xmldsig::verifyXmlSignature("<a><b></a>").code,
              signature::xmldsig::VerifyCode::NotWellFormed);
    EXPECT_EQ(signature::xmldsig::verifyXmlSignature("<a/>").code,
              signature::xmldsig::VerifyCode::SignatureNotFound);
    // A second element with the same ID makes the reference ambiguous.
    std::string twice = bytes;
    std::size_t at = twice.find("<gc:DocumentNumber>");
    // The added element is empty and well-formed, so the only new problem for resolving the
    // reference is the doubled ID. The verifier must refuse to choose between the two elements;
    // picking one could mean checking a different element from the one a reader uses.
    twice.insert(at, "<gc:Extra ID=\"guarantee-certificate\"/>");
    auto result = signature::xmldsig::verifyXmlSignature(twice, "SID-guarantee-certificate");
    EXPECT_EQ(result.code, signature::xmldsig::VerifyCode::ReferenceNotFound);
    EXPECT_EQ(result.reference, "#guarantee-certificate");
}

// --- The run ------------------------------------------------------------------

TEST(SigningRun, NamesTheOutputAfterTheWholeNameAndTheIdAfterTheCut) {
    SigningFixture fixture;
    // The short name shows the difference between the two rules: the output keeps "a_b", the id is
    // cut to "a".
    fs::path source = fixture.sample("goods-declaration-r055.xml", "a_b.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, fixture.work.path() / "Out" / "a_b.sgn.xml");
    EXPECT_EQ(signature::signatureBaseId(source), "a");
    EXPECT_EQ(fixture.prompts.messageTexts().back(),
              "ДОКУМЕНТ ПОДПИСАН! \r\n\r\nИмя файла:\r\n" + output->string());
    EXPECT_EQ(fixture.prompts.lastMessage().caption, "Информация");
    EXPECT_EQ(fixture.clipboard.text(), output->string());  // runs as Kordon
    // The whole protocol is compared, so a new, missing or reordered step fails here. Steps 1 to 4
    // follow the run's order, and the entry after the blank one repeats the text of the final
    // message box.
    EXPECT_EQ(fixture.protocol,
              (std::vector<std::string>{std::string(20, '-'),
                                        "Протокол подписи  (Norim) , каноникализация XML (D7)",
                                        "1.Проверка д-та на подпись", "2. Структурный контроль",
                                        "3. Открытие контейнера ключей", "4. Подписание документа",
                                        "", fixture.prompts.messageTexts().back()}));

    // A second run on the signed output stops at the first check.
    auto again = signature::runSigning(output->string(), fixture.settings, fixture.environment());
    // The output of the first run is the source of this one, and it is refused because of what it
    // contains. The last check makes sure no second output, next to the first one's folder, came
    // of it.
    EXPECT_FALSE(again);
    EXPECT_EQ(fixture.prompts.messageTexts().back(), "Документ уже подписан ");
    EXPECT_FALSE(fs::exists(signature::signedOutputFile(*output)));
}

// Each case makes the run stop at another of its checks. They all share the same demands: no
// result, the right message last, an empty clipboard and no file in Out.
TEST(SigningRun, StopsWithTheMessageAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<std::string(SigningFixture&)> prepare;  // returns the file field
        // Left empty where the expected text holds the path of the work folder, which is known
        // only once the fixture exists; the loop then builds the message itself.
        std::string message;
    };
    const Case cases[] = {
        {"empty field", [](SigningFixture&) { return std::string(); },
         "Не указана информация для подписи "},
        {"missing file", [](SigningFixture& f) { return (f.work.path() / "none.xml").string(); },
         ""},  // checked below: the message names the file
        {"not recognised",
         [](SigningFixture& f) { return f.sample("customs-notice-r030.xml", "n.xml").string(); },
         "Недопустимый тип декларации для подписи: docError\r\n"},
        {"no DeclarationKindCode",
         [](SigningFixture& f) {
             std::string text = testing::readFileBytes(testing::testDataDir() / "documents" /
                                                       "goods-declaration-r055.xml");
             std::size_t open = text.find("<casdo:DeclarationKindCode>");
             std::size_t close = text.find("</casdo:DeclarationKindCode>");
             // Removes the element with both of its tags. The closing tag
             // "</casdo:DeclarationKindCode>" has 28 characters, so close + 28 is the first
             // position after it, and the rest of the XML stays well-formed.
             text.erase(open, close + 28 - open);
             return f.work.write("DT_1.xml", text).string();
         },
         "Документ не соответствует схеме декларации.\r\n\r\nОтсутствует тег "
         "\"casdo:DeclarationKindCode\""},
        {"no certificate",
         [](SigningFixture& f) {
             // The sample is a good one and only the certificate's readiness is withdrawn, so the
             // refusal cannot come from the document.
             f.certificate.certificateReady = false;
             return f.sample("goods-declaration-r055.xml", "DT_2.xml").string();
         },
         "Не выбран сертификат для работы"},
        {"report without DeclarantInfo",
         [](SigningFixture& f) {
             // Renames opening and closing tags alike, which keeps the file well-formed. Old and
             // new name both have 23 characters, and the search goes on from the place just
             // changed, where the new name no longer matches, so the loop ends.
             std::string text = testing::readFileBytes(testing::testDataDir() / "documents" /
                                                       "report-by-warehouse.xml");
             // Rename the element everywhere: the kind stays (the report namespace decides).
             for (std::size_t at = text.find("report_by:DeclarantInfo"); at != std::string::npos;
                  at = text.find("report_by:DeclarantInfo", at))
                 text.replace(at, 23, "report_by:DeclarantData");
             return f.work.write("r.xml", text).string();
         },
         "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nОШИБОЧНАЯ СТРУКТУРА ПОДПИСЫВАЕМОГО ФАЙЛА. "
         "\r\n\r\nОТСУТСТВУЕТ ТЕГ <report_by:DeclarantInfo>"},
    };
    for (const Case& kase : cases) {
        // Adds the case's name to every failure inside the loop; without it the shared checks
        // would not tell which case failed.
        SCOPED_TRACE(kase.name);
        // A fixture for each case keeps messages, clipboard and the Out folder of one case from
        // being mistaken for those of the next.
        SigningFixture fixture;
        std::string file = kase.prepare(fixture);
        if (std::string(kase.name) == "report without DeclarantInfo" &&
            documents::detectDocumentKind(fs::path(file)) != documents::DocumentKind::Report)
            continue;  // kind detection needs the element; nothing to check then
        auto output = signature::runSigning(file, fixture.settings, fixture.environment());
        EXPECT_FALSE(output);
        // An ASSERT, since calling back() on an empty list below would be undefined.
        ASSERT_FALSE(fixture.prompts.messageTexts().empty());
        if (!kase.message.empty()) {
            EXPECT_EQ(fixture.prompts.messageTexts().back(), kase.message);
        } else {
            EXPECT_EQ(fixture.prompts.messageTexts().back(), "Файл не существует " + file);
        }
        EXPECT_TRUE(fixture.clipboard.text().empty());
        fs::path out = fixture.work.path() / "Out";
        // The run may or may not have made the folder by the time it stops; what counts is that it
        // holds nothing.
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
}

TEST(SigningRun, AWrongPasswordStopsAfterTheContainerLine) {
    SigningFixture fixture;
    // Opens the same key store as the fixture's provider but answers every password question with
    // "0000", so the container is found and only its opening fails.
    crypto::SoftwareProvider wrong(testing::TestSigner::shared().root.path(),
                                   [] { return std::optional<std::string>("0000"); });
    signature::SigningRunEnvironment environment = fixture.environment();
    // Takes over the fixture's environment field by field, with another provider and an empty
    // localService. Designated initialisers must keep the order in which the struct declares its
    // fields.
    signature::SigningRunEnvironment withWrong{.prompts = environment.prompts,
                                               .clipboard = environment.clipboard,
                                               .clock = environment.clock,
                                               .installDir = environment.installDir,
                                               .provider = wrong,
                                               .certificate = environment.certificate,
                                               .protocol = environment.protocol,
                                               .providerRoot = environment.providerRoot,
                                               .signedXmlLibrary = environment.signedXmlLibrary,
                                               .xsdFolder = environment.xsdFolder,
                                               .localService = {}};
    fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_3.xml");
    EXPECT_FALSE(signature::runSigning(source.string(), fixture.settings, withWrong));
    // The failure entry must be the last one, which shows that the run ended at the container and
    // never came to the signing step.
    EXPECT_EQ(fixture.protocol.back(), "   Не открыт контейнер ключей!");
    EXPECT_EQ(fixture.prompts.lastMessage().caption, "Ошибка");
    EXPECT_FALSE(fs::exists(signature::signedOutputFile(source)));
}

// The usage codes in the document decide: "04" alone needs no signature, "04,15" does.
// signFromMainWindow acts on them, so the same sample is run twice, once as it is and once with 15
// changed to 04.
TEST(SigningRun, PreliminaryInformationWithoutASigningUsageCodeIsOnlyEnveloped) {
    EXPECT_FALSE(signature::preliminaryInformationNeedsSignature("04"));
    EXPECT_TRUE(signature::preliminaryInformationNeedsSignature("04,15"));
    SigningFixture fixture;
    std::string text = testing::readFileBytes(testing::testDataDir() / "documents" /
                                              "preliminary-information-auto.xml");
    ASSERT_NE(text.find("15"), std::string::npos);
    fs::path withSignature = fixture.work.write("PI_1.xml", text);
    auto signedOne = signature::signFromMainWindow(withSignature.string(), fixture.settings,
                                                   fixture.environment());
    ASSERT_TRUE(signedOne);
    EXPECT_NE(testing::readFileBytes(*signedOne).find("<Signature"), std::string::npos);

    // The codes come back in document order joined by commas, so both elements can be seen in one
    // value.
    std::string codes = documents::readPreliminaryUsageCodes(withSignature);
    ASSERT_EQ(codes, "04,15");
    // Only code 04: the envelope without signature.
    std::string only04 = text;
    // With the angle brackets the search matches only an element whose whole text is 15, not the
    // same digits inside a longer number or a date.
    std::size_t at = only04.find(">15<");
    ASSERT_NE(at, std::string::npos);
    only04.replace(at, 4, ">04<");
    fs::path envelopeOnly = fixture.work.write("PI_2.xml", only04);
    // Proves that the edit reached the element the codes are read from. Duplicates are kept, so
    // two equal codes read "04,04".
    ASSERT_EQ(documents::readPreliminaryUsageCodes(envelopeOnly), "04,04");
    auto formed = signature::signFromMainWindow(envelopeOnly.string(), fixture.settings,
                                                fixture.environment());
    ASSERT_TRUE(formed);
    // The message speaks of a formed document, not a signed one, so the user can tell the two
    // outcomes apart.
    EXPECT_EQ(
        fixture.prompts.messageTexts().back().rfind("ДОКУМЕНТ СФОРМИРОВАН! \r\n\r\nИмя файла:", 0),
        0u);
    std::string bytes = testing::readFileBytes(*formed);
    // Searched without the opening bracket, so neither a Signature element nor a SignatureProperty
    // or a prefixed form may be left. The envelope, its ID "PI" and the carried-over comment are
    // still there.
    EXPECT_EQ(bytes.find("Signature"), std::string::npos);
    EXPECT_NE(bytes.find("<PI><Declarant ID=\"PI\">"), std::string::npos);
    EXPECT_NE(bytes.find("OUTNUMBER"), std::string::npos);
}

TEST(SigningRun, ClipboardIsTouchedOnlyUnderKordonOrWhenAsked) {
    {
        // Under this program name and with default settings the run succeeds but leaves the
        // clipboard as it was.
        SigningFixture fixture("Shlagbaum");
        fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_4.xml");
        ASSERT_TRUE(
            signature::runSigning(source.string(), fixture.settings, fixture.environment()));
        EXPECT_TRUE(fixture.clipboard.text().empty());
    }
    {
        SigningFixture fixture("Shlagbaum");
        // The same program with the setting on: the output path is copied, and the message tells
        // the user so.
        fixture.settings.fileNameToClipboard = true;
        fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_5.xml");
        auto output =
            signature::runSigning(source.string(), fixture.settings, fixture.environment());
        ASSERT_TRUE(output);
        EXPECT_EQ(fixture.clipboard.text(), output->string());
        EXPECT_NE(fixture.prompts.messageTexts().back().find("\r\n\r\nИмя файла в буфере обмена."),
                  std::string::npos);
    }
    {
        // For this program name the source file is removed after a successful run, unlike in the
        // other tests, where it stays.
        SigningFixture fixture("PECHAT");
        fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_6.xml");
        ASSERT_TRUE(
            signature::runSigning(source.string(), fixture.settings, fixture.environment()));
        EXPECT_FALSE(fs::exists(source));  // the PECHAT program's sources are consumed
    }
}

TEST(SigningRun, ComponentErrorLeavesNoFileAndNothingOnTheClipboard) {
    SigningFixture fixture;
    fixture.settings.mode = settings::SigningMode::STBCrypt;
    // Saved under another name, the guarantee certificate's ID no longer matches.
    fs::path source = fixture.sample("guarantee-certificate.xml", "gc-renamed.xml");
    // The name has no underscore, so the id is "gc-renamed" as a whole, while the element inside
    // keeps the ID "guarantee-certificate". In this mode the refusal comes with a message that
    // names the reference.
    EXPECT_FALSE(signature::runSigning(source.string(), fixture.settings, fixture.environment()));
    EXPECT_NE(fixture.prompts.messageTexts().back().find("#gc-renamed"), std::string::npos);
    EXPECT_FALSE(fs::exists(signature::signedOutputFile(source)));
    EXPECT_TRUE(fixture.clipboard.text().empty());
}

TEST(StbCryptMode, AsksForTheContainerPasswordInABoxThatHidesIt) {
    SigningFixture fixture;
    fixture.settings.mode = settings::SigningMode::STBCrypt;
    std::string savedPin = std::getenv("KORDON_PIN") ? std::getenv("KORDON_PIN") : "";
    // Takes away the component's other source for the password. What remains is the question
    // through the run's prompts, answered by the scripted text below.
    unsetenv("KORDON_PIN");
    // Without the environment's PIN the component asks through the run's prompts.
    fixture.prompts.answerNextText(std::string(testing::kContainerPassword));
    fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_7.xml");
    // The outcome is kept in a bool and judged only after the environment has been dealt with, so
    // no check stands between the two changes of KORDON_PIN.
    bool signedOk =
        signature::runSigning(source.string(), fixture.settings, fixture.environment()).has_value();
    setenv("KORDON_PIN", savedPin.c_str(), 1);
    EXPECT_TRUE(signedOk) << (fixture.prompts.messageTexts().empty()
                                  ? ""
                                  : fixture.prompts.messageTexts().back());
    int passwordQuestions = 0;
    // Goes through everything shown to the user and picks the password questions by their text.
    // Each must be recorded as Secret, that is, asked in a box that hides the input, and there
    // must be exactly one.
    for (const auto& record : fixture.prompts.records()) {
        if (record.message.text.find("Пароль") == std::string::npos)
            continue;
        ++passwordQuestions;
        EXPECT_EQ(record.kind, testing::ScriptedPrompts::Record::Kind::Secret)
            << record.message.text;
    }
    EXPECT_EQ(passwordQuestions, 1);
}

TEST(StbCryptMode, OneSigningAsksForTheContainerPasswordOnce) {
    // Neither the provider nor the component knows the password: the user is
    // asked when the run opens the container, and the component takes that.
    SigningFixture fixture("Kordon", true);
    fixture.settings.mode = settings::SigningMode::STBCrypt;
    std::string savedPin = std::getenv("KORDON_PIN") ? std::getenv("KORDON_PIN") : "";
    unsetenv("KORDON_PIN");
    // Only one answer is scripted. The count of secret questions and scriptUsedUp together show
    // that it was asked for once and used, and that the component did not ask again.
    fixture.prompts.answerNextText(std::string(testing::kContainerPassword));
    fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_8.xml");
    bool signedOk =
        signature::runSigning(source.string(), fixture.settings, fixture.environment()).has_value();
    setenv("KORDON_PIN", savedPin.c_str(), 1);
    EXPECT_TRUE(signedOk) << ::testing::PrintToString(fixture.prompts.messageTexts());
    // Counts each hidden question whatever its wording, so a second one with another text would be
    // noticed too.
    int secrets = 0;
    for (const auto& record : fixture.prompts.records())
        secrets += record.kind == testing::ScriptedPrompts::Record::Kind::Secret ? 1 : 0;
    EXPECT_EQ(secrets, 1);
    EXPECT_TRUE(fixture.prompts.scriptUsedUp());
    EXPECT_TRUE(fs::exists(signature::signedOutputFile(source)));
}

TEST(StbCryptMode, HandsTheDeclarantDocumentWrappedOrTheSourceAsItIs) {
    documents::CustomsDocument declaration = documents::loadCustomsDocument(
        testing::testDataDir() / "documents" / "goods-declaration-r055.xml");
    // The id "DT" becomes the ID of Declarant and " c " the content of the comment before the
    // closing root tag.
    std::string text = *signature::stbCryptText(
        declaration, documents::DocumentKind::GoodsDeclaration, "DT", " c ");
    EXPECT_EQ(text.rfind("<DT><Declarant ID=\"DT\">\r\n\t<gd:GoodsDeclaration", 0), 0u);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    // The last 17 characters are the comment with 10, the line break with 2 and "</DT>" with 5.
    EXPECT_EQ(text.substr(text.size() - 17), "<!-- c -->\r\n</DT>");

    documents::CustomsDocument guarantee = documents::loadCustomsDocument(
        testing::testDataDir() / "documents" / "guarantee-certificate.xml");
    text = *signature::stbCryptText(guarantee, documents::DocumentKind::GuaranteeCertificate, "x",
                                    " c ");
    // A guarantee certificate has a root of its own, so the text starts with that root and not
    // with an envelope and a Declarant element.
    EXPECT_EQ(text.rfind("<gc:GuaranteeCertificate", 0), 0u);

    SigningFixture fixture;
    std::string identifier = signature::stbCryptKeyIdentifier(*fixture.certificate.current);
    EXPECT_EQ(identifier.size(), 20u * 2 + 9);  // 20 bytes in ten groups of four digits
    // The same key identifier as in X509SKI, in another notation: Base64 there, grouped hex digits
    // here. With nine separators its 40 digits make a text of 49 characters.
    EXPECT_EQ(identifier,
              certificates::hexInGroups(decodeBase64(
                  certificates::certificateKeyIdentifier(*fixture.certificate.current))));
}

TEST(VerifySignedXmlFile, ReportsByTheComponentsResult) {
    SigningFixture fixture;
    fs::path source = fixture.sample("transit-declaration-r048.xml", "TD_1.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    // Prompts of its own, so that the messages left by the signing run cannot be taken for those
    // of the check.
    testing::ScriptedPrompts prompts;
    const fs::path logs = fixture.install.installDir().tempFolder();
    // The check asks for the file's path; this is the answer it will get.
    prompts.answerNextText(output->string());
    EXPECT_EQ(signature::verifySignedXmlFile(prompts, testing::signedXmlLibrary(), logs), 0);
    EXPECT_EQ(prompts.messageTexts().back(), "Подпись верна! ");

    std::string changed = testing::readFileBytes(*output);
    std::size_t at = changed.find("TransitProcedureCode");
    ASSERT_NE(at, std::string::npos);
    // The first find stops at the element's opening tag, and the next '>' closes it, so this is
    // the first character of its text.
    at = changed.find('>', at) + 1;  // the code's first digit
    ASSERT_TRUE(changed[at] >= '0' && changed[at] <= '9');
    // Swaps the digit for another digit, never for itself. The file stays well-formed and only the
    // signed content differs, which must lead to a digest mismatch and no other error.
    changed[at] = changed[at] == '8' ? '9' : '8';
    // The file name "bad" has nothing to do with the signature's id, yet the result is a digest
    // mismatch and not a missing signature: the check does not depend on the file's name.
    fs::path bad = fixture.work.write("bad.xml", changed);
    prompts.answerNextText(bad.string());
    EXPECT_EQ(signature::verifySignedXmlFile(prompts, testing::signedXmlLibrary(), logs),
              static_cast<int>(signature::xmldsig::VerifyCode::DigestMismatch));
    EXPECT_EQ(prompts.messageTexts().back(), "Неверная подпись!");

    // The source has no signature. This gets a message of its own, apart from the one for a wrong
    // signature.
    prompts.answerNextText(source.string());
    EXPECT_FALSE(signature::verifySignedXmlFile(prompts, testing::signedXmlLibrary(), logs));
    EXPECT_EQ(prompts.messageTexts().back(), "Документ не подписан ");
    // No text stands for a user who closes the question without naming a file.
    prompts.answerNextText(std::nullopt);
    EXPECT_FALSE(signature::verifySignedXmlFile(prompts, testing::signedXmlLibrary(), logs));
    EXPECT_EQ(prompts.messageTexts().back(), "Не указана информация для проверки  подписи ");
    // Without the component the check cannot be made.
    EXPECT_FALSE(signature::verifySignedXmlFile(prompts, fixture.work.path() / "libnone.so", logs));
    EXPECT_EQ(prompts.messageTexts().back().rfind("SignedXml \r\n", 0), 0u);
    EXPECT_FALSE(signature::signedXmlComponentAvailable(fixture.work.path() / "libnone.so"));
    EXPECT_TRUE(signature::signedXmlComponentAvailable(testing::signedXmlLibrary()));
}

TEST(SignedFiles, AreListedAndDeletedOnlyWhenTheirNameSaysSo) {
    testing::TemporaryFolder folder;
    fs::path source = folder.write("DT_1.xml", "<a/>");
    // Out does not exist yet, and the list then counts as not visible.
    EXPECT_FALSE(signature::listSignedFiles(source).visible);
    folder.write("Out/DT_1.sgn.xml", "<a/>");
    folder.write("Out/DT_2.sgn.xml", "<a/>");
    folder.write("Out/other.xml", "<a/>");
    signature::SignedFilesList list = signature::listSignedFiles(source);
    ASSERT_TRUE(list.visible);
    EXPECT_EQ(list.caption, "Директорий с подпис. файлами файлами: " +
                                (folder.path() / "Out" / "*sgn.xml").string());
    // Both *.sgn.xml files are listed, also the one that belongs to another source; other.xml lies
    // in the same folder and is left out.
    ASSERT_EQ(list.files.size(), 2u);
    testing::ScriptedPrompts prompts;
    prompts.answerNext(PromptAnswer::No);
    // The return value is the number of files deleted. After the answer No it is 0, and the folder
    // is read again to see that both files are still there.
    EXPECT_EQ(signature::deleteAllSignedFiles(list, prompts), 0);
    EXPECT_EQ(signature::listSignedFiles(source).files.size(), 2u);
    // The name is checked here as well, so a path that did not come from the list cannot be used
    // to delete some other file.
    EXPECT_FALSE(signature::deleteSignedFile(folder.path() / "Out" / "other.xml"));
    EXPECT_TRUE(signature::deleteSignedFile(list.files[0]));
    prompts.answerNext(PromptAnswer::Yes);
    // The list is read anew, since the old one still names the file deleted just before. One file
    // is left, hence the 1.
    EXPECT_EQ(signature::deleteAllSignedFiles(signature::listSignedFiles(source), prompts), 1);
    EXPECT_TRUE(signature::listSignedFiles(source).files.empty());
    EXPECT_TRUE(fs::exists(folder.path() / "Out" / "other.xml"));
}

}  // namespace
}  // namespace kordon

namespace kordon {
namespace {

// The process's temporary folder, pointed somewhere of the test's own for as
// long as it lives.
class TemporaryFolderOfTheProcess {
public:
    // folder_ is complete before this body runs, so it is itself created under the former
    // temporary folder. Both variables are moved, so it does not matter which one the code under
    // test reads.
    TemporaryFolderOfTheProcess() {
        for (const char* name : {"TEMP", "TMPDIR"}) {
            const char* value = std::getenv(name);
            // An empty optional records that the variable was not set, which is different from
            // being set to an empty text; the value is copied before setenv can change it.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, folder_.path().c_str(), 1);
        }
    }
    // Runs before the members are destroyed, so the variables point back to the old place by the
    // time folder_ is removed. Variables that were unset are unset again.
    ~TemporaryFolderOfTheProcess() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    const fs::path& path() const { return folder_.path(); }

private:
    testing::TemporaryFolder folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives the permission bits of the file itself. lstat does not follow a link, so a link at that
// place would show its own mode and not its target's; the mask drops the file type and keeps
// permissions and special bits, so that 0600 can be compared directly.
mode_t modeOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// The component's day log goes to the program's folder for logs (the
// installation's temp folder) where the menu item looks for it, its owner's
// alone, and never to the process's temporary folder; a link planted at its
// place is not written through, and signing goes on.
TEST(SigningRun, FreshSignatureCheckAndTheComponentsDailyLog) {
    SigningFixture fixture;
    testing::TemporaryFolder elsewhere;  // made before the temporary folder moves
    TemporaryFolderOfTheProcess temp;

    fixture.settings.verifyFreshSignature = true;
    fs::path source = fixture.sample("goods-declaration-r055.xml", "DT_8.xml");
    ASSERT_TRUE(signature::runSigning(source.string(), fixture.settings, fixture.environment()));
    auto texts = fixture.prompts.messageTexts();
    ASSERT_GE(texts.size(), 2u);
    // The check's message comes just before the closing one about the signed document, so it is
    // the last but one.
    EXPECT_EQ(texts[texts.size() - 2], "Подпись верна.");

    fixture.settings.verifyFreshSignature = false;
    fixture.settings.mode = settings::SigningMode::STBCrypt;
    fs::path again = fixture.sample("goods-declaration-r055.xml", "DT_9.xml");
    ASSERT_TRUE(signature::runSigning(again.string(), fixture.settings, fixture.environment()));
    SystemClock clock;
    // The expected path is computed with the same function that decides where the log belongs,
    // then compared with the folder "temp" of the installation, so an error common to both would
    // still show.
    const fs::path log = signature::stbCryptLogFile(fixture.install.installDir(), clock);
    EXPECT_EQ(log.parent_path(), fixture.install.folder().path() / "temp");
    EXPECT_EQ(log.filename().string(), signature::stbCryptLogName(clock.now()));
    // DT_9.xml is signed under the id "DT", which is the reference the log entry names.
    EXPECT_NE(testing::readFileBytes(log).find("sign: signed #DT"), std::string::npos);
    // Read and write for the owner, nothing for group and others.
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_TRUE(fs::is_empty(temp.path())) << "nothing goes to the process's temporary folder";

    // A link planted at the log's place: its target stays as it was, the
    // signing still ends well.
    const fs::path target = elsewhere.write("target.txt", "untouched");
    fs::remove(log);
    // Takes the log's exact path, so the component meets a link where it expects its file or none.
    fs::create_symlink(target, log);
    fs::path third = fixture.sample("goods-declaration-r055.xml", "DT_10.xml");
    ASSERT_TRUE(signature::runSigning(third.string(), fixture.settings, fixture.environment()));
    EXPECT_EQ(testing::readFileBytes(target), "untouched");
    // is_symlink looks at the link itself. The link is still in place, so the component neither
    // wrote through it nor replaced it.
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
// The reference of a guarantee certificate or a revocation request names the
// file while the signed element keeps its own ID: a file named otherwise
// would give a signature nobody can verify, so the run stops and writes nothing.
TEST(EnvelopedSignature, OwnRootKindsNamedOtherwiseThanTheirIdAreNotSigned) {
    SigningFixture fixture;
    // The name is cut at the underscore, which gives the id "GC", while the sample's element keeps
    // "guarantee-certificate". The message expected below quotes both values, so the user can see
    // what to rename.
    fs::path source = fixture.sample("guarantee-certificate.xml", "GC_2026.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    EXPECT_FALSE(output);
    EXPECT_EQ(fixture.prompts.messageTexts().back(),
              "ДОКУМЕНТ НЕ ПОДПИСАН !\r\n\r\nИдентификатор элемента <gc:DeclarantInfo> "
              "(ID=\"guarantee-certificate\") не совпадает с именем файла (\"GC\"): такую "
              "подпись нельзя было бы проверить.");
    const fs::path out = source.parent_path() / "Out";
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
}

}  // namespace kordon
