// The signer writes a source tree node by node, and in the same walk makes its
// canonical form. Those bytes must stay the ones libxml2's own writer gives
// for the tree, whatever the tree holds: each case is read as it stands and
// by the load rule, then written both ways and compared.

#include <gtest/gtest.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents/CustomsDocument.h"
#include "documents/XmlChars.h"
#include "documents/XmlReading.h"
#include "signature/Canonicalizer.h"
#include "signature/XmlWriting.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using documents::xmlChars;

class Collected final : public signature::CanonicalSink {
public:
    void write(std::string_view bytes) override {
        text.append(bytes);
        ++blocks;
    }
    std::string text;
    int blocks = 0;
};

// libxml2's own bytes for the element, UTF-8, nothing added between nodes.
std::string libxml2Written(xmlNode* element) {
    std::string out;
    signature::appendXmlElement(out, element);
    return out;
}

std::string streamed(xmlNode* element) {
    std::string out;
    signature::streamXmlElement(element, [&out](std::string_view bytes) { out.append(bytes); });
    return out;
}

// The document names an encoding while it is written (the signed envelope
// names UTF-8 for the source root it carries).
void nameUtf8(xmlDoc* doc) {
    if (doc->encoding == nullptr)
        doc->encoding = xmlStrdup(xmlChars("UTF-8"));
}

// Every way of writing `element` against libxml2's bytes and the canonical
// form of the one walk against the canonicalizer's own.
void expectWrittenAsLibxml2(xmlNode* element) {
    const std::string expected = libxml2Written(element);
    EXPECT_EQ(streamed(element), expected);
    Collected canonical;
    Collected written;
    signature::streamCanonicalAndWrittenElement(canonical, written, element);
    EXPECT_EQ(written.text, expected);
    EXPECT_EQ(canonical.text, signature::canonicalElement(element));
}

void expectBothReadings(const std::string& xml, const std::string& name) {
    SCOPED_TRACE(name);
    documents::XmlRead read = documents::readXml(xml, name);
    ASSERT_TRUE(read.doc) << read.error.message;
    nameUtf8(read.doc.get());
    expectWrittenAsLibxml2(xmlDocGetRootElement(read.doc.get()));

    documents::CustomsDocument loaded = documents::parseCustomsDocument(xml, name, false);
    nameUtf8(loaded.xml());
    expectWrittenAsLibxml2(loaded.root());
}

struct WrittenCase {
    const char* name;
    std::string xml;
};

class WrittenLikeLibxml2 : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenLikeLibxml2, NodeByNodeAndInTheCanonicalWalk) {
    expectBothReadings(GetParam().xml, GetParam().name);
}

// One text node and one attribute value far larger than a block, so that the
// blocks are cut inside both.
std::string longNodes() {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "строка &amp; " + std::to_string(i) + " &lt;\n";
    std::string items;
    for (int i = 0; i < 3000; ++i)
        items += "<i n=\"" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></i>\n";
    return "<r><t a=\"" + text + "\">" + text + "</t>" + items + "</r>";
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WrittenLikeLibxml2,
    ::testing::Values(
        WrittenCase{"TextEscapes", "<r> a &lt; b &gt; c &amp; d &#13; e ' \" &#x9; </r>"},
        WrittenCase{"AttributeEscapes",
                    "<r a=\"&#10;&#13;&#9;x  y\" b=\"&lt;&gt;&amp;&quot;'\" c=\"\" "
                    "d='\"'>x</r>"},
        WrittenCase{"EmptyElements", "<r><a/><b></b><c><d/></c><e x=\"1\"/></r>"},
        WrittenCase{"CommentsAndInstructions",
                    "<r><!----><!-- x - y --><?p?><?q ?><?p data here?><a/><!--end--></r>"},
        WrittenCase{"CdataSections", "<r>x<![CDATA[]]>y<![CDATA[ <a> & ]] > ]]><![CDATA[]]]]></r>"},
        WrittenCase{"NamespaceUris",
                    "<r xmlns=\"urn:d\" xmlns:a='urn:\"q\"' xmlns:b=\"urn:'s'\" "
                    "xmlns:c='urn:&quot;both&apos;' xmlns:e=\"urn:a&amp;b&lt;\">"
                    "<a:x b:y=\"1\" xml:lang=\"ru\"/><x xmlns=\"\"/></r>"},
        WrittenCase{"UndeclaredPrefix", "<r><u:x u:y=\"1\">t</u:x></r>"},
        WrittenCase{"NonAscii",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Декларация "
                    "вид=\"ИМ &#x1F600; €\">Товар «Дрель» 😀</Декларация>"},
        WrittenCase{"Windows1251",
                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"\xcf\xf0\">"
                    "\xd2\xee\xe2\xe0\xf0</r>"},
        WrittenCase{"BlanksAndMixedContent",
                    "<r>\n\t<a>  x  </a>\n\t<b> <c/> y <d/> </b>\n</r>\n<!--after-->"},
        WrittenCase{"LongNodes", longNodes()}),
    [](const ::testing::TestParamInfo<WrittenCase>& param) { return param.param.name; });

// Every sample document, as the signer reads it.
TEST(XmlWritingSamples, EverySampleIsWrittenLikeLibxml2) {
    int samples = 0;
    for (const auto& entry : fs::directory_iterator(testing::testDataDir() / "documents")) {
        if (entry.path().extension() != ".xml")
            continue;
        ++samples;
        expectBothReadings(testing::readFileBytes(entry.path()), entry.path().filename().string());
    }
    EXPECT_GT(samples, 10);
}

// Trees the reader never makes but the writer still meets the same way: a
// CDATA section holding "]]>", a text node written without escaping.
TEST(XmlWritingBuiltTrees, CdataEndAndUnescapedText) {
    documents::XmlDocPtr doc(xmlNewDoc(xmlChars("1.0")));
    nameUtf8(doc.get());
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xmlChars("r"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    const std::string cdata = "a]]>b]]>]]>c";
    xmlAddChild(
        root, xmlNewCDataBlock(doc.get(), xmlChars(cdata.c_str()), static_cast<int>(cdata.size())));
    xmlNode* raw = xmlNewDocText(doc.get(), xmlChars("<raw & text>"));
    raw->name = xmlStringTextNoenc;
    xmlAddChild(root, xmlNewDocNode(doc.get(), nullptr, xmlChars("w"), nullptr));
    xmlAddChild(root, raw);
    EXPECT_EQ(streamed(root), libxml2Written(root));
    EXPECT_EQ(streamed(root),
              "<r><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]]]><![CDATA[>c]]><w/>"
              "<raw & text></r>");
}

// A document that names no encoding: its attribute values carry non-ASCII
// characters as references, as libxml2 writes them.
TEST(XmlWritingBuiltTrees, NoEncodingNamedKeepsCharacterReferences) {
    const std::string xml = "<r a=\"Пётр\">Пётр</r>";
    documents::XmlRead read = documents::readXml(xml, "plain.xml");
    ASSERT_TRUE(read.doc);
    ASSERT_EQ(read.doc->encoding, nullptr);
    xmlNode* root = xmlDocGetRootElement(read.doc.get());
    EXPECT_EQ(streamed(root), libxml2Written(root));
    EXPECT_NE(streamed(root).find("&#x41F;"), std::string::npos) << streamed(root);
}

}  // namespace
}  // namespace kordon
