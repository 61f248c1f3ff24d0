/*
 * Turns one gateway message, given as a type code and XML, into what the window shows: a heading,
 * a text of CR LF lines, a grid with its caption, or a parse error. The source document and
 * processing faults are settled first; most other types are driven by a table that says what each
 * child of NoticeInfo does. A Renderer carries out those rules on a single shared result, so each
 * step depends on the text and grid left by the steps before it. Notices that do not match the
 * expected names fall back to plain lines. A separate pass later splits the finished text into
 * styled lines and recognises labels by their "=".
 */
#include "messages/NoticeRenderer.h"

#include <cstring>
#include <exception>
#include <optional>

#include "base/DateText.h"
#include "documents/CustomsDocument.h"

namespace kordon::messages {

namespace {

// Used both to join lines here and to split them again in colourLines, so the two stay in step.
constexpr std::string_view kBreak = "\r\n";

// How a labelled value joins the text so far.
enum class Join {
    Break,            // CR LF, then label and value
    NoBreak,          // label and value right after the text so far
    BreakIfNotEmpty,  // CR LF only when the text so far is not empty
};

// What a child of NoticeInfo does to the rendering.
enum class Act {
    Nothing,
    Clear,            // the text is emptied
    SingleBreak,      // the text becomes a single CR LF
    Value,            // label and the element's text
    Moment,           // label and the element's moment in display form
    Description,      // label and the text of "Description" found in the element
    RequirementId,    // label and text, then another CR LF
    RequirementText,  // two CR LF, label and text
    Document,         // the enclosed document's kind, version and body
    InlineProtocol,   // the control protocol, always shown
    GatedProtocol,    // the control protocol, only with entries
    DecisionSection,  // the decisions on goods
};

// The child is matched through named(), so a prefixed element does not trigger a rule. The join
// matters for Value, Moment, Description and RequirementId; RequirementText writes its own two
// breaks whatever the join says.
struct Rule {
    const char* child;
    Act act;
    Join join = Join::Break;
    const char* label = "";
};

// One notice type: its name, the notice element under the body and what
// each child of NoticeInfo does. The children are visited in document order.
struct NoticeType {
    std::string_view code;
    const char* heading;
    const char* element;
    // The text before the first child is handled. It stays when NoticeInfo is absent, and is lost
    // as soon as a Clear or SingleBreak rule runs.
    const char* initialText;
    bool gridAtFirstChild;  // the grid is reset when NoticeInfo has a first child
    // Decisions also gives the result its grid before the notice element is looked up, so that
    // grid is there even when the notice is not found.
    ProtocolGrid::Kind gridKind;
    std::vector<Rule> rules;
};

// The table is built once, on the first call, and shared by later calls. The lookup stops at the
// first entry with the wanted code, so a second entry with the same code would never be reached.
const std::vector<NoticeType>& noticeTypes() {
    using K = ProtocolGrid::Kind;
    // The joins rely on the usual order of the children. For type 3, DocumentID leaves a single CR
    // LF, the date follows it with NoBreak, and the number starts a new line: "\r\nДата
    // рассмотрения = ...\r\nНомер = ...". A Break right after SingleBreak, as in type 7, gives an
    // empty line instead.
    static const std::vector<NoticeType> types = {
        {"2",
         "Извещение об отказе в принятии документа в ИСТО",
         "DocumentRejectionNotice",
         "",
         true,
         K::Protocol,
         {{"DocumentID", Act::Nothing},
          {"DateRejected", Act::Moment, Join::BreakIfNotEmpty, "Дата отказа = "},
          {"RejectionReason", Act::Description, Join::BreakIfNotEmpty, "Причина отказа = "},
          {"ControlLog", Act::InlineProtocol}}},
        {"3",
         "Извещение о принятии документа в ИСТО",
         "DocumentAcceptanceNotice",
         "",
         false,
         K::Protocol,
         {{"DocumentID", Act::SingleBreak},
          {"DateAccepted", Act::Moment, Join::NoBreak, "Дата рассмотрения = "},
          {"AcceptanceNumber", Act::Value, Join::Break, "Номер = "},
          {"ControlLog", Act::GatedProtocol}}},
        {"4",
         "Извещение об отказе в регистрации документа",
         "DocumentReturnNotice",
         "",
         true,
         K::Protocol,
         {{"DocumentID", Act::Clear},
          {"ReturnReason", Act::Value, Join::BreakIfNotEmpty, "Причина отказа = "},
          {"DateReturned", Act::Moment, Join::BreakIfNotEmpty, "Дата отказа в регистрации = "},
          {"ControlLog", Act::InlineProtocol}}},
        {"5",
         "Извещение о номере регистрации документа",
         "DocumentRegistrationNotice",
         "",
         false,
         K::Protocol,
         {{"DocumentID", Act::SingleBreak},
          {"DateRegistered", Act::Moment, Join::NoBreak, "Дата регистрации = "},
          {"RegistrationNumber", Act::Value, Join::Break, "Номер = "},
          {"ControlLog", Act::GatedProtocol}}},
        {"6",
         "Необходимость исполнения требований",
         "DocumentRequirementNotice",
         "",
         false,
         K::Protocol,
         {{"RequirementID", Act::RequirementId, Join::Break, "НОМЕР ТРЕБОВАНИЯ = "},
          {"DateIssued", Act::Moment, Join::Break, "Дата выставления  = "},
          {"ExpirationDate", Act::Moment, Join::Break, "Cрок исполнения  = "},
          {"RequirementText", Act::RequirementText, Join::Break, "ТРЕБОВАНИЕ (текст) = "}}},
        {"7",
         "Извещение об отказе выдачи разрешения/свидетельства",
         "DocumentRefusalNotice",
         "",
         false,
         K::Protocol,
         {{"DocumentID", Act::SingleBreak},
          {"ResolutionCode", Act::Value, Join::Break, "Код принятого решения = "},
          {"RefusalReason", Act::Value, Join::Break, "Причина = "},
          {"DateRefused", Act::Moment, Join::Break, "Дата отказа = "},
          {"RegistrationNumber", Act::Value, Join::Break,
           "Присвоенный документу регистрационный номер = "},
          {"LNP", Act::Value, Join::Break, "LNP = "},
          {"Document", Act::Document}}},
        {"8",
         "Извещение о выдаче разрешения/свидетельства",
         "DocumentPermissionNotice",
         "",
         false,
         K::Protocol,
         {{"DocumentID", Act::SingleBreak},
          {"ResolutionCode", Act::Value, Join::NoBreak, "Код принятого решения = "},
          {"PermissionNumber", Act::Value, Join::Break, "Номер разрешения = "},
          {"DatePermitted", Act::Moment, Join::Break, "Дата разрешения = "},
          {"RegistrationNumber", Act::Value, Join::Break, "Регистрационный номер документа = "},
          {"LNP", Act::Value, Join::Break, "ЛНП инспектора = "},
          {"Document", Act::Document},
          {"DestinationCustomsCode", Act::Value, Join::Break, "Код таможенного органа = "},
          {"DateLimit", Act::Moment, Join::Break, "Срок доставки = "}}},
        {"15",
         "Извещение об отказе в регистрации(возврате) документа",
         "DocumentReturnNotice",
         "",
         true,
         K::Protocol,
         {{"DocumentID", Act::Clear},
          {"ReturnReason", Act::Value, Join::BreakIfNotEmpty, "Причина отказа = "},
          {"DateReturned", Act::Moment, Join::BreakIfNotEmpty, "Дата отказа в регистрации = "},
          {"ControlLog", Act::InlineProtocol}}},
        {"20",
         "Извещение об аннулировании документа",
         "DocumentCancellationNotice",
         "",
         false,
         K::Protocol,
         {{"DocumentID", Act::SingleBreak},
          {"DateCancelled", Act::Moment, Join::NoBreak,
           "Дата фактического аннулирования документа = "},
          {"CancelledNumber", Act::Value, Join::Break,
           "Номер регистрации аннулирования документа ="}}},
        {"23",
         "Промежуточное решение таможенного органа",
         "IntermediateSolution",
         "",
         false,
         K::Protocol,
         {{"DocumentID", Act::SingleBreak},
          {"ResolutionCode", Act::Value, Join::Break, "Код принятого решения = "},
          {"DateOn", Act::Moment, Join::Break,
           "Дата начала срока действия промежуточного решения = "},
          {"DateOff", Act::Moment, Join::Break,
           "Дата окончания срока действия промежуточного решения = "},
          {"Reason", Act::Value, Join::Break,
           "Дополнительные сведения об промежуточном решении = "},
          {"CopyrightHolder", Act::Value, Join::Break,
           "сведения о правообладателе объекта интеллектуальной собственности = "},
          {"LNP", Act::Value, Join::Break, "ЛНП инспектора, принявшего решение = "}}},
        {"27",
         "Извещение о результатах рассмотрения ЭПИ уполномоченными органами",
         "ReviewResultsNotice",
         "Извещение о результатах рассмотрения ЭПИ уполномоченными органами\r\n",
         true,
         K::Decisions,
         {{"DocumentID", Act::SingleBreak},
          {"DateAccepted", Act::Moment, Join::NoBreak, "Дата рассмотрения   =   "},
          {"AcceptanceNumber", Act::Value, Join::Break, "Номер   =   "},
          {"ControlLog", Act::DecisionSection}}},
    };
    return types;
}

constexpr const char* kSourceDocumentHeading = "Исходный документ";
constexpr const char* kFaultHeading = "Извещение об ошибке обработки документа";
constexpr const char* kRevocationHeading = "Извещение об отзыве ЭТД";

// libxml2 keeps a namespace prefix apart from the node's name, so this is the local part only. The
// bytes are copied and do not depend on the tree.
std::string localName(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// Both the local name and the qualified name must equal the wanted name, so an element written
// with a prefix is refused even when its local part fits.
bool named(const xmlNode* node, const char* name) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0 &&
           documents::qualifiedName(node) == name;
}

// A null parent gives no visits, so callers can pass a failed lookup straight in. Text, comments
// and other non-element nodes are skipped, and grandchildren are not visited.
template <typename Visit>
void forEachChildElement(const xmlNode* parent, Visit&& visit) {
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            visit(child);
}

// The search of findElementByName by local name, whatever the prefix: for
// the messages that reach us with the customs elements under another prefix.
const xmlNode* findByLocalName(const xmlNode* start, const char* name) {
    // A match in a later child replaces one from an earlier child, so the last subtree holding the
    // name wins. An element that matches is returned at once, without a search inside it.
    const xmlNode* found = nullptr;
    if (!start)
        return nullptr;
    if (start->type == XML_ELEMENT_NODE && std::strcmp(localName(start).c_str(), name) == 0)
        return start;
    forEachChildElement(start, [&](const xmlNode* child) {
        if (const xmlNode* match = findByLocalName(child, name))
            found = match;
    });
    return found;
}

// A missing element reads as empty text, which lets a lookup be nested in the call without a
// check; the label is then written with nothing after it.
std::string textOf(const xmlNode* element) {
    return element ? documents::elementText(element) : std::string();
}

// The protocol section, its caption and its grid, filled while a notice is
// rendered.
class Renderer {
public:
    // Keeps a reference only: the notice must outlive the renderer, and whatever it already holds
    // is added to.
    explicit Renderer(RenderedNotice& out) : out_(out) {}

