// The notice renderer over notices of every type, as the gateway stand sends
// them, and over hand-written notices for the cases the stand never sends.
// Moments in UTC are shown in Minsk time (UTC+3 all year).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "gateway-stand/NoticeBuilder.h"
#include "messages/NoticeRenderer.h"

namespace kordon::messages {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The expected texts hold local times, so the zone of the whole process is set before the first
// test runs: 07:00Z must come out as 10:00 on whatever machine runs it. The tzset call makes the C
// library take up the new TZ value.
class MinskTime : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TZ", "Europe/Minsk", 1);
        tzset();
    }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. Googletest owns the object and deletes it, so nothing here may do so.
const auto* const kMinsk = ::testing::AddGlobalTestEnvironment(new MinskTime);

// A SOAP envelope around a body text, as the gateway frames every notice.
std::string envelope(const std::string& body) {
    // The body goes in unescaped, so callers can pass markup, and must escape by hand what should
    // arrive as text.
    return R"(<?xml version="1.0" encoding="utf-8"?>)"
           R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header/><s:Body>)" +
           body + "</s:Body></s:Envelope>";
}

// Only type, section and text vary. The other cells are fixed, which is why the expected rows made
// from this helper share "g33", "ERR.16", "02" and "1". The arguments are not escaped, so they
// must not hold markup characters.
std::string entryXml(const std::string& type, const std::string& section, const std::string& text) {
    return "<Entry><Type>" + type + "</Type><Section>" + section +
           "</Section><Field>g33</Field><Code>ERR.16</Code><SubCode>02</SubCode><GoodsNumber>" +
           "1</GoodsNumber><Text>" + text + "</Text></Entry>";
}

// Carries its own two line breaks in front. A text that has nothing before the section therefore
// starts with them, as the case ProtocolWithoutCount expects.
const std::string kFlkHeading = "\r\n\r\n   ===  Форматно-логический контроль  ===";

// Entry type "0" is shown as "Ошибка" and "1" as "Предупреждение". The second entry has an empty
// subcode, which must stay as an empty cell so that the cells after it keep their columns.
stand::ControlLog twoEntryLog() {
    return {"2026-12-16T07:00:00Z",
            {{"0", "Графа 16", "g16", "ERR.1", "01", "1", "Код не найден"},
             {"1", "Графа 33", "g33", "WRN.2", "", "2", "Проверьте код"}}};
}

// One notice and what renderNotice must make of it. The cases fill the members by position, so a
// new member belongs at the end, with a default. A case that stops after text expects no rows, no
// caption and a grid of the Protocol kind.
struct Case {
    const char* name;
    // The code handed to renderNotice beside the XML. It chooses the heading and the way the body
    // is read, except that a SOAP fault overrides it.
    std::string type;
    std::string xml;
    // The renderer's headings are not the type names of the message list: type 6 is "Необходимость
    // исполнения требований" here and "Исполнение требований" in the list.
    std::string heading;
    // Compared to the byte, with line breaks and the uneven blanks around "=". Some notices begin
    // with one or two line breaks and others with none, so these cannot be evened out in one place
    // without changing the cases.
    std::string text;
    Rows rows = {};
    // Does double duty: an empty caption also means that protocolShown must be false.
    std::string caption = {};
    // Stays Protocol for notices that have no protocol at all; only the review results expect
    // Decisions.
    ProtocolGrid::Kind kind = ProtocolGrid::Kind::Protocol;
};

