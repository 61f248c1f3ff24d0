/*
 * Checks that XML is brought to one canonical byte form whichever way it is reached: from a file,
 * from a tree already parsed, by streaming without a tree, or through an outside program. The
 * fixtures write inputs into a temporary folder, run one of these ways and hand back the bytes,
 * which the tests compare with literals or with each other. File output ends in CR LF while the
 * form taken from a tree does not, so the comparisons add it. The last tests cover failures: what
 * is thrown or shown, and what is left on disk.
 */
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "signature/Canonicalizer.h"
#include "signature/ExternalCanonicalizer.h"
#include "signature/XmlWriting.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::readFileBytes;
using testing::ScriptedPrompts;
using testing::TemporaryFolder;
using testing::testDataDir;

// The outside program under test; its path is a macro that has to be defined when this test is
// compiled.
const std::filesystem::path kCanonXml = KORDON_CANONXML;

// One input and the exact bytes expected for it. The tests append CR LF themselves, so `canonical`
// must not carry it.
struct RuleCase {
    const char* name;
    std::string input;
    std::string canonical;  // without the final CR LF
};

// Canonicalizes `input` with the built-in canonicalizer and, when `external`
// is given, with the outside program too; returns the built-in bytes.
class Canonicalization : public ::testing::Test {
protected:
    // Goes through real files, since the file mode takes paths. A fault in the input leaves as an
    // exception, so a test that calls this with broken XML fails.
    std::string builtIn(const std::string& input) {
        auto in = folder.write("in.xml", input);
        signature::canonicalizeXmlFile(in, folder.file("out.xml"));
        return folder.read("out.xml");
    }

    // Uses file names other than those of builtIn, so neither result can be mistaken for the
    // other's when a test runs both on one input.
    std::string external(const std::string& input) {
        auto in = folder.write("in-ext.xml", input);
        ScriptedPrompts prompts;
        // On failure the text the program's run showed to the user is added to the report; with no
        // prompt recorded there is no last message to ask for.
        EXPECT_TRUE(
            signature::runExternalCanonicalizer(kCanonXml, in, folder.file("out-ext.xml"), prompts))
            << (prompts.records().empty() ? "" : prompts.lastMessage().text);
        return folder.read("out-ext.xml");
    }

    // The signer canonicalizes the tree it has read instead of the file it
    // wrote from that tree: both must give the same bytes.
    void expectTreeAsItsFile(const std::string& input) {
        // Parsed from memory, so "in.xml" is only the name handed to the parser and no such file
        // is read.
        documents::CustomsDocument document =
            documents::parseCustomsDocument(input, "in.xml", false);
        // The comparison is with the serialized tree and not with `input`: the question is whether
        // writing the tree out and reading it back changes its canonical form.
        const std::string written = signature::serializeXmlElement(document.root());
        EXPECT_EQ(signature::canonicalElement(document.root()) + "\r\n", builtIn(written))
            << written;
    }

    // Shared by the helpers of one test. Each test gets its own fixture object and so its own
    // folder member.
    TemporaryFolder folder;
};

// Takes the helpers from the fixture and the case from the parameter interface; both bases are
// needed for TEST_P to reach them.
class CanonicalRules : public Canonicalization, public ::testing::WithParamInterface<RuleCase> {};

// Only the built-in canonicalizer is held to these literals; the outside program is not run here.
// Some results come from the reading as much as from the writing: "  value \t" inside an element
// is cut to "value", and CR LF or a lone CR in CDATA becomes LF.
TEST_P(CanonicalRules, BuiltInWritesTheCanonicalForm) {
    EXPECT_EQ(builtIn(GetParam().input), GetParam().canonical + "\r\n");
    expectTreeAsItsFile(GetParam().input);
}