    // With BreakIfNotEmpty the first labelled value starts the text without an empty line, and the
    // second one gets its CR LF. An empty label or value still takes its line break.
    void labelled(Join join, std::string_view label, const std::string& value) {
        if (join == Join::Break || (join == Join::BreakIfNotEmpty && !out_.text.empty()))
            out_.text += kBreak;
        out_.text += label;
        out_.text += value;
    }

    // Runs one rule for one child. Clear and SingleBreak throw away all text written so far,
    // including that of children that came earlier in the document.
    void apply(const Rule& rule, const xmlNode* child) {
        switch (rule.act) {
            case Act::Nothing:
                break;
            case Act::Clear:
                out_.text.clear();
                break;
            case Act::SingleBreak:
                out_.text = kBreak;
                break;
            case Act::Value:
                labelled(rule.join, rule.label, textOf(child));
                break;
            case Act::Moment:
                labelled(rule.join, rule.label, formatGatewayDate(textOf(child)));
                break;
            // The reason is nested in the element, so Description is searched for below it. The
            // label appears even when no Description is found.
            case Act::Description:
                labelled(rule.join, rule.label,
                         textOf(documents::findElementByName(child, "Description")));
                break;
            case Act::RequirementId:
                labelled(rule.join, rule.label, textOf(child));
                // This extra CR LF and the Break of the next value together leave an empty line
                // under the requirement number.
                out_.text += kBreak;
                break;
            case Act::RequirementText:
                out_.text += kBreak;
                out_.text += kBreak;
                out_.text += rule.label;
                out_.text += textOf(child);
                break;
            case Act::Document:
                enclosedDocument(child);
                break;
            case Act::InlineProtocol:
                protocol(child);
                break;
            // The notice types that use this act do not get a grid at the first child, so the
            // protocol columns must be set here before protocol() adds rows. Without entries the
            // grid, caption and text stay untouched.
            case Act::GatedProtocol: {
                const xmlNode* count = documents::findElementByName(child, "EntryCount");
                // The count is compared as text: only an absent EntryCount or exactly "0" hides
                // the protocol.
                if (!count || textOf(count) == "0")
                    break;
                out_.grid = ProtocolGrid::protocol();
                protocol(child);
                break;
            }
            case Act::DecisionSection:
                decisions(child);
                break;
        }
    }

private:
    // The enclosed document's fields appear in the order they have in the message; children with
    // other names are passed over.
    void enclosedDocument(const xmlNode* document) {
        forEachChildElement(document, [&](const xmlNode* child) {
            if (named(child, "DocumentType")) {
                labelled(Join::Break, "Код вида документа = ", textOf(child));
            } else if (named(child, "DocumentTypeVersion")) {
                labelled(Join::Break, "Версия формата документа = ", textOf(child));
            } else if (named(child, "DocumentBody")) {
                labelled(Join::Break, "XML документ ", "");
                // The empty label puts the body on its own line under the "XML документ " line, so
                // the body's text starts at the left edge.
                labelled(Join::Break, "", textOf(child));
            }
        });
    }