std::vector<Case> cases() {
    using namespace stand;
    std::vector<Case> all;
    // The grid puts its own number before the seven fields of an entry, which makes eight cells.
    // The 2 in the text and in the caption is the entry count of the log, and 07:00Z shows as
    // 10:00.
    all.push_back(
        {"RejectionWithProtocol",
         "2",
         rejectionNotice("G", "2026-12-16T07:00:00Z", "Документ не прошел ФЛК", twoEntryLog()),
         "Извещение об отказе в принятии документа в ИСТО",
         "Дата отказа = 16.12.2026 10:00\r\nПричина отказа = Документ не прошел ФЛК" + kFlkHeading +
             "\r\nДата проведения форматно-логического контроля = 16.12.2026 10:00"
             "\r\nКол-во записей в протоколе ФЛК = 2\r\nПодробнее ...",
         {{"1", "Ошибка", "Графа 16", "g16", "ERR.1", "01", "1", "Код не найден"},
          {"2", "Предупреждение", "Графа 33", "g33", "WRN.2", "", "2", "Проверьте код"}},
         "Протокол форматно-логического контроля (2)"});
    // The refusal to register of the description: two errors in the protocol.
    all.push_back(
        {"RefusalToRegisterWithTwoEntries",
         "4",
         envelope("<DocumentReturnNotice xmlns=\"urn:customs.by:ecd:notices:v2\"><NoticeInfo>"
                  "<DocumentID>0f6c8e9e-7d0f-4b0e-9d43-0c3e4a1f2b11</DocumentID>"
                  "<ReturnReason>Отказ по результатам ФЛК</ReturnReason>"
                  "<DateReturned>2018-09-28T08:22:25.7488642Z</DateReturned>"
                  "<ControlLog><ControlDate>2018-09-28T08:22:25Z</ControlDate>"
                  "<EntryCount>2</EntryCount><Entries>" +
                  entryXml("0", "Товар 1. Графа 16 «Код товара». ", "Неверный код") +
                  entryXml("0", "Товар 2. Графа 16 «Код товара». ", "Неверный код") +
                  "</Entries></ControlLog></NoticeInfo></DocumentReturnNotice>"),
         "Извещение об отказе в регистрации документа",
         "Причина отказа = Отказ по результатам ФЛК\r\nДата отказа в регистрации = 28.09.2018 "
         "11:22" +
             kFlkHeading +
             "\r\nДата проведения форматно-логического контроля = 28.09.2018 11:22"
             "\r\nКол-во записей в протоколе ФЛК = 2\r\nПодробнее ...",
         // The reader trims every text node, so the sections lose their last blank.
         {{"1", "Ошибка", "Товар 1. Графа 16 «Код товара».", "g33", "ERR.16", "02", "1",
           "Неверный код"},
          {"2", "Ошибка", "Товар 2. Графа 16 «Код товара».", "g33", "ERR.16", "02", "1",
           "Неверный код"}},
         "Протокол форматно-логического контроля (2)"});
    // Unlike an acceptance, a return with no entries keeps its protocol section: the count line
    // reads 0, the link line stays and the caption ends in (0), while the grid has no rows.
    all.push_back(
        {"ReturnOfType15",
         "15",
         returnNotice("G", "Возврат", "2026-12-16T07:00:00Z", {"2026-12-16T07:00:00Z", {}}),
         "Извещение об отказе в регистрации(возврате) документа",
         "Причина отказа = Возврат\r\nДата отказа в регистрации = 16.12.2026 10:00" + kFlkHeading +
             "\r\nДата проведения форматно-логического контроля = 16.12.2026 10:00"
             "\r\nКол-во записей в протоколе ФЛК = 0\r\nПодробнее ...",
         {},
         "Протокол форматно-логического контроля (0)"});
    // EntryCount 0 hides the protocol section of an acceptance.
    all.push_back({"AcceptanceWithoutEntries", "3",
                   acceptanceNotice("G", "2019-12-18T14:04:02Z", "06611/181219/0001234"),
                   "Извещение о принятии документа в ИСТО",
                   "\r\nДата рассмотрения = 18.12.2019 17:04\r\nНомер = 06611/181219/0001234"});
    // The moment has no zone mark, so 17:04 stays 17:04, where a trailing Z would add three hours.
    // The log has no ControlDate, so the section goes from its heading straight to the count line.
    // Entry type "2" is shown as "Информация".
    all.push_back(
        {"RegistrationWithWarning",
         "5",
         envelope("<DocumentRegistrationNotice><NoticeInfo><DocumentID>G</DocumentID>"
                  "<DateRegistered>2019-12-18T17:04:04</DateRegistered>"
                  "<RegistrationNumber>06611/181219/0001234</RegistrationNumber>"
                  "<ControlLog><EntryCount>1</EntryCount><Entries>" +
                  entryXml("2", "Графа 44", "Сведения приняты") +
                  "</Entries></ControlLog></NoticeInfo></DocumentRegistrationNotice>"),
         "Извещение о номере регистрации документа",
         "\r\nДата регистрации = 18.12.2019 17:04\r\nНомер = 06611/181219/0001234" + kFlkHeading +
             "\r\nКол-во записей в протоколе ФЛК = 1\r\nПодробнее ...",
         {{"1", "Информация", "Графа 44", "g33", "ERR.16", "02", "1", "Сведения приняты"}},
         "Протокол форматно-логического контроля (1)"});
    // With no entries to show, the text ends after the number, with neither section heading nor
    // link line.
    all.push_back({"RegistrationAsTheStandSendsIt", "5",
                   registrationNotice("G", "2026-12-16T07:00:00Z", "06611/161226/0000001"),
                   "Извещение о номере регистрации документа",
                   "\r\nДата регистрации = 16.12.2026 10:00\r\nНомер = 06611/161226/0000001"});
    // The requirement's number stands on its own line, an empty line after it.
    all.push_back({"Requirement", "6",
                   requirementNotice("ТР-17", "2026-12-16T07:00:00Z", "2026-12-18T07:00:00Z",
                                     "Представить инвойс"),
                   "Необходимость исполнения требований",
                   "\r\nНОМЕР ТРЕБОВАНИЯ = ТР-17\r\n\r\nДата выставления  = 16.12.2026 10:00"
                   "\r\nCрок исполнения  = 18.12.2026 10:00"
                   "\r\n\r\nТРЕБОВАНИЕ (текст) = Представить инвойс"});
    // Here the text starts with two line breaks, and the document id "G" gets no line of its own.
    all.push_back({"RefusalOfPermit", "7",
                   refusalNotice("G", "90", "Запрет ввоза", "2026-12-16T07:00:00Z", "", "0653601"),
                   "Извещение об отказе выдачи разрешения/свидетельства",
                   "\r\n\r\nКод принятого решения = 90\r\nПричина = Запрет ввоза"
                   "\r\nДата отказа = 16.12.2026 10:00\r\nLNP = 0653601"});
    // The enclosed document travels as escaped text, so &lt;Act/&gt; must come back as <Act/>, on
    // a line of its own below the label. The notice holds no decision code, reason or date, and
    // none of their labels appear.
    all.push_back({"RefusalWithEnclosedDocument", "7",
                   envelope("<DocumentRefusalNotice><NoticeInfo><DocumentID>G</DocumentID>"
                            "<RegistrationNumber>BY/1</RegistrationNumber><Document>"
                            "<DocumentType>R.036</DocumentType><DocumentTypeVersion>5.14.3"
                            "</DocumentTypeVersion><DocumentBody>&lt;Act/&gt;</DocumentBody>"
                            "</Document></NoticeInfo></DocumentRefusalNotice>"),
                   "Извещение об отказе выдачи разрешения/свидетельства",
                   "\r\n\r\nПрисвоенный документу регистрационный номер = BY/1"
                   "\r\nКод вида документа = R.036\r\nВерсия формата документа = 5.14.3"
                   "\r\nXML документ \r\n<Act/>"});
    // Filled by position. After the document id "G", the values stand in the same order as the
    // lines expected below, from decision code 10 to the delivery date, so two swapped values
    // would show up there.
    stand::PermissionFields permission{
        "G",       "10",    "ВП/161226/0000001",   "2026-12-16T07:00:00Z", "06611/161226/0000001",
        "0653601", "06536", "2026-12-20T07:00:00Z"};
    all.push_back({"Permission", "8", permissionNotice(permission),
                   "Извещение о выдаче разрешения/свидетельства",
                   "\r\nКод принятого решения = 10\r\nНомер разрешения = ВП/161226/0000001"
                   "\r\nДата разрешения = 16.12.2026 10:00"
                   "\r\nРегистрационный номер документа = 06611/161226/0000001"
                   "\r\nЛНП инспектора = 0653601\r\nКод таможенного органа = 06536"
                   "\r\nСрок доставки = 20.12.2026 10:00"});
    // The reason has colons and a number of its own and must come through whole. The code keeps
    // its "a:" prefix, and the text starts without a line break.
    all.push_back({"ProcessingFault", "9",
                   processingFault("a:ERR.MSG.08", "ЭЦП недействительна :-12: Неверная подпись"),
                   "Извещение об ошибке обработки документа",
                   "Код ошибки = a:ERR.MSG.08\r\nПричина ошибки = ЭЦП недействительна :-12: "
                   "Неверная подпись"});
    // The body is a proper acceptance notice, yet heading and text stay empty: the type code
    // decides, not the root element. The shared test also expects an empty error, so a type that
    // is not rendered does not count as a failure.
    all.push_back(
        {"Type12IsNotRendered", "12", acceptanceNotice("G", "2026-12-16T07:00:00Z", "N"), "", ""});
    all.push_back({"Type1IsNotRendered", "1", envelope("<Anything/>"), "", ""});
    // Only the reason reaches the text; the moment given to the builder has no line.
    all.push_back({"Revocation", "18",
                   revocationNotice("G", "2026-12-16T07:00:00Z", "Ошибка в графе 31"),
                   "Извещение об отзыве ЭТД", "\r\nПричина отзыва = Ошибка в графе 31"});
    // The heading comes from the type and does not depend on the content, so it stays when the
    // notice has only its id and the text is empty.
    all.push_back({"RevocationWithoutReason", "18",
                   envelope("<DocumentRevocationNotice><NoticeInfo><DocumentID>G</DocumentID>"
                            "</NoticeInfo></DocumentRevocationNotice>"),
                   "Извещение об отзыве ЭТД", ""});
    // Written without a zone mark, the moment is shown as it stands, at 21:30 on 1 March. The
    // second label has no blank after its equals sign; the colour view test below depends on that
    // when it splits label and number.
    all.push_back({"Cancellation", "20",
                   cancellationNotice("G", "2021-03-01T21:30:00", "06611/010321/АН0001"),
                   "Извещение об аннулировании документа",
                   "\r\nДата фактического аннулирования документа = 01.03.2021 21:30"
                   "\r\nНомер регистрации аннулирования документа =06611/010321/АН0001"});
    // Both ends of the term are converted from UTC like the other moments. The text opens with two
    // line breaks, and the document id "G" is left out again.
    all.push_back(
        {"IntermediateDecision", "23",
         intermediateDecisionNotice({"G", "31", "2026-12-16T07:00:00Z", "2026-12-26T07:00:00Z",
                                     "Экспертиза", "ООО Бренд", "0653601"}),
         "Промежуточное решение таможенного органа",
         "\r\n\r\nКод принятого решения = 31"
         "\r\nДата начала срока действия промежуточного решения = 16.12.2026 10:00"
         "\r\nДата окончания срока действия промежуточного решения = 26.12.2026 10:00"
         "\r\nДополнительные сведения об промежуточном решении = Экспертиза"
         "\r\nсведения о правообладателе объекта интеллектуальной собственности = "
         "ООО Бренд\r\nЛНП инспектора, принявшего решение = 0653601"});
    // The entries of this log are decisions: only the last of their seven fields is shown, after
    // the row number, so a row has two cells instead of eight. The section has its own heading,
    // its own caption and no link line, yet the caption still makes protocolShown true.
    all.push_back({"ReviewResults",
                   "27",
                   reviewResultsNotice("G", "2026-12-16T07:00:00Z", "ЭПИ/1",
                                       {"2026-12-16T07:00:00Z",
                                        {{"", "", "", "", "", "", "Ввоз разрешён"},
                                         {"", "", "", "", "", "", "Нужна проверка"}}}),
                   "Извещение о результатах рассмотрения ЭПИ уполномоченными органами",
                   "\r\nДата рассмотрения   =   16.12.2026 10:00\r\nНомер   =   ЭПИ/1"
                   "\r\n\r\n  ===  Решение, принятое в отношении товаров  ==="
                   "\r\nДата рассмотрения =16.12.2026 10:00\r\nКол-во записей =2",
                   {{"1", "Ввоз разрешён"}, {"2", "Нужна проверка"}},
                   "Список решений, принятыхе в отношении товаров (2)",
                   ProtocolGrid::Kind::Decisions});
    // What a notice lacks is left out, never a crash.
    all.push_back({"NoticeWithoutNoticeInfo", "5", envelope("<DocumentRegistrationNotice/>"),
                   "Извещение о номере регистрации документа", ""});
    // Even an empty body is no error as long as the envelope is well-formed XML: the type gives
    // the heading and the text stays empty.
    all.push_back(
        {"EnvelopeWithoutNotice", "3", envelope(""), "Извещение о принятии документа в ИСТО", ""});
    // A fault keeps both labels with nothing after them, where other notices drop the whole line.
    // The value s:Receiver stands directly under Code and must not be taken for the code of the
    // error, which is read from the Subcode.
    all.push_back({"FaultWithoutSubcodeOrReason", "9",
                   envelope("<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code></s:Fault>"),
                   "Извещение об ошибке обработки документа",
                   "Код ошибки = \r\nПричина ошибки = "});
    // A protocol without a count: the heading of the section, no link, no tab.
    all.push_back({"ProtocolWithoutCount",
                   "2",
                   envelope("<DocumentRejectionNotice><NoticeInfo><ControlLog><Entries>" +
                            entryXml("0", "Графа 1", "Ошибка") +
                            "</Entries></ControlLog></NoticeInfo></DocumentRejectionNotice>"),
                   "Извещение об отказе в принятии документа в ИСТО",
                   kFlkHeading,
                   {{"1", "Ошибка", "Графа 1", "g33", "ERR.16", "02", "1", "Ошибка"}}});
    // An entry type the labels do not know is shown as written.
    all.push_back({"UnknownEntryType",
                   "4",
                   envelope("<DocumentReturnNotice><NoticeInfo><ControlLog><EntryCount>2"
                            "</EntryCount><Entries>" +
                            entryXml("1", "Графа 2", "A") + entryXml("7", "Графа 3", "B") +
                            "</Entries></ControlLog></NoticeInfo></DocumentReturnNotice>"),
                   "Извещение об отказе в регистрации документа",
                   kFlkHeading + "\r\nКол-во записей в протоколе ФЛК = 2\r\nПодробнее ...",
                   {{"1", "Предупреждение", "Графа 2", "g33", "ERR.16", "02", "1", "A"},
                    {"2", "7", "Графа 3", "g33", "ERR.16", "02", "1", "B"}},
                   "Протокол форматно-логического контроля (2)"});
    // A notice under another prefix is shown as the lines of its elements.
    all.push_back({"NoticeUnderAnotherPrefix", "3",
                   envelope("<n:DocumentAcceptanceNotice xmlns:n=\"urn:other:notices\">"
                            "<n:NoticeInfo><n:DocumentID>G</n:DocumentID><n:DateAccepted>"
                            "2019-12-18T17:04:02</n:DateAccepted><n:AcceptanceNumber>A-1"
                            "</n:AcceptanceNumber></n:NoticeInfo></n:DocumentAcceptanceNotice>"),
                   "Извещение о принятии документа в ИСТО",
                   "DocumentID = G\r\nDateAccepted = 2019-12-18T17:04:02\r\nAcceptanceNumber = "
                   "A-1"});
    // A fault that comes as any other type is still the processing error.
    all.push_back({"FaultUnderAnotherType", "3", processingFault("a:ERR.MSG.01", "Сбой"),
                   "Извещение об ошибке обработки документа",
                   "Код ошибки = a:ERR.MSG.01\r\nПричина ошибки = Сбой"});
    // Uses another envelope namespace and the prefix "soap", and its Subcode stands directly in
    // the Fault without a Code around it. The code and the reason must be found all the same.
    all.push_back({"FaultOfSoap11", "9",
                   "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<soap:Body><soap:Fault><soap:Subcode><soap:Value>E.1</soap:Value>"
                   "</soap:Subcode><soap:Reason><soap:Text>Нет доступа</soap:Text></soap:Reason>"
                   "</soap:Fault></soap:Body></soap:Envelope>",
                   "Извещение об ошибке обработки документа",
                   "Код ошибки = E.1\r\nПричина ошибки = Нет доступа"});
    return all;
}

