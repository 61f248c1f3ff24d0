/*
 * Checks how a document's kind is detected and how the fields that depend on it are read: outgoing
 * number, customs office, usage codes, schema version and whether it is already signed. Real
 * samples are compared with the rows of INDEX.tsv, while small documents built by customsXml
 * isolate one rule at a time. Rule cases are parsed from memory; the field readers take a path, so
 * their input is written to a temporary folder first. Kinds are mostly compared through their
 * numeric codes 0 to 14, which also index the expected names and envelope roots, so renumbering a
 * kind touches the tables here and the kind column of the index.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "documents/DocumentKind.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::customsXml;
using testing::documentsDir;
using testing::readIndex;
using testing::TemporaryFolder;

class SampleDocuments : public ::testing::Test {};

TEST_F(SampleDocuments, KindOutgoingNumberAndCustomsOfficeOfEverySample) {
    auto rows = readIndex();
    // readIndex returns no rows when the index cannot be opened, and the loop below would then
    // pass without checking anything.
    ASSERT_GE(rows.size(), 19u) << "INDEX.tsv not found or short";
    for (const auto& row : rows) {
        // Adds the sample's name to failures in this round of the loop, which otherwise show only
        // the differing values.
        SCOPED_TRACE(row.file);
        auto file = documentsDir() / row.file;
        EXPECT_EQ(documents::kindCode(documents::detectDocumentKind(file)), row.kind);
        documents::OutgoingNumber number = documents::readOutgoingNumber(file);
        EXPECT_EQ(number.number, row.outgoingNumber);
        // The samples are plain XML, so none may be reported as coming out of a signed message.
        EXPECT_FALSE(number.signedMessage);
        documents::CustomsOfficeCode office = documents::readCustomsOfficeCode(file);
        EXPECT_EQ(office.code, row.customsOffice);
        // The office reader reports the kind it worked with; it has to agree with
        // detectDocumentKind for the same file.
        EXPECT_EQ(documents::kindCode(office.kind), row.kind);
        EXPECT_FALSE(documents::isAlreadySigned(file));
    }
}

TEST_F(SampleDocuments, StatisticalDeclarationNamesItsVersionOthersNone) {
    // This sample is the counterexample: its detection must leave statVersion unset, which is not
    // the same as a version that is present but empty.
    documents::DetectedKind other = documents::detectKind(
        documents::loadCustomsDocument(documentsDir() / "kind-stat-inside-goods-declaration.xml"));
    EXPECT_FALSE(other.statVersion) << "no stat:Stat_CU: no version";
    documents::DetectedKind statistical = documents::detectKind(
        documents::loadCustomsDocument(documentsDir() / "statistical-declaration.xml"));
    EXPECT_EQ(statistical.kind, documents::DocumentKind::StatisticalDeclaration);
    EXPECT_EQ(statistical.statVersion, "5.3.0");
    // The version belongs to each document: detecting another leaves no trace.
    EXPECT_FALSE(
        documents::detectKind(documents::loadCustomsDocument(
                                  documentsDir() / "kind-stat-inside-goods-declaration.xml"))
            .statVersion);
}

// Several codes come back as one comma-separated string. A document of another kind gives an empty
// string, not an error.
TEST_F(SampleDocuments, PreliminaryUsageCodes) {
    EXPECT_EQ(
        documents::readPreliminaryUsageCodes(documentsDir() / "preliminary-information-auto.xml"),
        "04,15");
    EXPECT_EQ(documents::readPreliminaryUsageCodes(documentsDir() / "goods-declaration-r055.xml"),
              "");
}

// The kind rules, tried in order; each case shows one rule winning or losing.
struct KindCase {
    // Becomes the test's name through the generator at the end of the suite, so it has to be
    // unique and made of letters and digits.
    const char* name;
    std::string body;
    int kind;
    // Cases that leave this out get a goods declaration as root, which counts as evidence for a
    // kind by itself. Cases about other rules pass a neutral root instead.
    const char* root = "gd:GoodsDeclaration";
};

class KindRules : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindRules, DetectsTheKind) {
    const KindCase& c = GetParam();
    // The second argument only names the document; the XML comes from memory and no case.xml is
    // needed on disk.
    documents::CustomsDocument document =
        documents::parseCustomsDocument(customsXml(c.body, c.root), "case.xml");
    EXPECT_EQ(documents::kindCode(documents::detectDocumentKind(document)), c.kind);
}

// A statistical root alone proves nothing: its case holds no stat:DocumentType and ends as 14.
const char* kStat = "stat:Stat_CU";
// A root name that no rule knows, so the body alone decides the kind.
const char* kOther = "x";

// Many cases hold evidence for two kinds, so swapping two rules shows up as a wrong code. With
// R.031 present, a guarantee certificate still gives 8, but a revocation request loses and the
// result is 9. CVD form 3 ends the search with 14, although the guarantee certificate after it
// would give 8 alone. R.055 gives 5 with a declaration reference and 0 without. Of two EDocCode
// elements the last one counts, even when nested deeper: R.048 followed by R.037 gives 5, not 6.
// Blanks around a code are ignored.
INSTANTIATE_TEST_SUITE_P(
    InOrder, KindRules,
    ::testing::Values(
        KindCase{"StatBeatsGoodsDeclaration",
                 "<stat:DocumentType>СД</stat:DocumentType><casdo:DeclarationKindCode>ЭК</"
                 "casdo:DeclarationKindCode>",
                 1},
        KindCase{"PreliminaryInformation",
                 "<atpi:AutoPreliminaryInformation/><csdo:EDocCode>R.048</csdo:EDocCode>", 7,
                 kOther},
        KindCase{
            "GoodsDeclarationWithTransitProcedure",
            "<casdo:TransitProcedureCode>80</"
            "casdo:TransitProcedureCode><casdo:DeclarationKindCode>ТТ</casdo:DeclarationKindCode>",
            6},
        KindCase{"EDocCodeR048", "<csdo:EDocCode> R.048 </csdo:EDocCode>", 6, kOther},
        KindCase{"GoodsDeclarationKindRS",
                 "<casdo:DeclarationKindCode>РС</casdo:DeclarationKindCode>", 0},
        KindCase{"GoodsDeclarationAnyKind",
                 "<csdo:EDocCode>R.037</csdo:EDocCode><casdo:DeclarationKindCode>ИМ</"
                 "casdo:DeclarationKindCode>",
                 0},
        KindCase{"R037WithBlanks", "<csdo:EDocCode>  R.037 </csdo:EDocCode>", 5, kOther},
        KindCase{"R055WithDeclarationReference",
                 "<csdo:EDocCode>R.055</csdo:EDocCode><cacdo:CustomsDeclarationIdDetails/>", 5,
                 kOther},
        KindCase{"R055WithoutDeclarationReference", "<csdo:EDocCode>R.055</csdo:EDocCode>", 0,
                 kOther},
        KindCase{"LastEDocCodeDecides",
                 "<csdo:EDocCode>R.048</csdo:EDocCode><a><csdo:EDocCode>R.037</csdo:EDocCode></a>",
                 5, kOther},
        KindCase{"CvdForm1", "<casdo:CVDFormCode>1</casdo:CVDFormCode>", 2, kOther},
        KindCase{"CvdForm2", "<casdo:CVDFormCode> 2 </casdo:CVDFormCode>", 3, kOther},
        KindCase{"CvdForm3EndsDetection",
                 "<casdo:CVDFormCode>3</casdo:CVDFormCode><gc:GuaranteeCertificate/>", 14, kOther},
        KindCase{"GuaranteeCertificate",
                 "<gc:GuaranteeCertificate/><csdo:EDocCode>R.031</csdo:EDocCode>", 8, kOther},
        KindCase{"GuaranteeDeclarantInfo", "<gc:DeclarantInfo/>", 8, kOther},
        KindCase{"ReleaseApplication",
                 "<csdo:EDocCode>R.031</csdo:EDocCode><DocumentRevocationRequest/>", 9, kOther},
        KindCase{"RevocationRequest", "<DocumentRevocationRequest/><DocumentsArchiveRequest/>", 10,
                 kOther},
        KindCase{"ArchiveRequest", "<DocumentsArchiveRequest/><DocumentsArchiveRequirement/>", 11,
                 kOther},
        KindCase{"ArchiveRequirement", "<DocumentsArchiveRequirement/><report_by:DeclarantInfo/>",
                 12, kOther},
        KindCase{"ReportWorkProcess", "<report_by:WorkProcessExtract/>", 13, kOther},
        KindCase{"ReportDeclarantInfo", "<report_by:DeclarantInfo/>", 13, kOther},
        KindCase{"RevocationRequestAsRoot", "", 10, "DocumentRevocationRequest"},
        KindCase{"NothingKnown", "<csdo:EDocCode>R.030</csdo:EDocCode>", 14, kOther},
        KindCase{"StatRootWithoutDocumentType", "<stat:RegNumberDoc>1</stat:RegNumberDoc>", 14,
                 kStat}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct VersionCase {
    const char* name;
    // Pasted unescaped into a double-quoted attribute, so it must not contain a double quote, an
    // ampersand or a less-than sign.
    const char* schemaLocation;
    const char* expected;
};

class StatVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(StatVersion, FollowsTheSchemaLocation) {
    // The Stat_CU element sits below a neutral root, so it has to be found inside the document.
    // customsXml binds the stat prefix to a namespace ending in 5.3.0 for every case; expecting
    // 5.2.0 or 5.0.7 therefore proves that the version comes from schemaLocation and not from the
    // namespace.
    std::string body = std::string("<stat:Stat_CU xsi:schemaLocation=\"") +
                       GetParam().schemaLocation +
                       "\"><stat:DocumentType>СД</stat:DocumentType></stat:Stat_CU>";
    documents::CustomsDocument document =
        documents::parseCustomsDocument(customsXml(body, "x"), "case.xml");
    documents::DetectedKind detected = documents::detectKind(document);
    EXPECT_EQ(detected.kind, documents::DocumentKind::StatisticalDeclaration);
    // For the unlisted version the expected value is an empty string, while the kind is still
    // StatisticalDeclaration: an unknown version does not change the kind.
    EXPECT_EQ(detected.statVersion, GetParam().expected);
}

// When two known versions appear, 5.0.7 wins over 5.3.0 although it is written first, so position
// in the text does not decide. 5.4.1 is not among the recognised versions and yields an empty
// string rather than the nearest match.
INSTANTIATE_TEST_SUITE_P(
    Versions, StatVersion,
    ::testing::Values(VersionCase{"V530", "urn:x:Stat_CU:5.3.0 Stat_CU_v5.3.0.xsd", "5.3.0"},
                      VersionCase{"V520", "urn:x:Stat_CU:5.2.0 Stat_CU_v5.2.0.xsd", "5.2.0"},
                      VersionCase{"V507", "urn:x:Stat_CU:5.0.7 Stat.xsd", "5.0.7"},
                      VersionCase{"LaterCheckOverrides", "5.0.7 and 5.3.0", "5.0.7"},
                      VersionCase{"NoneNamedLeavesItEmpty", "urn:x:Stat_CU:5.4.1 Stat.xsd", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(KindNames, NameAndEnvelopeOfEveryCode) {
    // The position in the array is the kind code. Codes 11 and 12 share the name PD, and 4 and 14
    // share docError, so a name cannot be turned back into a code.
    const char* names[] = {"DT", "STAT", "DTC1", "DTC2", "docError", "KDT", "DTT",     "EPI",
                           "GC", "DVDT", "RV",   "PD",   "PD",       "R1",  "docError"};
    // Envelope roots differ from the names for some kinds: code 1 is STAT but SD, 6 is DTT but TD,
    // 7 is EPI but PI, 9 is DVDT but ZVT. The two lists cannot be merged.
    const char* envelopes[] = {"DT", "SD",  "DTC1", "DTC2", "",   "KDT", "TD", "PI",
                               "GC", "ZVT", "RV",   "PD",   "PD", "R1",  ""};
    // Both arrays hold exactly 15 entries; a new kind needs an entry in each before this bound is
    // raised, or the loop reads past their end.
    for (int code = 0; code <= 14; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(documents::documentKindName(documents::kindFromCode(code)), names[code]);
        EXPECT_EQ(documents::envelopeRootName(documents::kindFromCode(code)), envelopes[code]);
    }
    // One step beyond either end of the range falls back to NotRecognised instead of failing.
    EXPECT_EQ(documents::kindFromCode(15), documents::DocumentKind::NotRecognised);
    EXPECT_EQ(documents::kindFromCode(-1), documents::DocumentKind::NotRecognised);
}

// The facts every layer reads hang together: a kind signed inside its own
// root names the element it signs and the refusal when it is missing; an
// enveloped kind has its envelope's root; only 4 and 14 are never signed.
TEST(KindFacts, EveryKindsFactsHangTogether) {
    for (int code = 0; code <= 14; ++code) {
        SCOPED_TRACE(code);
        const documents::DocumentKind kind = documents::kindFromCode(code);
        const documents::DocumentKindFacts& facts = documents::kindFacts(kind);
        // Catches facts stored under the wrong kind, for example after an entry is inserted out of
        // order.
        EXPECT_EQ(facts.kind, kind);
        const bool never = code == 4 || code == 14;
        EXPECT_EQ(facts.signedForm == documents::SignedForm::None, never);
        EXPECT_EQ(facts.envelopeRoot.empty(), never);
        // Both sides are compared as booleans, so this works in two directions: a kind that keeps
        // its root must name a fragment, and a kind that does not must leave it empty. The next
        // two checks do the same for the refusal text and the fragment id.
        EXPECT_EQ(documents::keepsOwnRoot(kind), !facts.signedFragment.empty());
        EXPECT_EQ(documents::keepsOwnRoot(kind), !facts.missingFragment.empty());
        EXPECT_EQ(documents::keepsOwnRoot(kind),
                  facts.fragmentId != documents::FragmentId::NotUsed);
        // The mandatory element and its message come as a pair: an element without a message would
        // leave nothing to tell the user, and a message without an element would have no use.
        EXPECT_EQ(facts.mandatoryElement.empty(), facts.mandatoryMessage.empty());
        // This holds one way only: number comments require an envelope, but an enveloped kind need
        // not carry them.
        if (facts.carriesNumberComments) {
            EXPECT_EQ(facts.signedForm, documents::SignedForm::Envelope);
        }
    }
    // An out-of-range code still leads to a usable facts entry, the one for NotRecognised.
    EXPECT_EQ(documents::kindFacts(documents::kindFromCode(99)).kind,
              documents::DocumentKind::NotRecognised);
}

TEST(KindNames, CommandLineWords) {
    // These words are a separate vocabulary from documentKindName. PD and PD1 tell apart codes 11
    // and 12, which share one name, and DT_DOC is a second word for DT. STAT, RV and EPI are names
    // of kinds but not accepted words, so they give 14. Matching is case-sensitive: dt gives 14
    // where DT gives 0.
    const std::pair<const char*, int> words[] = {
        {"CD", 1},    {"DTT", 6},  {"DT", 0},   {"DT_DOC", 0}, {"GC", 8},   {"KDT", 5},
        {"DTC1", 2},  {"DTC2", 3}, {"DVDT", 9}, {"PD", 11},    {"PD1", 12}, {"dt", 14},
        {"STAT", 14}, {"", 14},    {"RV", 14},  {"EPI", 14}};
    for (const auto& [word, code] : words) {
        EXPECT_EQ(documents::kindCode(documents::kindFromCommandLineName(word)), code) << word;
    }
}

// Key fields that depend on where an element or comment sits.
class KeyFields : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so tests can reuse file names such as
    // pi.xml without meeting each other's files.
    TemporaryFolder folder;
};

TEST_F(KeyFields, OutgoingNumberCommentMustBeTopLevel) {
    // The root holds both a comment and an InternalDocId of 41, so the number returned shows which
    // source was used. The casdo prefix is declared on the element itself because this text does
    // not go through customsXml.
    const std::string root =
        "<DocumentsArchiveRequest><!--OUTNUMBER: inside--><casdo:InternalDocId "
        "xmlns:casdo=\"u\">41</casdo:InternalDocId>"
        "</DocumentsArchiveRequest>";
    // An unrelated comment stands first, so a reader that looked only at the first top-level
    // comment would miss the number and return 41.
    auto second = folder.write(
        "second.xml", "<?xml version=\"1.0\"?>\n<!--DTGUID: 1-->\n<!-- OUTNUMBER: 42 -->\n" + root);
    // The text after the colon is taken as written, leading blank included, unlike element text,
    // which is trimmed.
    EXPECT_EQ(documents::readOutgoingNumber(second).number, " 42")
        << "the second top-level comment counts";
    auto insideOnly = folder.write("inside.xml", "<?xml version=\"1.0\"?>\n" + root);
    EXPECT_EQ(documents::readOutgoingNumber(insideOnly).number, "41")
        << "a comment inside the root does not";
    // A comment after the root element is top-level too and counts just the same.
    auto after =
        folder.write("after.xml", "<?xml version=\"1.0\"?>\n" + root + "\n<!--OUTNUMBER: ЭПД_7-->");
    EXPECT_EQ(documents::readOutgoingNumber(after).number, " ЭПД_7");
    // A comment with the keyword but no colon or number still takes precedence: the result is
    // empty, not the 41 from the element.
    auto shortComment = folder.write("short.xml", "<!--OUTNUMBER-->" + root);
    EXPECT_EQ(documents::readOutgoingNumber(shortComment).number, "");
}

TEST_F(KeyFields, OutgoingNumberCommentIgnoredForOtherKinds) {
    std::string xml = customsXml(
        "<casdo:DeclarationKindCode>ИМ</casdo:DeclarationKindCode>"
        "<casdo:InternalDocId> 12 </casdo:InternalDocId>");
    // customsXml ends the XML declaration with the first line break, so the comment lands between
    // the declaration and the root, a place where it would count for an archive request. For a
    // goods declaration the element's 12 is used, trimmed.
    xml.insert(xml.find('\n') + 1, "<!--OUTNUMBER: 9-->\n");
    auto file = folder.write("gd.xml", xml);
    EXPECT_EQ(documents::readOutgoingNumber(file).number, "12");
}

TEST_F(KeyFields, CustomsOfficeOfPreliminaryInformationComesFromTheEntryCheckpoint) {
    // Codes 1 and 2 stand before and after the entry checkpoint as decoys; taking the first or the
    // last office code in the document would give one of them instead of 06611.
    auto file = folder.write(
        "pi.xml",
        customsXml(
            "<atpi:AutoPreliminaryInformation><csdo:CustomsOfficeCode>1</csdo:CustomsOfficeCode>"
            "<cacdo:PIATEntryCheckPointDetails><csdo:CustomsOfficeCode> 06611 "
            "</csdo:CustomsOfficeCode>"
            "</cacdo:PIATEntryCheckPointDetails><csdo:CustomsOfficeCode>2</csdo:CustomsOfficeCode>"
            "</atpi:AutoPreliminaryInformation>",
            "x"));
    documents::CustomsOfficeCode office = documents::readCustomsOfficeCode(file);
    EXPECT_EQ(office.code, "06611");
    EXPECT_EQ(office.kind, documents::DocumentKind::PreliminaryInformation);
    // Without an entry checkpoint the result is empty; the reader does not fall back to the office
    // code 1 that is present.
    auto withoutEntry = folder.write(
        "pi2.xml",
        customsXml(
            "<atpi:AutoPreliminaryInformation><csdo:CustomsOfficeCode>1</csdo:CustomsOfficeCode>"
            "</atpi:AutoPreliminaryInformation>",
            "x"));
    EXPECT_EQ(documents::readCustomsOfficeCode(withoutEntry).code, "");
}

TEST_F(KeyFields, UsageCodesAreDirectChildrenJoinedWithCommas) {
    // Code 99 is nested one level deeper and must be left out. The other three keep their document
    // order, and the blanks around 15 are removed before joining.
    auto file = folder.write(
        "pi.xml",
        customsXml(
            "<atpi:AutoPreliminaryInformation>"
            "<casdo:PreliminaryInformationUsageCode>04</casdo:PreliminaryInformationUsageCode>"
            "<a><casdo:PreliminaryInformationUsageCode>99</casdo:PreliminaryInformationUsageCode></"
            "a>"
            "<casdo:PreliminaryInformationUsageCode> 15 </casdo:PreliminaryInformationUsageCode>"
            "<casdo:PreliminaryInformationUsageCode>16</casdo:PreliminaryInformationUsageCode>"
            "</atpi:AutoPreliminaryInformation>",
            "x"));
    EXPECT_EQ(documents::readPreliminaryUsageCodes(file), "04,15,16");
}

// One body for the neutral root x, and whether the document built from it counts as signed.
struct SignedCase {
    const char* name;
    std::string body;
    bool signedAlready;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one KeyFields already has.
class AlreadySigned : public KeyFields, public ::testing::WithParamInterface<SignedCase> {};

TEST_P(AlreadySigned, LooksForTheSignatureOrTheEnvelope) {
    auto file = folder.write("a.xml", customsXml(GetParam().body, "x"));
    EXPECT_EQ(documents::isAlreadySigned(file), GetParam().signedAlready);
}

// Signature is matched by its name as written: without a prefix it counts at any depth, while
// ds:Signature in the same namespace does not. A PI element counts as an envelope only when the
// document is preliminary information; next to an R.055 code it means nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlreadySigned,
    ::testing::Values(
        SignedCase{"SignatureAnywhere",
                   "<a><b><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></b></a>", true},
        SignedCase{"PrefixedSignatureDoesNotCount",
                   "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/>", false},
        SignedCase{"EnvelopeOfPreliminaryInformation",
                   "<PI><atpi:AutoPreliminaryInformation/></PI>", true},
        SignedCase{"PiElementInOtherKind", "<PI/><csdo:EDocCode>R.055</csdo:EDocCode>", false},
        SignedCase{"Unsigned", "<csdo:EDocCode>R.055</csdo:EDocCode>", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kordon