    // Caption and visibility are set together, and both protocol() and decisions() come here only
    // on an EntryCount. Without that element, rows may be filled while the protocol is not marked
    // as shown.
    void showCaption(std::string caption) {
        out_.protocolCaption = std::move(caption);
        out_.protocolShown = true;
    }

    // Inline form: the heading of the section, then the children of ControlLog.
    void protocol(const xmlNode* log) {
        // The two CR LF separate the section from the notice's own values with an empty line.
        out_.text += "\r\n\r\n   ===  Форматно-логический контроль  ===";
        forEachChildElement(log, [&](const xmlNode* child) {
            if (named(child, "ControlDate")) {
                labelled(Join::Break, "Дата проведения форматно-логического контроля = ",
                         formatGatewayDate(textOf(child)));
            } else if (named(child, "EntryCount")) {
                const std::string count = textOf(child);
                labelled(Join::Break, "Кол-во записей в протоколе ФЛК = ", count);
                // The link must fill a whole line, because colourLines compares the complete line
                // with kProtocolLinkLine. Any text joined to it would turn it into an ordinary
                // line.
                labelled(Join::Break, kProtocolLinkLine, "");
                // The number in the caption is the count the message states, not the number of
                // rows read from Entries.
                showCaption("Протокол форматно-логического контроля (" + count + ")");
            } else if (named(child, "Entries")) {
                // Numbering starts from 1 in each Entries element and counts only children named
                // Entry, so other elements leave no gaps. Rows are appended to the grid whose
                // columns the caller has already set.
                std::size_t number = 0;
                forEachChildElement(child, [&](const xmlNode* entry) {
                    if (named(entry, "Entry"))
                        out_.grid.rows.push_back(protocolRow(entry, ++number));
                });
            }
        });
    }