class NoticeRendererTest : public ::testing::TestWithParam<Case> {};

// Renders once and compares the whole result, so a case also fails on something extra, such as a
// row or a line break it does not list.
TEST_P(NoticeRendererTest, RendersHeadingTextAndGrid) {
    const Case& c = GetParam();
    const RenderedNotice out = renderNotice(c.type, c.xml);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.heading, c.heading);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.grid.kind, c.kind);
    EXPECT_EQ(out.grid.rows, c.rows);
    // A row must fill the header of its grid: eight columns for a protocol, two for decisions.
    // This ties the row builders to the header lists checked in the test further down.
    for (const auto& row : out.grid.rows)
        EXPECT_EQ(row.size(), out.grid.header.size());
    EXPECT_EQ(out.protocolCaption, c.caption);
    // The caption and the flag must agree. In ProtocolWithoutCount the grid has a row, but without
    // a count there is no caption, so the flag is false.
    EXPECT_EQ(out.protocolShown, !c.caption.empty());
    // True is kept for type 0, which has a test of its own because its body is not read.
    EXPECT_FALSE(out.sourceDocument);
}

INSTANTIATE_TEST_SUITE_P(EveryType, NoticeRendererTest, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The order of the names must match the order of cells in the rows above. The number column is
// headed "№" in a protocol and has an empty heading in the list of decisions.
TEST(NoticeRenderer, GridHeadersOfProtocolAndDecisions) {
    EXPECT_EQ(ProtocolGrid::protocol().header,
              (std::vector<std::string>{"№", "Тип сообщения", "Графа", "Поле", "Код ошибки",
                                        "Подкод", "Товар", "Описание ошибки"}));
    EXPECT_EQ(ProtocolGrid::decisions().header, (std::vector<std::string>{"", "Решение"}));
}

// Type 0 sets the flag and the heading and leaves the text empty. The error is empty too, although
// the body would fail as XML, which shows that the type is looked at before the body is parsed.
TEST(NoticeRenderer, SourceDocumentIsLeftToTheAccessCheck) {
    // Whatever the body (a signed message is not XML), nothing is read.
    const RenderedNotice out = renderNotice("0", "MIAGCSqGSIb3DQEHAqCAMIACAQEx");
    EXPECT_TRUE(out.sourceDocument);
    EXPECT_EQ(out.heading, "Исходный документ");
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.error, "");
}

