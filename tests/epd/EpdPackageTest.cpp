/*
 * Builds document packages from generated scans in temporary folders, then reads the written XML
 * and the zips inside it back and compares them with what went in. The pieces are checked before
 * the whole: sizes, item number lists, name checksums, validation, the document list and the scan
 * archive come first, and the builds lean on them. A build test fills a header and rows, queues an
 * answer for the question the build asks, and looks at the result, the recorded messages and the
 * folder. Refused builds must leave no package behind. Builder holds what such a test shares: the
 * folder, the scripted prompts and the protocol lines.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <algorithm>
#include <set>
#include <vector>

#include "base/Base64.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"
#include "epd/EpdPackage.h"
#include "epd/EpdViewer.h"
#include "epd/GeneratedScans.h"
#include "epd/ScanZip.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;
using epd::EpdHeader;
using epd::EpdKind;
using epd::EpdRow;

// 32 upper-case hexadecimal digits grouped 8-4-4-4-12, no braces.
bool isGuid(const std::string& text) {
    // 32 digits and 4 dashes make 36 characters. With the length settled first, the loop needs to
    // look only at what stands at each position.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8-4-4-4-12 put the dashes at 8, 13, 18 and 23; for instance the second group
        // fills 9 to 12, and the last runs from 24 to 35.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // A dash position takes nothing but a dash and the other positions take no dash.
        // Lower-case a to f fails, so the letter case is part of what is tested.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// A header that passes validation as it stands. The tests spoil one field at a time, so a field
// left empty here would be reported in place of the one under test.
EpdHeader primaryHeader() {
    EpdHeader header;
    header.kind = EpdKind::Primary;
    // Single hyphens are allowed in the number, which ends up inside an XML comment; two in a row
    // or one at the end are not.
    header.outgoingNumber = "ЭПД_2407-0153";
    header.senderUnp = "291456789";
    header.senderName = "ООО \"ТЕХНОСНАБ-ЗАПАД\"";
    header.regNumber = "06536/030724/0012345";
    header.declarationType = "DT";
    return header;
}

// A complete row for the primary kind, lacking only the requirement number, which that kind does
// not ask for. The file is not touched here, so a caller may name one that does not exist.
EpdRow primaryRow(const std::string& n, const fs::path& file) {
    EpdRow row;
    row.N = n;
    row.Document_Column = "44";
    row.Document_DocCode = "04021";
    row.Document_DocNumber = "RE-2024-0715";
    row.Document_DocDate = "2024-07-01";
    row.Document_ItemNumb = "1-3";
    row.Document_DocType = "1";
    row.Document_FileName = file.string();
    return row;
}

// Children of an element by name, in order.
std::vector<xmlNode*> children(const xmlNode* parent, std::string_view name = {}) {
    // A null parent gives an empty list, and an empty name takes every element. Text, CDATA and
    // comment nodes are passed over, so line breaks between elements do not disturb counts or
    // order.
    std::vector<xmlNode*> found;
    for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE &&
            (name.empty() || name == reinterpret_cast<const char*>(node->name)))
            found.push_back(node);
    return found;
}

// xmlNodeGetContent hands out a buffer of its own that the caller must free, so the text is copied
// into the string before xmlFree. No content reads as an empty string.
std::string text(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string result = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return result;
}

std::string childText(const xmlNode* parent, std::string_view name) {
    auto found = children(parent, name);
    return found.empty() ? std::string("<none>") : text(found.front());
}

// Owns the parsed tree: nodes taken from root() are valid only while this object lives, so it has
// to be a named variable rather than a temporary. Text that cannot be parsed leaves doc null, and
// root() is then null too. XML_PARSE_HUGE lifts the libxml2 limit on long text nodes, which a
// scan's Base64 can exceed, and XML_PARSE_NONET keeps the parser off the network.
struct Parsed {
    explicit Parsed(const std::string& xml)
        : doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "p.xml", nullptr,
                            XML_PARSE_HUGE | XML_PARSE_NONET)) {}
    ~Parsed() { xmlFreeDoc(doc); }
    xmlNode* root() const { return xmlDocGetRootElement(doc); }
    xmlDoc* doc;
};

// Scans and finished packages share one folder, which goes away with the builder. The environment
// refers back to the prompts and the protocol here, so the builder must outlive each environment
// it hands out.
struct Builder {
    TemporaryFolder folder;
    ScriptedPrompts prompts;
    std::vector<std::string> protocol;
    epd::BuildEnvironment environment() {
        return {prompts, [this](const std::string& line) { protocol.push_back(line); },
                folder.path().string(), folder.path(), nullptr};
    }
    // The suffix separates packages from the scans beside them. Directory order is not defined, so
    // the result suits comparisons with no package or exactly one.
    std::vector<fs::path> packages() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().string().ends_with("_PD.xml"))
                found.push_back(entry.path());
        return found;
    }
};

TEST(EpdSizes, MegabytesRoundHalvesToEvenAndTransferAddsAThird) {
    TemporaryFolder folder;
    struct Case {
        std::size_t bytes;
        double size;
        double transfer;
    };
    const Case cases[] = {
        {4000, 0.0, 0.0},              // below half a hundredth: 0 MB
        {1048576, 1.0, 1.33},          // one MB
        {131072, 0.12, 0.16},          // 0.125 rounds to even
        {393216, 0.38, 0.51},          // 0.375 rounds to even
        {5 * 1048576 / 2, 2.5, 3.32},  // 3.325 rounds to even
    };
    for (const auto& c : cases) {
        // The same file is rewritten for each case, so both sizes must be taken before the next
        // turn of the loop.
        auto file = folder.write("f.pdf", std::string(c.bytes, 'x'));
        EXPECT_DOUBLE_EQ(epd::fileSizeMb(file), c.size) << c.bytes;
        EXPECT_DOUBLE_EQ(epd::transferSizeMb(file), c.transfer) << c.bytes;
    }
    // A missing file gives -1, which keeps it apart from a present file so small that it rounds to
    // 0.
    EXPECT_EQ(epd::fileSizeMb(folder.file("missing.pdf")), -1);
    // The text has a point as its separator and no trailing zeros: 1.5 stays "1.5" rather than
    // "1.50", and 2 has no point at all.
    EXPECT_EQ(epd::formatSize(0.01), "0.01");
    EXPECT_EQ(epd::formatSize(1.5), "1.5");
    EXPECT_EQ(epd::formatSize(2), "2");
    EXPECT_EQ(epd::formatSize(15.01), "15.01");
}

// A piece without a dash is kept as it is, even "x", while a range with a side that is not digits
// is dropped whole, as "a-3" is. A range with one side missing leaves the number that is there.
// Range ends go through numbers and lose leading zeros, so "007-9" becomes 7,8,9. Empty pieces
// between commas vanish.
TEST(EpdItemNumbers, NormalisesListsAndRanges) {
    const std::pair<std::string, std::string> cases[] = {
        {"1, 3-5,8", "1,3,4,5,8"},
        {"1-3,3-1,x", "1,2,3,x"},
        {"-", "0"},
        {"5-", "5"},
        {"-7", "7"},
        {",,2,,", "2"},
        {"a-3,4", "4"},
        {"1-2-3", ""},  // "2-3" is not all digits
        {"007-9", "7,8,9"},
        {"1-99999999999", ""},           // absurd range dropped
        {"1-99999999999999999999", ""},  // beyond 64 bits
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(epd::normaliseItemNumbers(input), expected) << input;
}

TEST(EpdChecksum, IsTheMd5OfTheNameAsTheSamplePackagesCarryIt) {
    for (const char* sample : {"epd-archive-request.xml", "epd-archive-requirement.xml"}) {
        std::string xml = readFileBytes(testDataDir() / "documents" / sample);
        Parsed parsed(xml);
        auto files = children(parsed.root(), "Files");
        ASSERT_EQ(files.size(), 1u);
        int checked = 0;
        for (xmlNode* document : children(files.front(), "Document")) {
            EXPECT_EQ(epd::nameChecksum(childText(document, "Name")), childText(document, "MD5"));
            ++checked;
        }
        EXPECT_GE(checked, 2);
    }
}

TEST(EpdValidation, ReportsTheFirstProblemInOrder) {
    TemporaryFolder folder;
    // 20,000 bytes are 0.019 MB and round to 0.02, enough to pass the size check. The 4,000 bytes
    // of the other file are 0.004 MB and round to 0, which is refused.
    auto scan = folder.write("scan.pdf", std::string(20000, 'x'));
    auto tiny = folder.write("tiny.pdf", std::string(4000, 'x'));
    // Each case starts from a complete header and two good rows, and its change edits them in
    // place. A case that spoils two fields at once shows which check comes first.
    struct Case {
        std::string name;
        std::function<void(EpdHeader&, std::vector<EpdRow>&)> change;
        std::string failure;  // empty: passes
    };
    // Problems in a row open with the row's number, problems in the header do not. The file size
    // message names the file instead.
    const std::string row1 = "Документ №п/п 1\r\n";
    const std::vector<Case> cases = {
        {"complete", [](auto&, auto&) {}, ""},
        {"no kind", [](EpdHeader& h, auto&) { h.kind.reset(); }, "Тип ЭПД не указан!"},
        {"no number", [](EpdHeader& h, auto&) { h.outgoingNumber = " "; },
         "Исходящий № ЭПД не указан!"},
        {"comment-breaking number", [](EpdHeader& h, auto&) { h.outgoingNumber = "1--2"; },
         "Исходящий № ЭПД не может содержать \"--\" и оканчиваться на \"-\"!"},
        {"no name", [](EpdHeader& h, auto&) { h.senderName.clear(); },
         "НАИМЕНОВАНИЕ отправителя  не указано!"},
        {"no declaration", [](EpdHeader& h, auto&) { h.regNumber.clear(); },
         "Регистрационный № ТД, к которому относится ЭПД, не указан!"},
        {"no type", [](EpdHeader& h, auto&) { h.declarationType.clear(); },
         "Тип ТД, к которому относится ЭПД, не указан!"},
        {"no column", [](auto&, auto& r) { r[0].Document_Column.clear(); },
         row1 + "Графа ТД не указана!"},
        {"no code and no number: code first",
         [](auto&, auto& r) { r[0].Document_DocCode.clear(), r[0].Document_DocNumber.clear(); },
         row1 + "Код вида не указан!"},
        {"no number", [](auto&, auto& r) { r[0].Document_DocNumber.clear(); },
         row1 + "Номер не указан!"},
        {"no date", [](auto&, auto& r) { r[0].Document_DocDate.clear(); },
         row1 + "Дата не указана!"},
        {"no items", [](auto&, auto& r) { r[0].Document_ItemNumb.clear(); },
         row1 + "Номера товаров не указаны!"},
        {"not marked", [](auto&, auto& r) { r[0].Document_DocType.clear(); },
         row1 + "\"Указан в ТД\" не отмечен!"},
        {"no file", [](auto&, auto& r) { r[0].Document_FileName.clear(); },
         row1 + "Имя файла не указано!"},
        {"missing file",
         [&](auto&, auto& r) { r[1].Document_FileName = folder.file("gone.pdf").string(); },
         "Документ №п/п 2\r\nФайл не существует: " + folder.file("gone.pdf").string()},
        {"4,000-byte scan is 0 MB", [&](auto&, auto& r) { r[1].Document_FileName = tiny.string(); },
         "Размер файла 0 Mb!\r\n" + tiny.string()},
        {"requirement without number",
         [](EpdHeader& h, auto&) {
             // The sender's name is cleared together with the change of kind: the complaint must
             // be about the requirement number, which shows that the name is not demanded for this
             // kind.
             h.kind = EpdKind::OnRequirement;
             h.senderName.clear();
         },
         row1 + "Номер требования не указан!"},
        {"empty list passes", [](auto&, auto& r) { r.clear(); }, ""},
    };
    for (const auto& c : cases) {
        // Header and rows are made anew for each case, so one case's damage does not reach the
        // next. Both rows name the same scan, so the validation must accept a file listed twice.
        EpdHeader header = primaryHeader();
        std::vector<EpdRow> rows = {primaryRow("1", scan), primaryRow("2", scan)};
        c.change(header, rows);
        auto result = epd::validatePackage(header, rows);
        if (c.failure.empty()) {
            // The failure text is read only when the check fails, since gtest evaluates the
            // streamed message only then; a passing result has no failure to look into.
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.failure->text;
            continue;
        }
        // This has to stop the test, because the lines below look into the failure, which is there
        // only when the result is not ok.
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.failure->text, c.failure) << c.name;
        EXPECT_EQ(result.failure->caption, "Сообщение");
        EXPECT_EQ(result.failure->icon, PromptIcon::Warning);
        EXPECT_TRUE(result.failure->topmost);
    }

    // A missing УНП is not a failure: the result stays ok and carries one notice with the
    // information icon, so a build can go on after showing it.
    EpdHeader header = primaryHeader();
    header.senderUnp.clear();
    auto result = epd::validatePackage(header, {primaryRow("1", scan)});
    EXPECT_TRUE(result.ok());
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_EQ(result.notices[0].text, "УНП отправителя не указан!");
    EXPECT_EQ(result.notices[0].caption, "Предупреждение");
    EXPECT_EQ(result.notices[0].icon, PromptIcon::Information);
}

TEST(EpdDocumentList, NumbersRowsAndSumsTheFooter) {
    epd::EpdDocumentList list;
    for (double size : {7.5, 4.0, 3.6}) {
        EpdRow row;
        // The list numbers its rows itself, so this "99" must be gone after append: the third row
        // reads "3".
        row.N = "99";
        row.Document_FileSizeMb = size;
        // Longer than the column, so that append has something to cut: the row keeps
        // kDocNumberWidth characters.
        row.Document_DocNumber = std::string(60, 'n');
        list.append(row);
    }
    EXPECT_EQ(list.row(2).N, "3");
    EXPECT_EQ(list.row(0).Document_DocNumber.size(), epd::kDocNumberWidth);
    // 7.5 + 4.0 + 3.6 = 15.1, just over the limit of 15.
    EXPECT_TRUE(list.sizeSumOverLimit());
    EXPECT_EQ(epd::formatSizeSum(list.sizeSum()), "15.1");
    // Marks go by position from 0, while N counts from 1. Removing the first and third rows leaves
    // the 4.0 MB one, which must be renumbered from "2" to "1" and brings the sum back under the
    // limit.
    list.setMarked(0, true);
    list.setMarked(2, true);
    EXPECT_EQ(list.removeMarked(), 2u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.row(0).N, "1");
    EXPECT_FALSE(list.sizeSumOverLimit());
    // With nothing marked the toggle marks every row, and with all of them marked it clears them,
    // so two calls in a row end where they began.
    list.toggleMarkAll();
    EXPECT_EQ(list.markedCount(), 1u);
    list.toggleMarkAll();
    EXPECT_EQ(list.markedCount(), 0u);
}

// The one-pass archive of a scan is, byte for byte, the Base64 of the
// archive libzip writes for it: every size around the header's lines, noise
// and text, a Cyrillic name, the file's own mode and time.
struct OnePassCase {
    const char* name;
    // The exact number of bytes in the scan, whatever length the generator gives for it.
    std::size_t size;
    ScanShape shape;
    const char* entryName;
    fs::perms mode;
};

TEST(EpdScanArchive, OnePassGivesWhatLibzipWrites) {
    const OnePassCase cases[] = {
        {"empty", 0, ScanShape::Pdf, "scan.pdf", fs::perms(0644)},
        {"one byte", 1, ScanShape::Pdf, "scan.pdf", fs::perms(0644)},
        {"shorter than the header's line", 12, ScanShape::Jpeg, "a.tif", fs::perms(0644)},
        {"about the header's line", 100, ScanShape::Pdf, "scan.pdf", fs::perms(0600)},
        {"a few lines", 5000, ScanShape::Pdf, "скан счёта.pdf", fs::perms(0644)},
        {"blocks of the reader", 700 * 1024 + 7, ScanShape::Jpeg, "scan.tiff", fs::perms(0755)},
        {"a megabyte", 1u << 20, ScanShape::Pdf, "Счёт-фактура №12.pdf", fs::perms(0640)},
    };
    TemporaryFolder folder;
    // Raised before each use, so every case has its own content and its own file name, starting
    // from "scan-8".
    std::uint32_t seed = 7;
    for (const OnePassCase& kase : cases) {
        SCOPED_TRACE(kase.name);
        std::string bytes = generatedScan(kase.shape, kase.size, ++seed);
        // Cuts or pads the generated bytes to the exact size, because the cases are chosen by how
        // the length falls against lines and blocks; 0 leaves an empty file.
        bytes.resize(kase.size, 'x');
        const fs::path scan = folder.write(std::string("scan-") + std::to_string(seed), bytes);
        // The mode is stored in the archive, so it must be set before either archive is made. Both
        // read the same untouched file, so its time agrees as well.
        fs::permissions(scan, kase.mode);
        const std::string expected = encodeBase64CryptoApi(epd::zipScan(scan, kase.entryName));
        // The archive is appended to what the string already holds. These 8 characters must
        // survive in front, and the comparisons below start after them.
        std::string text = "before\r\n";
        std::vector<double> shares;
        epd::appendZippedScanBase64(scan, kase.entryName, text,
                                    [&shares](double share) { shares.push_back(share); });
        ASSERT_EQ(text.substr(0, 8), "before\r\n");
        EXPECT_EQ(text.substr(8), expected);
        // Even an empty scan must report progress at least once; stopping here also protects
        // back() below. The shares may repeat but not fall, and the last is exactly 1.
        ASSERT_FALSE(shares.empty());
        EXPECT_EQ(shares.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
        // libzip reads it back whole.
        epd::ZipReader reader(decodeBase64(text.substr(8)));
        ASSERT_EQ(reader.entries().size(), 1u);
        EXPECT_EQ(reader.entries()[0].name, kase.entryName);
        std::string back;
        // The sink appends, so the content comes out whole however many pieces it is handed over
        // in.
        reader.read(0, 1u << 30,
                    [&back](const char* data, std::size_t size) { back.append(data, size); });
        EXPECT_EQ(back, bytes);
    }
}

TEST(EpdScanArchive, AScanThatCannotBeReadIsRefused) {
    std::string text;
    // Here the failure has to come out as an EpdError. The progress callback is optional and left
    // out.
    EXPECT_THROW(epd::appendZippedScanBase64("/no/such/scan.pdf", "scan.pdf", text), epd::EpdError);
}

TEST(EpdBuild, WritesThePrimaryPackageWithZippedScans) {
    Builder b;
    const std::string pdf = generatedScan(ScanShape::Pdf, 30000, 1);
    const std::string tiff = generatedScan(ScanShape::Jpeg, 50000, 2);
    auto first = b.folder.write("Договор поставки.pdf", pdf);
    auto second = b.folder.write("scan01.TIFF", tiff);
    EpdHeader header = primaryHeader();
    std::vector<EpdRow> rows = {primaryRow("1", first), primaryRow("2", second)};
    rows[0].Document_ItemNumb = "1, 3-5,8";
    rows[1].Document_ItemNumb = "x-y";  // normalised away: no ItemNumb
    // The answer must be queued before the build, which opens by asking whether to write the file.
    b.prompts.answerNext(PromptAnswer::Yes);
    auto built = epd::buildPackage(header, rows, b.environment());
    ASSERT_TRUE(built);
    EXPECT_EQ(b.prompts.messageTexts().front(), "Выгрузить информацию\r\nв XML файл?");
    EXPECT_EQ(b.prompts.lastMessage().text, "Создан файл " + built->file.string());
    EXPECT_EQ(built->sizeText, "Размер: " + epd::formatSize(built->sizeMb) + "Mб");
    // The folder holds both scans as well, so this shows that one package was written and that it
    // is the one reported.
    ASSERT_EQ(b.packages(), std::vector<fs::path>{built->file});
    const std::string fileGuid = built->file.filename().string().substr(0, 36);
    EXPECT_TRUE(isGuid(fileGuid)) << fileGuid;
    EXPECT_EQ(built->file.filename().string().substr(36), "_PD.xml");

    const std::string xml = readFileBytes(built->file);
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The outgoing number has no element of its own in the package. It travels in a comment after
    // the root element, which is where readPackage can find it again.
    EXPECT_NE(xml.find("</DocumentsArchiveRequest>\n<!--OUTNUMBER: ЭПД_2407-0153-->"),
              std::string::npos);
    Parsed parsed(xml);
    xmlNode* root = parsed.root();
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "DocumentsArchiveRequest");
    std::vector<std::string> order;
    for (xmlNode* child : children(root))
        order.push_back(reinterpret_cast<const char*>(child->name));
    // The sequence is compared as a whole, so elements in the wrong order fail even when none is
    // missing.
    EXPECT_EQ(order, (std::vector<std::string>{"RegNumber", "Files", "Sender", "DocType"}));
    EXPECT_EQ(childText(root, "RegNumber"), header.regNumber);
    EXPECT_EQ(childText(root, "DocType"), "DT");
    xmlNode* sender = children(root, "Sender").front();
    EXPECT_EQ(childText(sender, "UNP"), "291456789");
    EXPECT_EQ(childText(sender, "Name"), header.senderName);

    auto documents = children(children(root, "Files").front(), "Document");
    ASSERT_EQ(documents.size(), 2u);
    // Starts with the GUID from the file name; each document adds its id, and three different
    // values must be there at the end.
    std::set<std::string> ids = {fileGuid};
    const std::string contents[] = {pdf, tiff};
    for (std::size_t i = 0; i < 2; ++i) {
        xmlNode* document = documents[i];
        // xmlGetProp also hands out a copy to be freed, so the id goes into a string first.
        xmlChar* id = xmlGetProp(document, reinterpret_cast<const xmlChar*>("id"));
        std::string idText = reinterpret_cast<const char*>(id);
        xmlFree(id);
        EXPECT_TRUE(isGuid(idText)) << idText;
        ids.insert(idText);
        std::vector<std::string> names;
        for (xmlNode* child : children(document))
            names.push_back(reinterpret_cast<const char*>(child->name));
        std::vector<std::string> expected = {"Name", "DocumentInfo", "ItemNumb", "Extension",
                                             "Size", "MD5",          "ZIP"};
        // The second row's "x-y" is no range of digits and normalises to nothing. The element is
        // then left out rather than written empty, so ItemNumb at index 2 goes.
        if (i == 1)
            expected.erase(expected.begin() + 2);
        EXPECT_EQ(names, expected);
        const std::string name = fs::path(rows[i].Document_FileName).filename().string();
        EXPECT_EQ(childText(document, "Name"), name);
        EXPECT_EQ(childText(document, "MD5"), epd::nameChecksum(name));
        EXPECT_EQ(childText(document, "Size"),
                  epd::formatSize(epd::fileSizeMb(rows[i].Document_FileName)));
        // The name must be stored as a CDATA section, which the parser keeps apart from ordinary
        // text.
        EXPECT_EQ(children(document, "Name").front()->children->type, XML_CDATA_SECTION_NODE);

        // Base64 in lines of 64 characters, each ending in CR LF, as the
        // file holds it (an XML reader turns CR LF into LF).
        const std::string base64 = childText(document, "ZIP");
        // The first 64 characters hold no line break, so they are the same in the parsed text and
        // in the raw file. They cover 48 bytes of the archive, the 30-byte header and the start of
        // the name, which differ between the two scans, so the search lands on the right document.
        const std::size_t start = xml.find(base64.substr(0, 64));
        ASSERT_NE(start, std::string::npos);
        const std::string raw = xml.substr(start, xml.find("]]>", start) - start);
        for (std::size_t at = 0; at < raw.size();) {
            std::size_t end = raw.find("\r\n", at);
            ASSERT_NE(end, std::string::npos);
            // A line may be shorter than 64 only if its CR LF closes the text, so a short line in
            // the middle fails.
            EXPECT_TRUE(end - at == 64 || end + 2 == raw.size());
            at = end + 2;
        }
        Bytes zipBytes = decodeBase64(base64);
        // The entry's name carries the UTF-8 flag when it is not plain ASCII,
        // and the scan is deflated.
        const unsigned flags = zipBytes[6] | (zipBytes[7] << 8);
        // The first file has a Cyrillic name and must carry the flag, the second is plain ASCII
        // and must not. The flags stand in bytes 6 and 7 of the zip header, low byte first, and
        // 0x800 is the UTF-8 bit.
        EXPECT_EQ((flags & 0x800) != 0, i == 0);
        // Byte 8 is the low byte of the compression method, where 8 means deflate and 0 would mean
        // stored.
        EXPECT_EQ(zipBytes[8], 8);
        epd::ZipReader reader(zipBytes);
        ASSERT_EQ(reader.entries().size(), 1u);
        EXPECT_EQ(reader.entries()[0].name, name);
        std::string unpacked;
        reader.read(0, 1 << 20,
                    [&](const char* data, std::size_t size) { unpacked.append(data, size); });
        EXPECT_EQ(unpacked, contents[i]);
    }
    EXPECT_EQ(ids.size(), 3u) << "document ids and the file's GUID all differ";
    xmlNode* info = children(documents[0], "DocumentInfo").front();
    EXPECT_EQ(childText(info, "DocNumber"), "RE-2024-0715");
    EXPECT_EQ(childText(documents[0], "ItemNumb"), "1,3,4,5,8");
    EXPECT_EQ(childText(documents[1], "Extension"), "TIFF");

    const std::vector<std::string> protocolStart = {"Протокол формирования ЭПД ", "1. Контроль... ",
                                                    "Контроль - OK",
                                                    "2. Обработка выбранных файлов"};
    // Only the opening lines and the last one are fixed here; what the files themselves add in
    // between is left open.
    EXPECT_EQ(std::vector<std::string>(b.protocol.begin(), b.protocol.begin() + 4), protocolStart);
    EXPECT_EQ(b.protocol.back(), "3. Создан файл " + built->file.string());
}

TEST(EpdBuild, WritesTheOnRequirementPackage) {
    Builder b;
    auto scan = b.folder.write("answer.pdf", generatedScan(ScanShape::Pdf, 20000, 3));
    EpdHeader header;
    header.kind = EpdKind::OnRequirement;
    header.outgoingNumber = "ЭПД_2407-0153-Т1";
    EpdRow row;
    row.Document_FileName = scan.string();
    row.Document_Requirement = "06536/240724/0000118";
    // Passing the row through the list gives it its number, which was not filled in above.
    epd::EpdDocumentList list;
    list.append(row);
    // writePackage is called directly, so no answer is queued, and it returns the built package
    // itself where buildPackage returns something that may be empty.
    auto built = epd::writePackage(header, list.rows(), b.environment());
    Parsed parsed(readFileBytes(built.file));
    EXPECT_STREQ(reinterpret_cast<const char*>(parsed.root()->name), "DocumentsArchiveRequirement");
    // Files stands alone under this root: registration number, sender and declaration type belong
    // to the primary kind. In the document the requirement number comes last, and DocumentInfo and
    // ItemNumb are absent.
    EXPECT_EQ(children(parsed.root()).size(), 1u);
    auto document = children(children(parsed.root(), "Files").front()).front();
    std::vector<std::string> names;
    for (xmlNode* child : children(document))
        names.push_back(reinterpret_cast<const char*>(child->name));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Name", "Extension", "Size", "MD5", "ZIP", "Requirement"}));
    EXPECT_EQ(childText(document, "Requirement"), "06536/240724/0000118");
}

TEST(EpdBuild, EmptyUnpGivesTheNoticeAndNoUnpElement) {
    Builder b;
    auto scan = b.folder.write("a.pdf", generatedScan(ScanShape::Pdf, 20000, 4));
    EpdHeader header = primaryHeader();
    header.senderUnp.clear();
    b.prompts.answerNext(PromptAnswer::Yes);
    auto built = epd::buildPackage(header, {primaryRow("1", scan)}, b.environment());
    ASSERT_TRUE(built);
    // Message 0 is the question whether to write the file, so the notice about the УНП comes
    // second, after the user has agreed.
    EXPECT_EQ(b.prompts.messageTexts()[1], "УНП отправителя не указан!");
    Parsed parsed(readFileBytes(built->file));
    xmlNode* sender = children(parsed.root(), "Sender").front();
    // The sender element remains with its name; only the empty УНП is left out, not written as an
    // empty element.
    EXPECT_TRUE(children(sender, "UNP").empty());
    EXPECT_EQ(childText(sender, "Name"), header.senderName);
}

TEST(EpdBuild, TakesTifScansAsWellAsTiff) {
    Builder b;
    auto tif = b.folder.write("scan01.tif", generatedScan(ScanShape::Jpeg, 20000, 8));
    auto upper = b.folder.write("scan02.TIF", generatedScan(ScanShape::Jpeg, 20000, 9));
    b.prompts.answerNext(PromptAnswer::Yes);
    auto built = epd::buildPackage(primaryHeader(), {primaryRow("1", tif), primaryRow("2", upper)},
                                   b.environment());
    ASSERT_TRUE(built) << b.prompts.lastMessage().text;
    Parsed parsed(readFileBytes(built->file));
    std::vector<std::string> extensions;
    for (xmlNode* document : children(children(parsed.root(), "Files").front(), "Document"))
        extensions.push_back(childText(document, "Extension"));
    // The extension is accepted in either case and written as the file has it, with no change of
    // letters.
    EXPECT_EQ(extensions, (std::vector<std::string>{"tif", "TIF"}));
}

// The outgoing number goes into an XML comment: whatever filled the header
// (the window, a declaration, a loaded package, the command line), the text
// is refused before the comment can be broken, and every number that fits
// reads back as it was written.
TEST(EpdBuild, TheOutgoingNumberCanNeverBreakItsComment) {
    Builder b;
    const std::vector<EpdRow> rows = {
        primaryRow("1", b.folder.write("a.pdf", generatedScan(ScanShape::Pdf, 20000, 7)))};
    struct Case {
        std::string number;
        bool fits;
    };
    // A final hyphen is refused because it would meet the "-->" that closes the comment. A leading
    // one fits, since the comment's own label stands before it, and so does ">" after a single
    // hyphen.
    const Case cases[] = {
        {"1--2", false},   {"-->", false}, {"5-", false},  {"a-->b<!--", false}, {"--", false},
        {"ЭПД_1-2", true}, {"-5", true},   {"a->b", true}, {"x - y", true},      {"<!-x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(epd::fitsOutgoingNumberComment(c.number), c.fits);
        EpdHeader header = primaryHeader();
        header.outgoingNumber = c.number;
        if (!c.fits) {
            try {
                epd::packageText(header, rows, b.environment());
                // Reached only when packageText did not throw, so a number that slips through is
                // reported instead of passing in silence.
                ADD_FAILURE() << "written";
            } catch (const epd::EpdError& refused) {
                EXPECT_EQ(std::string(refused.what()),
                          "Исходящий № ЭПД не может содержать \"--\" и оканчиваться на \"-\"!");
            }
            continue;
        }
        const std::string text = epd::packageText(header, rows, b.environment());
        // Reads the text back without a file in between. A number that was altered or cut on its
        // way into the comment would differ here.
        const epd::LoadedPackage loaded = epd::readPackage(text, epd::PackageSource::Journal);
        EXPECT_EQ(loaded.header.outgoingNumber, c.number);
    }
}

TEST(EpdBuild, RefusalsWriteNoFile) {
    struct Case {
        std::string name;
        // Runs before the build and may change the folder, the header or the rows. It does not see
        // the environment, which is made after it.
        std::function<void(Builder&, EpdHeader&, std::vector<EpdRow>&)> setUp;
        std::function<std::string(const Builder&)> message;
    };
    const std::vector<Case> cases = {
        {"refused extension",
         [](Builder& b, EpdHeader&, std::vector<EpdRow>& rows) {
             // The first row is a good PDF, so one bad scan must stop the whole package rather
             // than be left out of it.
             rows.push_back(primaryRow(
                 "2", b.folder.write("scan.jpg", generatedScan(ScanShape::Jpeg, 20000, 5))));
         },
         [](const Builder&) { return std::string("scan.jpgнедопустимый тип файла"); }},
        {"empty list", [](Builder&, EpdHeader&, std::vector<EpdRow>& rows) { rows.clear(); },
         [](const Builder&) {
             return std::string("Список документов ЭПД пуст: нечего выгружать.");
         }},
        {"missing output folder",
         [](Builder& b, EpdHeader&, std::vector<EpdRow>&) {
             fs::create_directory(b.folder.file("out"));
         },
         [](const Builder&) { return std::string(); }},
    };
    for (const auto& c : cases) {
        Builder b;
        EpdHeader header = primaryHeader();
        std::vector<EpdRow> rows = {
            primaryRow("1", b.folder.write("a.pdf", generatedScan(ScanShape::Pdf, 20000, 6)))};
        c.setUp(b, header, rows);
        auto environment = b.environment();
        // The environment exists only now, so the folder that is not there is set here and not in
        // the case's setUp.
        if (c.name == "missing output folder")
            environment.outputFolder = b.folder.file("nowhere").string();
        // The user agrees, so an empty result comes from the refusal and not from a declined
        // question.
        b.prompts.answerNext(PromptAnswer::Yes);
        EXPECT_FALSE(epd::buildPackage(header, rows, environment)) << c.name;
        const std::string expected = c.name == "missing output folder"
                                         ? "Такой папки нет. " + b.folder.file("nowhere").string()
                                         : c.message(b);
        EXPECT_EQ(b.prompts.lastMessage().text, expected) << c.name;
        EXPECT_TRUE(b.packages().empty()) << c.name;
    }

    Builder declined;
    declined.prompts.answerNext(PromptAnswer::No);
    // The list is empty too, yet one message is all that appears: the question comes first, and No
    // ends the build before the empty list is mentioned.
    EXPECT_FALSE(epd::buildPackage(primaryHeader(), {}, declined.environment()));
    EXPECT_EQ(declined.prompts.messageTexts().size(), 1u);
}

TEST(EpdBuild, RefusesAPackageOverFifteenMegabytes) {
    Builder b;
    // Incompressible scans whose package text comes to 15.01 MB.
    std::vector<EpdRow> rows;
    // Every 48 bytes become 64 characters and a CR LF, 66 in all. 5,722,000 bytes thus give
    // 7,867,750, and two scans 15,735,500, about 15.007 MB; the archive headers and the XML around
    // them keep it at 15.01. A change in line length or in how random data is packed can move this
    // figure.
    const std::size_t sizes[] = {5722000, 5722000};
    for (std::size_t i = 0; i < 2; ++i) {
        std::string bytes(sizes[i], '\0');
        // Fixed seeds give the same bytes on every run, so the size in the message is stable, and
        // the two files differ.
        std::mt19937 random(static_cast<std::uint32_t>(i + 7));
        for (char& c : bytes)
            c = static_cast<char>(random());
        rows.push_back(primaryRow(std::to_string(i + 1),
                                  b.folder.write("big" + std::to_string(i) + ".pdf", bytes)));
    }
    b.prompts.answerNext(PromptAnswer::Yes);
    EXPECT_FALSE(epd::buildPackage(primaryHeader(), rows, b.environment()));
    EXPECT_EQ(b.prompts.lastMessage().text,
              "РАЗМЕР XML-файла ДЛЯ ПЕРЕДАЧИ ПРЕВЫШАЕТ  \r\n\r\nДОПУСТИМОЕ ЗНАЧЕНИЕ  15 Мб  "
              "(15.01 Мб)");
    EXPECT_EQ(b.prompts.lastMessage().caption, "Сообщение");
    // The limit is on the finished XML, not on the scans, and going over it must leave nothing in
    // the output folder.
    EXPECT_TRUE(b.packages().empty());
}

// An incompressible scan of 8 MB makes one Base64 text node of about 11 MB,
// beyond the XML reader's default limit for a single text: the package must
// still load as a document (to be signed, sent and viewed) and come back whole.
TEST(EpdBuild, APackageWithALargeScanLoadsBackAsACustomsDocument) {
    Builder b;
    // In Base64 with its line ends this comes to about 11,000,000 bytes, 10.5 MB, which stays
    // under the 15 MB limit, so the build itself succeeds.
    std::string scan(8'000'000, '\0');
    std::mt19937 random(11);
    for (char& c : scan)
        c = static_cast<char>(random());
    std::vector<EpdRow> rows = {primaryRow("1", b.folder.write("large.pdf", scan))};
    b.prompts.answerNext(PromptAnswer::Yes);
    auto built = epd::buildPackage(primaryHeader(), rows, b.environment());
    ASSERT_TRUE(built);
    documents::CustomsDocument document = documents::loadCustomsDocument(built->file);
    EXPECT_EQ(documents::detectKind(document).kind, documents::DocumentKind::ArchiveRequest);
    xmlNode* zipped = document.find("ZIP");
    ASSERT_NE(zipped, nullptr);
    // Reading turns CR LF into LF, so 48 bytes count as 65 characters: about 10,833,000 for this
    // scan, above the 10,000,000 at which libxml2 stops by default.
    EXPECT_GT(text(zipped).size(), 10'000'000u);
}

}  // namespace
}  // namespace kordon::testing