    // Builds one row by field name, so the order of the fields in the message does not matter. A
    // missing field leaves its cell empty, and a repeated field keeps its last value.
    static std::vector<std::string> protocolRow(const xmlNode* entry, std::size_t number) {
        // Eight cells, one for each heading in ProtocolGrid::protocol(); a change to the columns
        // has to be made in both places and in kColumns.
        std::vector<std::string> row(8);
        row[0] = std::to_string(number);
        // Cell 0 is taken by the running number, so the fields start at 1. Column 1 alone is
        // translated: a Type of "2" is shown as "Информация", while a Code of "2" stays "2".
        static const std::pair<const char*, std::size_t> kColumns[] = {
            {"Type", 1},    {"Section", 2},     {"Field", 3}, {"Code", 4},
            {"SubCode", 5}, {"GoodsNumber", 6}, {"Text", 7}};
        forEachChildElement(entry, [&](const xmlNode* child) {
            for (const auto& [name, column] : kColumns) {
                if (named(child, name))
                    row[column] = column == 1 ? entryTypeLabel(textOf(child)) : textOf(child);
            }
        });
        return row;
    }

    // Has the shape of protocol() but writes no link line and fills rows of two cells, matching
    // the headings of ProtocolGrid::decisions().
    void decisions(const xmlNode* log) {
        out_.text += "\r\n\r\n  ===  Решение, принятое в отношении товаров  ===";
        forEachChildElement(log, [&](const xmlNode* child) {
            if (named(child, "ControlDate")) {
                labelled(Join::Break, "Дата рассмотрения =", formatGatewayDate(textOf(child)));
            } else if (named(child, "EntryCount")) {
                const std::string count = textOf(child);
                labelled(Join::Break, "Кол-во записей =", count);
                showCaption("Список решений, принятыхе в отношении товаров (" + count + ")");
            } else if (named(child, "Entries")) {
                std::size_t number = 0;
                forEachChildElement(child, [&](const xmlNode* entry) {
                    if (!named(entry, "Entry"))
                        return;
                    // Declared inside the entry's visit so that an entry without Text gives a
                    // numbered row with an empty decision and not the text of the entry before it.
                    std::string text;
                    forEachChildElement(entry, [&](const xmlNode* field) {
                        if (named(field, "Text"))
                            text = textOf(field);
                    });
                    out_.grid.rows.push_back({std::to_string(++number), text});
                });
            }
        });
    }