// Put before some inputs to show that the declaration does not reach the output.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Rules where the built-in canonicalizer and Canonical XML 1.0 agree on what
// the signer writes.
INSTANTIATE_TEST_SUITE_P(
    Rules, CanonicalRules,
    ::testing::Values(
        RuleCase{"EmptyElementTag", kDecl + "<r><a/><b x=\"1\"/></r>",
                 "<r><a></a><b x=\"1\"></b></r>"},
        RuleCase{"OnlyChildWasAComment", "<r><a><!-- gone --></a><!--x--></r>", "<r><a></a></r>"},
        RuleCase{"NamespaceDeclarationsFirst",
                 "<r b=\"1\" xmlns:p=\"urn:p\" a=\"2\" xmlns=\"urn:d\"></r>",
                 "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"2\" b=\"1\"></r>"},
        RuleCase{"PrefixedDeclarationsByPrefix",
                 "<r xmlns:z=\"urn:a\" xmlns:a=\"urn:z\" xmlns:m=\"urn:m\"/>",
                 "<r xmlns:a=\"urn:z\" xmlns:m=\"urn:m\" xmlns:z=\"urn:a\"></r>"},
        RuleCase{"ByteOrderOfNames",
                 "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                 "xsi:schemaLocation=\"s\" Id=\"2\" "
                 "ID=\"1\"/>",
                 "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ID=\"1\" Id=\"2\" "
                 "xsi:schemaLocation=\"s\"></r>"},
        RuleCase{"XmlnsInsideANameIsOrdinary", "<r dataxmlns=\"1\" a=\"2\"/>",
                 "<r a=\"2\" dataxmlns=\"1\"></r>"},
        RuleCase{"EscapesInText", "<r>a &lt; b &amp;&amp; \"c\" 'd' &gt; e</r>",
                 "<r>a &lt; b &amp;&amp; \"c\" 'd' &gt; e</r>"},
        RuleCase{"EscapesInAttributes", "<r a=\"x &lt; y &amp; &quot;z&quot; 'w'\"/>",
                 "<r a=\"x &lt; y &amp; &quot;z&quot; 'w'\"></r>"},
        RuleCase{"CdataBecomesText", "<r><![CDATA[a < b & c > d]]></r>",
                 "<r>a &lt; b &amp; c &gt; d</r>"},
        RuleCase{"CdataLineBreaks", "<r><![CDATA[one\r\ntwo\rthree]]></r>",
                 "<r>one\ntwo\nthree</r>"},
        RuleCase{"TextTrimmed", "<r><a>  value \t</a>\n  <b>\r\n</b>\n</r>",
                 "<r><a>value</a><b></b></r>"},
        RuleCase{"TextLineBreaks", "<r>line one\r\nline two\rline three</r>",
                 "<r>line one\nline two\nline three</r>"},
        RuleCase{"NestedElementWithTheRootsName", "<r><r>inner</r><a>after</a></r>",
                 "<r><r>inner</r><a>after</a></r>"},
        RuleCase{"NoDeclarationNoBomNoOuterNodes", "\xEF\xBB\xBF" + kDecl + "\r\n<r>x</r>\r\n",
                 "<r>x</r>"},
        RuleCase{"ProcessingInstructions", "<r><?pi data here?><?bare?></r>",
                 "<r><?pi data here?><?bare?></r>"},
        RuleCase{"CyrillicUnchanged", "<r a=\"Брест\">ООО \"ТЕХНОСНАБ-ЗАПАД\"</r>",
                 "<r a=\"Брест\">ООО \"ТЕХНОСНАБ-ЗАПАД\"</r>"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Inputs the signer can write on which the two canonical forms differed: the
// built-in canonicalizer now follows Canonical XML 1.0, and the outside one
// must agree byte for byte.
class MendedRules : public Canonicalization, public ::testing::WithParamInterface<RuleCase> {};

// Both programs are compared with the literal and not just with each other, so a mistake they
// share would still be found.
TEST_P(MendedRules, BuiltInFollowsCanonicalXml) {
    const std::string expected = GetParam().canonical + "\r\n";
    EXPECT_EQ(builtIn(GetParam().input), expected);
    EXPECT_EQ(external(GetParam().input), expected);
    expectTreeAsItsFile(GetParam().input);
}

// Attributes sort by namespace URI and not by prefix: with b bound to urn:a and a to urn:b, b:y
// comes before a:x, and z without a namespace comes before both. The declarations themselves sort
// by prefix, so xmlns:a precedes xmlns:b. In attribute values a line break given as a reference
// survives, &#10; as &#xA;, whereas a literal CR LF becomes one space.
INSTANTIATE_TEST_SUITE_P(
    Mended, MendedRules,
    ::testing::Values(
        RuleCase{"PrefixedAttributesByNamespaceUri",
                 "<r xmlns:b=\"urn:a\" xmlns:a=\"urn:b\" a:x=\"1\" z=\"3\" b:y=\"2\"/>",
                 "<r xmlns:a=\"urn:b\" xmlns:b=\"urn:a\" z=\"3\" b:y=\"2\" a:x=\"1\"></r>"},
        RuleCase{
            "DeclarationTheParentMadeIsLeftOut",
            "<r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><b "
            "xmlns:p=\"urn:other\"/></p:a></r>",
            "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:a><b xmlns:p=\"urn:other\"></b></p:a></r>"},
        RuleCase{"EmptyDefaultDeclaration",
                 "<r xmlns=\"\"><a xmlns=\"urn:d\"><b xmlns=\"\"/></a></r>",
                 "<r><a xmlns=\"urn:d\"><b xmlns=\"\"></b></a></r>"},
        RuleCase{"LineBreaksInAttributeValues",
                 "<r a=\"one&#10;two&#13;three&#9;four\" b=\"lit\r\neral\"/>",
                 "<r a=\"one&#xA;two&#xD;three&#x9;four\" b=\"lit eral\"></r>"},
        RuleCase{"CarriageReturnReferenceInText", "<r>one&#13;\ntwo</r>", "<r>one&#xD;\ntwo</r>"},
        RuleCase{"GreaterThanInAttributeValue", "<r a=\"x &gt; y\"/>", "<r a=\"x > y\"></r>"},
        RuleCase{"XmlnsPrefixedOrdinaryAttributeOrder",
                 "<r xmlnsb=\"1\" a=\"2\" xmlns:c=\"urn:c\"/>",
                 "<r xmlns:c=\"urn:c\" a=\"2\" xmlnsb=\"1\"></r>"},
        RuleCase{"XmlLangAmongPrefixed",
                 "<r xmlns:z=\"http://a.example/\" z:k=\"1\" xml:lang=\"ru\" b=\"2\"/>",
                 "<r xmlns:z=\"http://a.example/\" b=\"2\" z:k=\"1\" xml:lang=\"ru\"></r>"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The file a signer writes for a fragment: the element copied into a document
// of its own with its namespace declarations, written without indentation
// from a parse by the load rule.
std::string signerForm(const std::filesystem::path& sample) {
    documents::CustomsDocument document = documents::loadCustomsDocument(sample);
    // The new document owns the tree set as its root and frees it when this pointer goes.
    documents::XmlDocPtr fragment(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    // The root is copied, not moved, so `document` keeps its own tree. The last argument, 1, asks
    // for a recursive copy with attributes, namespaces and children.
    xmlDocSetRootElement(fragment.get(), xmlDocCopyNode(document.root(), fragment.get(), 1));
    xmlChar* bytes = nullptr;
    int size = 0;
    // libxml2 allocates the buffer and reports its length; the caller has to release it.
    xmlDocDumpMemoryEnc(fragment.get(), &bytes, &size, "UTF-8");
    // The text must be copied out before xmlFree, after which `bytes` is no longer valid.
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

// No literals are kept for the samples: the outside program is the measure for the built-in one.
TEST_F(Canonicalization, EquivalentOnEveryCustomsSample) {
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testDataDir() / "documents")) {
        if (entry.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        // The two canonicalizers get the form a signer writes, while the tree check further down
        // starts from the bytes of the sample as stored.
        const std::string input = signerForm(entry.path());
        const std::string ours = builtIn(input);
        EXPECT_EQ(ours, external(input));
        EXPECT_TRUE(ours.ends_with(">\r\n"));
        // In canonical text and attribute values "<" is escaped, so either of these strings would
        // mean that markup was left in the output.
        EXPECT_EQ(ours.find("<!--"), std::string::npos);
        EXPECT_EQ(ours.find("<![CDATA["), std::string::npos);
        expectTreeAsItsFile(readFileBytes(entry.path()));
        ++compared;
    }
    // Without a lower bound an empty or misplaced sample folder would let the test pass with
    // nothing compared.
    EXPECT_GE(compared, 19);
}

TEST_F(Canonicalization, EquivalentOnAHandWrittenFragment) {
    // A declarant fragment with everything at once: Cyrillic text, escapes in
    // text and attributes, declarations in mixed order and nested, CDATA, a
    // processing instruction, comments and empty elements.
    const std::string input =
        kDecl +
        "<gd:GoodsDeclaration xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:csdo=\"urn:EEC:M:SimpleDataObjects:v0.4.14\" "
        "xmlns:gd=\"urn:EEC:R:055:GoodsDeclaration:v1.0.0\" "
        "xmlns:casdo=\"urn:EEC:M:CA:SimpleDataObjects:v1.8.1\" ID=\"DT_1\" "
        "xsi:schemaLocation=\"urn:x x.xsd\" "
        "Id=\"2\"><csdo:EDocCode>R.055</csdo:EDocCode><!--comment--><casdo:DeclarationKindCode>ИМ"
        "</casdo:DeclarationKindCode><csdo:SubjectBriefName>ООО \"ТЕХНОСНАБ-ЗАПАД\" &amp; "
        "К&lt;о&gt;"
        "</csdo:SubjectBriefName><csdo:UnifiedCountryCode codeListId=\"2021\" note=\"a&amp;b "
        "&lt;c&gt; "
        "&quot;d&quot; 'e'\">BY</csdo:UnifiedCountryCode><casdo:Note><![CDATA[Примечание: <b> & "
        "\"x\"]]>"
        "</casdo:Note><casdo:Empty/><?app-data v=1?><csdo:Nested "
        "xmlns:csdo=\"urn:EEC:M:SimpleDataObjects:v0.4.14\">"
        "<csdo:Deep>Ёлка</csdo:Deep></csdo:Nested></gd:GoodsDeclaration>";
    // The expected bytes are not spelled out; the two programs have to agree. The inner xmlns:csdo
    // repeats the binding of the root, so it exercises the rule that a declaration already in
    // force is left out.
    EXPECT_EQ(builtIn(input), external(input));
    expectTreeAsItsFile(input);
}

// The file mode's road without a tree gives, for what it takes, the bytes of
// the tree the load rule reads; what it leaves to the tree's road it leaves
// untouched. Its inputs: every sample document, every rule above, and a
// document of megabytes made of the awkward cases, past the blocks in which
// the file is read and its bytes are handed on.
class StreamedCanonicalization : public Canonicalization {
protected:
    // The streamed bytes, or nullopt when the road gave the file up.
    std::optional<std::string> streamed(const std::string& input) {
        // Separate names keep this road's files apart from those of builtIn.
        const auto in = folder.write("streamed-in.xml", input);
        // The output exists beforehand with a known word, so a road that gives up after it has
        // begun to write is caught by the check below.
        const auto out = folder.write("streamed-out.xml", "untouched");
        // False means that the road declined the file, which is an ordinary answer here and not an
        // error.
        if (!signature::detail::canonicalizeXmlFileStreaming(in, out)) {
            EXPECT_EQ(folder.read("streamed-out.xml"), "untouched");
            return std::nullopt;
        }
        return folder.read("streamed-out.xml");
    }
    // The reference for the streamed bytes: the canonical form of the parsed tree with the CR LF
    // that a file carries.
    static std::string treeBytes(const std::string& input) {
        documents::CustomsDocument document =
            documents::parseCustomsDocument(input, "in.xml", false);
        return signature::canonicalElement(document.root()) + "\r\n";
    }
};

// Each input has to be accepted as well as give the right bytes. The awkward parts are tried alone
// first and then repeated in one large document, so a fault that needs no size shows up on a small
// input.
TEST_F(StreamedCanonicalization, GivesTheTreesBytes) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(testDataDir() / "documents")) {
        if (entry.path().extension() == ".xml")
            inputs.emplace_back(entry.path().filename().string(), readFileBytes(entry.path()));
    }
    // The value written as &#38;#60; is the five characters &#60; and must not be expanded a
    // second time into "<". The prefixes q and p:Undeclared have no declaration, and still the
    // road has to take the document. Text, two CDATA sections, an instruction and a comment stand
    // side by side, so trimming has to treat runs of text as the tree does.
    const std::string awkward =
        "<ex:Note xmlns:ex=\"urn:example:note\" ex:who=\"Петров &amp; &quot;К&quot;&#9;&lt;x&gt;\" "
        "xml:lang=\"ru\" a=\"&#38;#60;\" q:u=\"undeclared\">  текст &#13; дальше <![CDATA[ <raw> & "
        "]]>"
        "<![CDATA[second]]> tail <?pi data?><!-- c --> after comment <Empty/>"
        "<ex:Inner xmlns=\"urn:example:default\" b=\"2\" a=\"1\">x</ex:Inner>"
        "<p:Undeclared>u</p:Undeclared><Blank xmlns=\"\">   </Blank>"
        "<r xmlns:p=\"urn:p\"><p:a xmlns:p=\"urn:p\"/><p:b xmlns:p=\"urn:q\"/></r></ex:Note>\n  ";
    // CDATA in lines ending in CR LF, handed on by the parser in parts that
    // can end between CR and LF, and two sections where one ends in CR and
    // the next begins with LF.
    std::string lines = "<Lines><![CDATA[";
    // The lines hold 0 to 12 letters in turn, so the CR LF pairs fall at changing distances and
    // some can meet the edge of a part.
    for (int i = 0; i < 400; ++i)
        lines += std::string(static_cast<std::size_t>(i % 13), 'z') + "\r\n";
    // The CR that closes the first section and the LF that opens the next belong to different
    // sections, so this meeting differs from a CR LF inside one section.
    lines += "]]><![CDATA[end\r]]><![CDATA[\nnext\r]]></Lines>";
    inputs.emplace_back("lines", "<Root>" + lines + "</Root>");
    // A section longer than a read of the file, handed on in parts of 300
    // bytes: the first ends with the CR of a CR LF.
    std::string longSection = "<Root><![CDATA[";
    // A line is 299 letters and CR LF: byte 300 is the CR, and its LF opens the next part. The
    // 2000 lines make 602000 bytes in a single section.
    for (int i = 0; i < 2000; ++i)
        longSection += std::string(299, 'x') + "\r\n";
    inputs.emplace_back("long section", longSection + "]]></Root>");
    std::string large = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root xmlns:ex=\"urn:x\">\n";
    // The size is tested before each addition, so the document ends up with at least 3145728 bytes
    // and with whole copies only.
    while (large.size() < 3 * 1024 * 1024)
        large += awkward + lines;
    large += "</Root>\n";
    inputs.emplace_back("awkward", "<Root>" + awkward + "</Root>");
    inputs.emplace_back("large", large);
    // Short rules serve as their own names in the failure trace.
    for (const char* rule : {"<r><a/><b x=\"1\"/></r>", "<r>a &lt; b &amp;&amp; \"c\" &gt; e</r>",
                             "<r a=\"x &lt; y &amp; &quot;z&quot; 'w'\"/>",
                             "<r><a>  value \t</a>\n  <b>\r\n</b>\n</r>",
                             "<r>line one\r\nline two\rline three</r>", "<r>one&#13;\ntwo</r>",
                             "<r a=\"one&#10;two&#13;three&#9;\"/>", "<?xml version=\"1.0\"?><r/>"})
        inputs.emplace_back(rule, rule);
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        const std::optional<std::string> bytes = streamed(input);
        // Giving up would be legal for the road but is a failure for these inputs; the test must
        // also stop here because the next line dereferences the value.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, treeBytes(input));
    }
}

// Some of these faults show only after a good beginning: in <r/><s/> the first root is complete
// before the second one appears. The road must therefore be able to withdraw after it has read a
// part that looked acceptable.
TEST_F(StreamedCanonicalization, LeavesToTheTreesRoadWhatItDoesNotTake) {
    for (const std::string& input : {
             std::string("\xEF\xBB\xBF<r>x</r>"),                        // a byte-order mark
             std::string("<r><a></r>"),                                  // not well-formed
             std::string("<r/><s/>"),                                    // two roots
             std::string("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"),  // an entity
             std::string("text without an element"),
         }) {
        SCOPED_TRACE(input);
        // The helper also checks that the earlier output was left alone.
        EXPECT_FALSE(streamed(input).has_value());
    }
}

TEST_F(Canonicalization, OutputIsReplacedWholeAndOnlyOnSuccess) {
    auto in = folder.write("in.xml", "<r/>");
    // The old content is longer than the new, so writing over it without cutting the file would
    // leave a tail behind.
    auto out = folder.write("out.xml", "old content that is much longer than the new one");
    signature::canonicalizeXmlFile(in, out);
    EXPECT_EQ(readFileBytes(out), "<r></r>\r\n");
    auto broken = folder.write("broken.xml", "<r><a></r>");
    // A fault in the input is a DocumentError, and the result of the run before must still be
    // there whole.
    EXPECT_THROW(signature::canonicalizeXmlFile(broken, out), documents::DocumentError);
    EXPECT_EQ(readFileBytes(out), "<r></r>\r\n");
    // The input is good this time and only the destination is at fault, so the error has another
    // type than for a broken document.
    EXPECT_THROW(signature::canonicalizeXmlFile(in, folder.file("no/such/folder/out.xml")),
                 signature::CanonicalizationError);
    EXPECT_FALSE(std::filesystem::exists(folder.file("no/such/folder/out.xml.part")));
}

TEST_F(Canonicalization, TextWithoutElementIsNotASignedMessageHere) {
    int calls = 0;
    // The opener is set for the whole program, not for this test alone. It returns sound XML, so
    // if the text were passed to it the canonicalization could succeed and the expected exception
    // would be missing.
    documents::setSignedMessageOpener([&](const std::string&) {
        ++calls;
        return std::string("<r/>");
    });
    auto in = folder.write("in.xml", "MIAGCSqGSIb3DQEHAqCAMIACAQEx");
    EXPECT_THROW(signature::canonicalizeXmlFile(in, folder.file("out.xml")),
                 documents::DocumentError);
    EXPECT_EQ(calls, 0);
    // Has to be reached on every way out: the opener refers to the local `calls`, which is gone
    // once the test returns. That is why the checks above are EXPECT and not ASSERT.
    documents::setSignedMessageOpener(nullptr);
}

TEST_F(Canonicalization, EntityReferencesAreRefused) {
    // A document that declares entities is refused already when it is read.
    auto in = folder.write("in.xml", "<!DOCTYPE r [<!ENTITY e \"text\">]><r>&e;</r>");
    EXPECT_THROW(signature::canonicalizeXmlFile(in, folder.file("out.xml")),
                 documents::DocumentError);
    // The refusal must come before an output file appears, not leave an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.xml")));
}

class ExternalRun : public Canonicalization {};

TEST_F(ExternalRun, MissingProgram) {
    ScriptedPrompts prompts;
    // Only a path is formed here; nothing is written to it, so the program does not exist.
    auto program = folder.file("CanonXmlWF2");
    EXPECT_FALSE(signature::runExternalCanonicalizer(program, folder.write("in.xml", "<r/>"),
                                                     folder.file("out.xml"), prompts));
    // Exactly one prompt is required, and the test ends otherwise because lastMessage needs a
    // record.
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.lastMessage().text, "Отсутствует программа" + program.string());
    EXPECT_EQ(prompts.lastMessage().icon, PromptIcon::Error);
}

TEST_F(ExternalRun, ProgramThatCannotStart) {
    ScriptedPrompts prompts;
    auto program = folder.write("CanonXmlWF2", "not a program");
    // The file exists but lacks the execute permission, so this reaches the failure to start and
    // not the message about a missing program.
    std::filesystem::permissions(
        program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto in = folder.write("in.xml", "<r/>");
    EXPECT_FALSE(signature::runExternalCanonicalizer(program, in, folder.file("out.xml"), prompts));
    ASSERT_EQ(prompts.records().size(), 1u);
    // The message quotes the whole command: program, input and output, separated by spaces.
    EXPECT_EQ(prompts.lastMessage().text, "Программа " + program.string() + " " + in.string() +
                                              " " + folder.file("out.xml").string() +
                                              " не найдена");
}

TEST_F(ExternalRun, FailedRunLeavesNoOutputBehind) {
    ScriptedPrompts prompts;
    auto in = folder.write("in.xml", "<r><a></r>");
    // Stands for the result of an earlier run. It is well formed, so a caller who found it after
    // the failure could take it for the new one.
    auto out = folder.write("out.xml", "<r></r>\r\n");
    EXPECT_FALSE(signature::runExternalCanonicalizer(kCanonXml, in, out, prompts));
    EXPECT_FALSE(std::filesystem::exists(out)) << "old output must not be digested";
    ASSERT_EQ(prompts.records().size(), 1u);
    // The message has to carry the exit code of the program and, as checked next, the place of the
    // fault in the input.
    EXPECT_NE(prompts.lastMessage().text.find("завершилась с ошибкой (код 2)"), std::string::npos)
        << prompts.lastMessage().text;
    EXPECT_NE(prompts.lastMessage().text.find("line 1"), std::string::npos)
        << prompts.lastMessage().text;
}

// A password or a token given to this program through its environment is
// not passed on to the canonicalizer; the rest of the environment is.
TEST_F(ExternalRun, SecretsOfTheEnvironmentStayWithTheProgram) {
    ScriptedPrompts prompts;
    auto program = folder.write("CanonXmlWF2", "#!/bin/sh\nenv > \"$2\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("KORDON_PIN", "container-password", 1);
    ::setenv("KORDON_TOKEN", "gateway-token", 1);
    ::setenv("KORDON_CHILD_SEES", "yes", 1);
    // The result is kept and asserted only after the variables are unset, since a failing ASSERT
    // would return and leave them set for later tests.
    const bool ran = signature::runExternalCanonicalizer(program, folder.write("in.xml", "<r/>"),
                                                         folder.file("out.xml"), prompts);
    ::unsetenv("KORDON_PIN");
    ::unsetenv("KORDON_TOKEN");
    ::unsetenv("KORDON_CHILD_SEES");
    ASSERT_TRUE(ran) << prompts.lastMessage().text;
    const std::string seen = folder.read("out.xml");
    // The values are searched for, not the names, so a secret passed on under another name would
    // be found too.
    EXPECT_EQ(seen.find("container-password"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("gateway-token"), std::string::npos) << seen;
    // Shows that the environment was filtered and not simply emptied, which would satisfy the two
    // checks above as well.
    EXPECT_NE(seen.find("KORDON_CHILD_SEES=yes"), std::string::npos) << seen;
}

// The name of the running program is replaced within the same folder: /opt/kordon/Kordon leads to
// /opt/kordon/CanonXmlWF2.
TEST(ExternalCanonicalizerPath, BesideTheProgram) {
    EXPECT_EQ(signature::externalCanonicalizerPath(InstallDir("/opt/kordon/Kordon")),
              std::filesystem::path("/opt/kordon/CanonXmlWF2"));
}

}  // namespace
}  // namespace kordon
