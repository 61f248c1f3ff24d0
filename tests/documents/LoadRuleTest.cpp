/*
 * Checks how customs documents in XML are loaded and how elements are then looked up in them.
 * Loading tests typically write a small input into a temporary folder, pass its path to the loader
 * and inspect the resulting libxml2 tree or the DocumentError; search tests parse strings or
 * sample files instead. Text holding no element takes another path: it goes to an opener function
 * registered for the whole process, and the XML that function returns is loaded in its place. A
 * test of that path must therefore register its opener before loading, and the fixture removes it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TextCodec.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::TemporaryFolder;

// Every test leaves the process without a signed-message opener.
class LoadRule : public ::testing::Test {
protected:
    // Tests register lambdas that capture their local variables by reference. Left in place, such
    // a lambda could be called after those variables are gone. TearDown runs after a failed
    // assertion too.
    void TearDown() override { documents::setSignedMessageOpener(nullptr); }
    TemporaryFolder folder;
};

std::string rootText(const documents::CustomsDocument& document) {
    return documents::elementText(document.root());
}

TEST_F(LoadRule, AFileLargerThanAnyDocumentIsRefused) {
    // A sparse file one byte past the limit, and a device that never ends.
    const std::filesystem::path sparse = folder.write("huge.xml", "<a/>");
    // Growing the file pads it with zeros. One octet over the limit is the smallest size that must
    // be refused.
    std::filesystem::resize_file(sparse, documents::kMaxDocumentFileSize + 1);
    // The device reports no useful size, so its refusal has to come from counting what is read.
    for (const std::filesystem::path& file : {sparse, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(file.string());
        try {
            documents::readDocumentFile(file);
            ADD_FAILURE() << "read whole";
        } catch (const documents::DocumentError& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      "Файл " + file.string() + " больше 256 МБ: такой документ не читается");
        }
    }
    // Up to the limit a file is read as it is.
    std::filesystem::resize_file(sparse, documents::kMaxDocumentFileSize);
    // The limit itself is still allowed. The padded file is not valid XML, so readDocumentFile
    // must return the octets without parsing them.
    EXPECT_EQ(documents::readDocumentFile(sparse).size(), documents::kMaxDocumentFileSize);
}

TEST_F(LoadRule, TrimsTextNodesAndDropsBlankOnes) {
    auto file =
        folder.write("a.xml", "<r>\n\t<a> \t R.048\r\n </a>\n  <b>\n\n</b><c>x<!--c--> y </c></r>");
    documents::CustomsDocument document = documents::loadCustomsDocument(file);
    xmlNode* root = document.root();
    int children = 0;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        EXPECT_EQ(child->type, XML_ELEMENT_NODE) << "blank text between elements must go";
        ++children;
    }
    // Without the rule there would be five: two blank text nodes, before a and between a and b,
    // would join the three elements.
    EXPECT_EQ(children, 3);
    EXPECT_EQ(document.text("a"), "R.048");
    EXPECT_EQ(document.find("b")->children, nullptr) << "a blank-only text node is dropped";
    xmlNode* c = document.find("c");
    ASSERT_NE(c->children, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(c->children->content), "x");
    // The comment splits the text of c into two nodes, and each is trimmed by itself: "x", the
    // comment, then " y " as "y". The two steps along next pass over the comment.
    EXPECT_STREQ(reinterpret_cast<const char*>(c->children->next->next->content), "y");
}

// The loaded tree in brief: elements as name(...), text as "...", CDATA as
// [...], comments as <!...>, instructions as <?...>.
std::string treeOf(const xmlNode* node) {
    std::string out;
    for (; node != nullptr; node = node->next) {
        // Null for an element, so it is turned into a string only in the cases where the node
        // carries text.
        const char* content = reinterpret_cast<const char*>(node->content);
        switch (node->type) {
            case XML_ELEMENT_NODE:
                out += reinterpret_cast<const char*>(node->name);
                out += "(" + treeOf(node->children) + ")";
                break;
            case XML_TEXT_NODE:
                out += "\"" + std::string(content) + "\"";
                break;
            case XML_CDATA_SECTION_NODE:
                out += "[" + std::string(content) + "]";
                break;
            case XML_COMMENT_NODE:
                out += "<!" + std::string(content) + ">";
                break;
            case XML_PI_NODE:
                out += "<?" + std::string(reinterpret_cast<const char*>(node->name)) + ">";
                break;
            default:
                out += "?";
        }
    }
    return out;
}

// Blanks go wherever they stand: between elements, beside comments,
// instructions and CDATA, between character references, under xml:space,
// and in a document whose DTD says an element holds elements only (where
// the parser would drop blanks of its own accord).
TEST_F(LoadRule, BlanksAreDroppedOrTrimmedTheSameWayWhereverTheyStand) {
    struct Case {
        const char* document;
        const char* tree;
    };
    // Trimming works on whole text nodes, not on the source spelling. In the third case the blank
    // between two character references lies inside the text and stays, giving "A B"; in the fourth
    // it leads the text and goes, giving "A". A blank written as a character reference is dropped
    // like a typed one. The first DOCTYPE case puts text where the DTD allows only a, and must
    // load all the same.
    const Case cases[] = {
        {"<r>\n  <a>1</a>\n  <b/>\n</r>", "r(a(\"1\")b())"},
        {"<r> <a/> x <b/> </r>", "r(a()\"x\"b())"},
        {"<r>&#65; &#66;</r>", "r(\"A B\")"},
        {"<r><a/> &#65;</r>", "r(a()\"A\")"},
        {"<r>&#65; <a/></r>", "r(\"A\"a())"},
        {"<r><a/> <![CDATA[ x ]]> <b/></r>", "r(a()[ x ]b())"},
        {"<r>x <!--c--> <a/> <?p q?> y</r>", "r(\"x\"<!c>a()<?p>\"y\")"},
        {"<r xml:space=\"preserve\"> <a/> </r>", "r(a())"},
        {"<r> </r>", "r()"},
        {"<r>\n\t&#32;\n</r>", "r()"},
        {"<!DOCTYPE r [<!ELEMENT r (a)*><!ELEMENT a EMPTY>]><r>&#65; &#66;<a/> </r>",
         "r(\"A B\"a())"},
        {"<!DOCTYPE r [<!ELEMENT r (a)*>]><r>\n <a/>\n</r>", "r(a())"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const documents::CustomsDocument document =
            documents::parseCustomsDocument(c.document, "a.xml", false);
        EXPECT_EQ(treeOf(document.root()), c.tree);
    }
}

TEST_F(LoadRule, KeepsCdataContentAsWritten) {
    auto file = folder.write("a.xml", "<r><![CDATA[  a < b  ]]></r>");
    documents::CustomsDocument document = documents::loadCustomsDocument(file);
    // The node must remain CDATA and not become plain text, since trimming applies to text nodes.
    ASSERT_EQ(document.root()->children->type, XML_CDATA_SECTION_NODE);
    EXPECT_STREQ(reinterpret_cast<const char*>(document.root()->children->content), "  a < b  ");
}

struct EncodingCase {
    const char* name;
    std::string bytes;
};

// LoadRule already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoadRuleEncoding : public LoadRule, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(LoadRuleEncoding, ReadsTheWordInEveryEncoding) {
    auto file = folder.write("a.xml", GetParam().bytes);
    EXPECT_EQ(rootText(documents::loadCustomsDocument(file)), "Жёлтый");
}

// The letter ё stands apart from the run of the other letters in both windows-1251 and cp866, so a
// conversion that treats the alphabet as one range fails on this word.
const std::string kWord = "Жёлтый";

// Only the word is re-encoded, as the rest is ASCII and has the same octets in all these
// encodings. In the byte-order mark case the word stays UTF-8: following the declaration would
// turn its six letters into twelve wrong characters.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadRuleEncoding,
    ::testing::Values(
        EncodingCase{"Utf8WithoutDeclaration", "<r>" + kWord + "</r>"},
        EncodingCase{"Utf8Declared",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>" + kWord + "</r>"},
        // A byte-order mark decides over a declaration that says otherwise.
        EncodingCase{
            "Utf8BomOverridesDeclaration",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>" + kWord + "</r>"},
        EncodingCase{"Windows1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>" +
                                        utf8ToWindows1251(kWord) + "</r>"},
        EncodingCase{"Windows1251Uppercase", "<?xml version='1.0' encoding='WINDOWS-1251'?><r>" +
                                                 utf8ToWindows1251(kWord) + "</r>"},
        EncodingCase{"Cp866", "<?xml version=\"1.0\" encoding=\"cp866\"?><r>" + utf8ToCp866(kWord) +
                                  "</r>"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LoadRule, UnknownEncodingStopsWithTheReadersError) {
    auto file = folder.write("a.xml", "<?xml version=\"1.0\" encoding=\"x-martian\"?><r>a</r>");
    try {
        documents::loadCustomsDocument(file);
        // FAIL returns from the test and throws nothing, so the handler below sees only errors
        // raised by the load.
        FAIL() << "an unknown encoding must stop the load";
    } catch (const documents::DocumentError& error) {
        EXPECT_NE(std::string(error.what()).find("x-martian"), std::string::npos) << error.what();
    }
}

TEST_F(LoadRule, BrokenFileGivesTheReadersMessageWithLineAndColumn) {
    auto file = folder.write("broken.xml", "<r>\n  <a>text</b>\n</r>");
    try {
        documents::loadCustomsDocument(file);
        FAIL() << "a broken file must not load";
    } catch (const documents::DocumentError& error) {
        std::string text = error.what();
        // Three parts are looked for: the parser's own English word, the position in Russian and
        // the file name. The wrong closing tag is on the second line; its column is left open.
        EXPECT_NE(text.find("mismatch"), std::string::npos) << text;
        EXPECT_NE(text.find("строка 2, позиция"), std::string::npos) << text;
        EXPECT_NE(text.find("broken.xml"), std::string::npos) << text;
    }
}

TEST_F(LoadRule, MissingFileIsRefusedWithItsName) {
    EXPECT_THROW(documents::loadCustomsDocument(folder.file("none.xml")), documents::DocumentError);
}

TEST_F(LoadRule, ExternalEntitiesAreNeverRead) {
    auto secret = folder.write("secret.txt", "TOP-SECRET");
    auto file = folder.write("xxe.xml",
                             "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                                 secret.string() + "\">]>\n<r>a&x;b</r>");
    try {
        documents::CustomsDocument document = documents::loadCustomsDocument(file);
        // Returns an allocated copy or null. The copy goes into a std::string, which may not be
        // built from null, before xmlFree releases it.
        xmlChar* all = xmlNodeGetContent(document.root());
        std::string content = all != nullptr ? reinterpret_cast<const char*>(all) : "";
        xmlFree(all);
        EXPECT_EQ(content.find("TOP-SECRET"), std::string::npos);
    } catch (const documents::DocumentError&) {
        // Refusing the file is as good as not reading the entity.
    }
}

TEST_F(LoadRule, EntityExpansionBombDoesNotExpand) {
    std::string bomb =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">\n";
    // Each entity names the one before it ten times. a holds 20 characters, so b gives 200, c
    // gives 2,000, and k, ten steps on from a, 200 billion, all from a file of under a kilobyte.
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += std::string("&") + previous + ";";
        bomb += "\">\n";
        previous = name;
    }
    bomb += "]>\n<r>&k;</r>";
    auto file = folder.write("bomb.xml", bomb);
    try {
        documents::CustomsDocument document = documents::loadCustomsDocument(file);
        // Expansion as far as c would already exceed this bound. A refusal with DocumentError
        // passes as well.
        EXPECT_LT(rootText(document).size(), 1000u);
    } catch (const documents::DocumentError&) {
    }
}

TEST_F(LoadRule, TextWithoutElementGoesToTheSignedMessageOpener) {
    // Holds no element, which is what sends it to the opener, and has a line break inside, so the
    // comparison below also shows that the text arrives unaltered.
    const std::string base64 =
        "MIAGCSqGSIb3DQEHAqCAMIACAQExDzANBgkq\r\nPD94bWwgdmVyc2lvbj0iMS4wIj8+";
    std::string received;
    documents::setSignedMessageOpener([&](const std::string& text) {
        received = text;
        // The returned XML goes through the same load rule as a file: " 77 " is read below as
        // "77".
        return std::string(
            "<?xml version=\"1.0\"?><r><casdo:InternalDocId "
            "xmlns:casdo=\"u\"> 77 </casdo:InternalDocId></r>");
    });
    auto file = folder.write("signed.xml", base64);
    documents::CustomsDocument document = documents::loadCustomsDocument(file);
    EXPECT_EQ(received, base64) << "the opener gets the whole text of the file";
    EXPECT_TRUE(document.fromSignedMessage());
    EXPECT_EQ(document.text("casdo:InternalDocId"), "77");

    documents::OutgoingNumber number = documents::readOutgoingNumber(file);
    EXPECT_EQ(number.number, "77");
    EXPECT_TRUE(number.signedMessage);
    EXPECT_FALSE(documents::readOutgoingNumber(folder.write("plain.xml", "<r/>")).signedMessage);
}

TEST_F(LoadRule, SignedMessageWithoutOpenerOrWithBadContentIsRefused) {
    auto file = folder.write("signed.sig", "MIAGCSqGSIb3DQEHAqCAMIACAQEx");
    EXPECT_THROW(documents::loadCustomsDocument(file), documents::DocumentError);
    documents::setSignedMessageOpener(
        [](const std::string&) { return std::string("still no element"); });
    EXPECT_THROW(documents::loadCustomsDocument(file), documents::DocumentError);
}

TEST_F(LoadRule, EmptyOrBrokenFilesNeverReachTheOpener) {
    int calls = 0;
    // Returns a loadable document, so a call made by mistake would also let the load succeed and
    // make EXPECT_THROW fail.
    documents::setSignedMessageOpener([&](const std::string&) {
        ++calls;
        return std::string("<r/>");
    });
    EXPECT_THROW(documents::loadCustomsDocument(folder.write("empty.xml", "")),
                 documents::DocumentError);
    EXPECT_THROW(documents::loadCustomsDocument(folder.write("blank.xml", " \r\n\t")),
                 documents::DocumentError);
    EXPECT_THROW(documents::loadCustomsDocument(folder.write("broken.xml", "<r><a></r>")),
                 documents::DocumentError);
    EXPECT_EQ(calls, 0);
}

// The element search: name as written, first match's children skipped, the
// last match not nested in an earlier one wins.
struct SearchCase {
    const char* name;
    const char* xml;
    const char* sought;
    const char* expectedId;  // id attribute of the expected element, nullptr for none
};

class ElementSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ElementSearch, FindsTheRightElement) {
    const SearchCase& c = GetParam();
    documents::CustomsDocument document = documents::parseCustomsDocument(c.xml, "case.xml");
    xmlNode* found = documents::findElementByName(document.root(), c.sought);
    // The one-walk search of several names and the existence check agree.
    const std::string_view names[] = {"zz", c.sought, "a", c.sought};
    // Results come back by position, one per name asked for: an absent name gives null and a
    // repeated one gives its answer each time. Where the sought name is itself "a", it stands in
    // the list three times.
    const std::vector<xmlNode*> together = documents::findElementsByNames(document.root(), names);
    ASSERT_EQ(together.size(), 4u);
    EXPECT_EQ(together[0], nullptr);
    EXPECT_EQ(together[1], found);
    EXPECT_EQ(together[2], documents::findElementByName(document.root(), "a"));
    EXPECT_EQ(together[3], found);
    EXPECT_EQ(documents::hasElementNamed(document.root(), c.sought), found != nullptr);
    EXPECT_EQ(document.has(c.sought), found != nullptr);
    if (c.expectedId == nullptr) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    xmlChar* id = xmlGetProp(found, reinterpret_cast<const xmlChar*>("id"));
    // A non-fatal check, so that the copy made by xmlGetProp is freed even on a mismatch.
    EXPECT_STREQ(reinterpret_cast<const char*>(id), c.expectedId);
    xmlFree(id);
}

// The last case traced: the a with id 1 matches and its child 2 is skipped; the search goes into
// b, where 3 matches and replaces 1, and its child 4 is skipped, so 3 is the answer. Depth plays
// no part.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementSearch,
    ::testing::Values(
        SearchCase{"StartElementItself", "<a id='1'><a id='2'/></a>", "a", "1"},
        SearchCase{"LastOfSiblings", "<r><a id='1'/><b><a id='2'/></b><a id='3'/></r>", "a", "3"},
        SearchCase{"NestedInEarlierMatchIsSkipped", "<r><a id='1'><a id='2'/></a></r>", "a", "1"},
        SearchCase{"LaterDeeperMatchWins", "<r><a id='1'/><b><c><a id='2'/></c></b></r>", "a", "2"},
        SearchCase{"PrefixAsWritten", "<r xmlns:p='u' xmlns:q='u'><p:a id='1'/><q:a id='2'/></r>",
                   "p:a", "1"},
        SearchCase{"UriPlaysNoPart", "<r xmlns='u'><a id='1'/></r>", "a", "1"},
        SearchCase{"PrefixedIsNotUnprefixed", "<r xmlns:p='u'><p:a id='1'/></r>", "a", nullptr},
        SearchCase{"CaseSensitive", "<r><A id='1'/></r>", "a", nullptr},
        SearchCase{"UndeclaredPrefixStillMatches", "<r><p:a id='1'/></r>", "p:a", "1"},
        SearchCase{"NestedInTheLastMatchIsSkipped",
                   "<r><a id='1'/><a id='2'><b><a id='3'/></b></a></r>", "a", "2"},
        SearchCase{"AfterANestedOneTheNextOutsideWins",
                   "<r><a id='1'><a id='2'/></a><b><a id='3'><a id='4'/></a></b></r>", "a", "3"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Over every sample document and every element name in it (with and
// without its prefix, and names absent from it): the one-walk search finds
// what findElementByName finds for each, and the detection's by-products are
// what the document's own searches give.
TEST(ElementSearchOverSamples, OneWalkFindsWhatEachSearchFinds) {
    for (const auto& entry :
         std::filesystem::directory_iterator(testing::testDataDir() / "documents")) {
        if (entry.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        documents::CustomsDocument document = documents::loadCustomsDocument(entry.path());
        std::vector<std::string> names{"Signature", "absent:Name", "Absent"};
        // Walks the tree without recursion: first child, else next sibling, else up through the
        // parents until one has a next sibling. Climbing past the root reaches the document node,
        // which has neither sibling nor parent, and ends the loop. Children are entered only for
        // elements.
        for (xmlNode* node = document.root(); node != nullptr;) {
            if (node->type == XML_ELEMENT_NODE) {
                names.push_back(documents::qualifiedName(node));
                names.push_back(reinterpret_cast<const char*>(node->name));
            }
            xmlNode* next = node->type == XML_ELEMENT_NODE ? node->children : nullptr;
            while (next == nullptr && node != nullptr) {
                next = node->next;
                if (next == nullptr)
                    node = node->parent;
            }
            node = next;
        }
        // The views point into the strings of names, so they are made only once the list is
        // complete; growing it could move the strings and leave the views dangling.
        const std::vector<std::string_view> views(names.begin(), names.end());
        const std::vector<xmlNode*> together =
            documents::findElementsByNames(document.root(), views);
        ASSERT_EQ(together.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(together[i], documents::findElementByName(document.root(), names[i]))
                << names[i];
            EXPECT_EQ(document.has(names[i]), together[i] != nullptr) << names[i];
        }
        const documents::DetectedKind detected = documents::detectKind(document);
        // The expected side is a filled optional, so a result that detection left unset fails even
        // when the element is absent.
        EXPECT_EQ(detected.signatureElement,
                  std::optional<bool>(documents::findElementByName(document.root(), "Signature") !=
                                      nullptr));
        EXPECT_EQ(detected.declarationKindCode,
                  std::optional<std::string>(document.text("casdo:DeclarationKindCode")));
    }
}

}  // namespace
}  // namespace kordon