    RenderedNotice& out_;
};

// A processing error: the fault's subcode and reason.
std::string faultText(const xmlNode* body, bool anyPrefix) {
    // With anyPrefix the search goes by local name, otherwise by the exact "s:" name. One choice
    // holds for all four lookups, so the two ways are not mixed within one fault.
    auto find = [&](const xmlNode* start, const char* qualified, const char* local) {
        return anyPrefix ? findByLocalName(start, local)
                         : documents::findElementByName(start, qualified);
    };
    const xmlNode* subcode = find(body, "s:Subcode", "Subcode");
    const xmlNode* reason = find(body, "s:Reason", "Reason");
    // Value is searched for inside Subcode, not in the whole body, because a SOAP 1.2 fault also
    // has a Value directly under Code. In the same way Text is taken from inside Reason.
    return "Код ошибки = " + textOf(find(subcode, "s:Value", "Value")) +
           "\r\nПричина ошибки = " + textOf(find(reason, "s:Text", "Text"));
}

// A notice whose element is there under another prefix: its elements with a
// text, in document order, as labelled lines.
void elementLines(const xmlNode* element, std::string& text) {
    // An element with child elements writes no line of its own, only those of its descendants: a
    // child A holding B with the text 5 gives "B = 5". Elements with empty text are left out.
    forEachChildElement(element, [&](const xmlNode* child) {
        bool hasElements = false;
        forEachChildElement(child, [&](const xmlNode*) { hasElements = true; });
        if (hasElements) {
            elementLines(child, text);
            return;
        }
        const std::string value = textOf(child);
        if (value.empty())
            return;
        // The text is shared by the whole recursion, so this check puts a break between lines at
        // any depth and none before the first.
        if (!text.empty())
            text += kBreak;
        text += localName(child) + " = " + value;
    });
}

// The local name alone is not enough: the element must belong to the SOAP 1.2 or SOAP 1.1 envelope
// namespace, under whatever prefix. An element named Fault without a namespace is not taken for a
// processing error.
bool isSoapFault(const xmlNode* body) {
    const xmlNode* fault = findByLocalName(body, "Fault");
    return fault && fault->ns && fault->ns->href &&
           (std::strcmp(reinterpret_cast<const char*>(fault->ns->href),
                        "http://www.w3.org/2003/05/soap-envelope") == 0 ||
            std::strcmp(reinterpret_cast<const char*>(fault->ns->href),
                        "http://schemas.xmlsoap.org/soap/envelope/") == 0);
}

}  // namespace

// The order of the headings is the order of the cells that protocolRow fills. The grid starts
// without rows, so assigning it also drops earlier ones.
ProtocolGrid ProtocolGrid::protocol() {
    return {
        Kind::Protocol,
        {"№", "Тип сообщения", "Графа", "Поле", "Код ошибки", "Подкод", "Товар", "Описание ошибки"},
        {}};
}

// The first heading is empty because its column holds only the running number.
ProtocolGrid ProtocolGrid::decisions() {
    return {Kind::Decisions, {"", "Решение"}, {}};
}

// An unknown type is passed through as received, so a new code still shows in the grid; an empty
// type stays empty.
std::string entryTypeLabel(std::string_view type) {
    if (type == "0")
        return "Ошибка";
    if (type == "1")
        return "Предупреждение";
    if (type == "2")
        return "Информация";
    return std::string(type);
}

// The order of the checks matters: the source document comes before parsing, and a fault before
// the lookup by type, so a fault received in place of a notice is shown as a fault. A type code
// that no branch and no table entry knows gives an empty result without an error.
RenderedNotice renderNotice(std::string_view typeCode, std::string_view xml) {
    RenderedNotice out;
    if (typeCode == "0") {
        // The document as sent (possibly a signed message): its text is the
        // XML page; nothing is rendered.
        out.heading = kSourceDocumentHeading;
        // Returned before the XML is parsed, so a source document that does not parse sets no
        // error here.
        out.sourceDocument = true;
        return out;
    }
    // The optional lives outside the try block because the nodes used below are read from this
    // document until the function returns.
    std::optional<documents::CustomsDocument> document;
    try {
        document.emplace(documents::parseCustomsDocument(xml, "", false));
    } catch (const std::exception& error) {
        // A parse failure leaves the heading and text empty and is carried only in the error; the
        // exception does not reach the caller.
        out.error = error.what();
        return out;
    }
    const xmlNode* root = document->root();
    // A message without an "s:Body" element is searched from its root, so a bare notice and one in
    // an envelope with another prefix are handled too.
    const xmlNode* body = documents::findElementByName(root, "s:Body");
    if (!body)
        body = root;

    // Type 9 is treated as a fault even without a Fault element; for the other types the element
    // itself decides.
    if (typeCode == "9" || isSoapFault(body)) {
        out.heading = kFaultHeading;
        // One "s:" element is enough to keep the exact names. The search by local name is used
        // only when both are absent.
        const bool standard = documents::findElementByName(body, "s:Subcode") ||
                              documents::findElementByName(body, "s:Reason");
        out.text = faultText(body, !standard);
        return out;
    }
    if (typeCode == "18") {
        out.heading = kRevocationHeading;
        // The search starts at the root, not the body. Without a Reason the notice has its heading
        // and no text.
        if (const xmlNode* reason = documents::findElementByName(root, "Reason"))
            out.text = "\r\nПричина отзыва = " + textOf(reason);
        return out;
    }
    for (const NoticeType& type : noticeTypes()) {
        if (type.code != typeCode)
            continue;
        out.heading = type.heading;
        out.text = type.initialText;
        if (type.gridKind == ProtocolGrid::Kind::Decisions)
            out.grid = ProtocolGrid::decisions();
        const xmlNode* notice = documents::findElementByName(body, type.element);
        if (!notice) {
            // The notice under another prefix is still shown, as plain lines.
            if (const xmlNode* foreign = findByLocalName(body, type.element)) {
                // The initial text is dropped so that the lines start with the first value. When
                // the element is not found under any prefix, the initial text stays.
                out.text.clear();
                elementLines(foreign, out.text);
            }
            return out;
        }
        const xmlNode* info = documents::findElementByName(notice, "NoticeInfo");
        Renderer renderer(out);
        bool first = true;
        forEachChildElement(info, [&](const xmlNode* child) {
            // Done at the first child element, before its rules, so that the columns exist when
            // ControlLog adds rows. A NoticeInfo without child elements leaves the grid as it was.
            if (first && type.gridAtFirstChild)
                out.grid = type.gridKind == ProtocolGrid::Kind::Decisions
                               ? ProtocolGrid::decisions()
                               : ProtocolGrid::protocol();
            first = false;
            // The text follows the order of the children in the message, not the order of the
            // rules. Children without a rule are ignored, and a repeated child applies its rule
            // again.
            for (const Rule& rule : type.rules)
                if (named(child, rule.child))
                    renderer.apply(rule, child);
        });
        return out;
    }
    return out;
}

// Each line owns a copy of its text, so the result does not depend on the argument. Lines split
// only at CR LF; a lone LF stays inside its line.
std::vector<ColouredLine> colourLines(std::string_view text) {
    std::vector<ColouredLine> lines;
    std::size_t start = 0;
    // The "<=" keeps an empty last line: an empty text gives one empty line, and a text ending in
    // CR LF gives one after the break.
    while (start <= text.size()) {
        std::size_t end = text.find(kBreak, start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ColouredLine coloured{std::string(line)};
        // Tested before the search for "=", so the link line is never styled as a labelled value.
        if (line == kProtocolLinkLine) {
            coloured.style = ColouredLine::Style::Link;
        } else if (std::size_t equals = line.find('='); equals != std::string_view::npos) {
            coloured.style = ColouredLine::Style::Labelled;
            // Counted in bytes, not characters, and including the "=": "LNP = 7" gives 5. The
            // first "=" ends the label, so further ones belong to the value.
            coloured.labelBytes = equals + 1;
        }
        lines.push_back(std::move(coloured));
        // Leaving here is needed for the loop to end: adding the length of the break to npos would
        // wrap round to 1 and start the split again.
        if (end == std::string_view::npos)
            break;
        start = end + kBreak.size();
    }
    return lines;
}

}  // namespace kordon::messages