// The four bodies are empty, JSON, an envelope that is never closed and tags closed in the wrong
// order. The heading must stay empty as well, although type 3 has one, so a failed read cannot
// pass for an empty acceptance notice.
TEST(NoticeRenderer, TextThatIsNotXmlGivesTheReadersMessageOnly) {
    for (const char* body : {"", "{\"errId\": 5}", "<s:Envelope><s:Body>", "<a><b></a>"}) {
        // Prints the body with a failed check, since the loop runs inside a single test.
        SCOPED_TRACE(body);
        const RenderedNotice out = renderNotice("3", body);
        EXPECT_NE(out.error, "");
        EXPECT_EQ(out.heading, "");
        EXPECT_EQ(out.text, "");
        EXPECT_FALSE(out.protocolShown);
    }
}

TEST(NoticeRenderer, NoticeInTheSuitesCodePageReadsByItsDeclaration) {
    std::string xml = stand::revocationNotice("G", "2026-12-16T07:00:00Z", "Ошибка в графе 31");
    // Swaps the declaration: the text is cut two characters after the start of the first "?>", so
    // the builder's XML has to begin with a declaration. The new one must name the same encoding
    // that the next line converts to, or the Cyrillic reason would be misread.
    xml = R"(<?xml version="1.0" encoding="windows-1251"?>)" + xml.substr(xml.find("?>") + 2);
    const RenderedNotice out = renderNotice("18", utf8ToWindows1251(xml));
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.text, "\r\nПричина отзыва = Ошибка в графе 31");
}

// The numbering starts anew in a second Entries element, but the rows of both go into one grid.
// The foreign element between A and B gives no row and uses up no number, so the first column
// reads 1, 2, 1.
TEST(NoticeRenderer, EntriesAreNumberedFromOneInEachList) {
    const std::string xml = envelope(
        "<DocumentRejectionNotice><NoticeInfo><ControlLog><EntryCount>3</EntryCount><Entries>" +
        entryXml("0", "A", "a") + "<Other/>" + entryXml("0", "B", "b") + "</Entries><Entries>" +
        entryXml("1", "C", "c") + "</Entries></ControlLog></NoticeInfo></DocumentRejectionNotice>");
    const RenderedNotice out = renderNotice("2", xml);
    // Stops the test on a wrong count, because the checks below index the rows directly.
    ASSERT_EQ(out.grid.rows.size(), 3u);
    EXPECT_EQ(out.grid.rows[0][0], "1");
    EXPECT_EQ(out.grid.rows[1][0], "2");
    EXPECT_EQ(out.grid.rows[1][2], "B");
    EXPECT_EQ(out.grid.rows[2][0], "1");
    EXPECT_EQ(out.grid.rows[2][1], "Предупреждение");
}

// The first reason is written, then wiped by DocumentID; the date and the second reason follow.
// The date thus becomes the first line and has no line break in front, and "Первая" is gone.
// Sorting the children or reading them by name would change the result.
TEST(NoticeRenderer, ChildrenFollowTheOrderOfTheNotice) {
    // DocumentID empties the text of a refusal to register wherever it stands.
    const std::string xml = envelope(
        "<DocumentReturnNotice><NoticeInfo><ReturnReason>Первая</ReturnReason>"
        "<DocumentID>G</DocumentID><DateReturned>2019-12-18T17:04:04</DateReturned>"
        "<ReturnReason>Вторая</ReturnReason></NoticeInfo></DocumentReturnNotice>");
    EXPECT_EQ(renderNotice("4", xml).text,
              "Дата отказа в регистрации = 18.12.2019 17:04\r\nПричина отказа = Вторая");
}

// The number "АН/7=1" has an equals sign of its own. The label must end at the first one in the
// line, or part of the number would be coloured as label.
TEST(ColourView, LabelsUpToTheFirstEqualsSignAndTheLinkLine) {
    const RenderedNotice cancellation =
        renderNotice("20", stand::cancellationNotice("G", "2021-03-01T21:30:00", "АН/7=1"));
    const std::vector<ColouredLine> lines = colourLines(cancellation.text);
    const std::string label = "Номер регистрации аннулирования документа =";
    // The text of a cancellation begins with a line break, so the first of the three lines is
    // empty and plain, and the two labelled lines follow.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (ColouredLine{"", ColouredLine::Style::Plain, 0}));
    EXPECT_EQ(lines[1].style, ColouredLine::Style::Labelled);
    // labelBytes counts bytes of the UTF-8 text and includes the equals sign. A Cyrillic letter
    // takes two bytes, so a count of letters would cut the label short.
    EXPECT_EQ(lines[1].text.substr(0, lines[1].labelBytes),
              "Дата фактического аннулирования документа =");
    EXPECT_EQ(lines[2],
              (ColouredLine{label + "АН/7=1", ColouredLine::Style::Labelled, label.size()}));
    // The number keeps the normal font: it starts right after the label.
    EXPECT_EQ(lines[2].text.substr(lines[2].labelBytes), "АН/7=1");

    // Only a line that is exactly "Подробнее ..." becomes the link. With more text after it the
    // line is plain, as it has no equals sign to make a label either.
    const std::vector<ColouredLine> protocol =
        colourLines("Кол-во записей в протоколе ФЛК = 2\r\nПодробнее ...\r\nПодробнее ... ещё");
    ASSERT_EQ(protocol.size(), 3u);
    EXPECT_EQ(protocol[1].style, ColouredLine::Style::Link);
    EXPECT_EQ(protocol[2].style, ColouredLine::Style::Plain);
}

}  // namespace
}  // namespace kordon::messages
