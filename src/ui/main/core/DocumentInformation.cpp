/*
 * Turns a journal row's source document into a plain-text summary. The source is parsed first,
 * then the document type picks a layout by the letters it contains, and a Summary collects labels
 * and element texts for that layout. Elements missing from the document drop out together with
 * their labels. If parsing fails or no layout fits, one of two fixed texts is shown.
 */
#include "ui/main/core/DocumentInformation.h"

#include <optional>

#include "base/DateText.h"
#include "base/TextCase.h"
#include "documents/CustomsDocument.h"

namespace kordon::ui {

namespace {

// Compares bytes and minds case. UTF-8 sequences cannot match from the middle of a character, so
// Cyrillic fragments are found correctly.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A source without any "<" cannot be XML: the gateway keeps a signed message.
bool looksLikeSignedMessage(std::string_view source) {
    // A blank source is excluded first: it has no "<" either, but is no signed message.
    return !trimBlanks(source).empty() && source.find('<') == std::string_view::npos;
}

// Appends the pieces of one layout; each element is searched afresh from the root.
class Summary {
public:
    // Only a reference is kept, so the document must outlive the summary. The layout functions
    // take the Summary by value, and the copy refers to the same document.
    explicit Summary(const documents::CustomsDocument& document) : document_(document) {}

    void add(std::string_view text) { text_ += text; }
    // `label` and the element's text, only when the element is found.
    void element(std::string_view label, std::string_view name) {
        // The test is for the element, not its text: an element that is present but empty still
        // prints its label.
        if (const xmlNode* found = document_.find(name)) {
            text_ += label;
            text_ += documents::elementText(found);
        }
    }
    void date(std::string_view label, std::string_view name) {
        if (const xmlNode* found = document_.find(name)) {
            text_ += label;
            text_ += formatGatewayDate(documents::elementText(found));
        }
    }
    // The declarant, date, outgoing number and certificate of the EEC layouts.
    void declarantDateNumberCertificate() {
        element("\r\n\r\nДЕКЛАРАНТ:          ", "csdo:LastName");
        date("\r\nДАТА ОФОРМЛЕНИЯ:  ", "casdo:SigningDate");
        element("\r\nИСХ №:                 ", "casdo:InternalDocId");
        certificate();
    }
    void certificate() { element("\r\n\r\n\r\nСертификат:         ", "X509SerialNumber"); }
    const documents::CustomsDocument& document() const { return document_; }
    // Moves the text out, so it has to be the last call on a summary.
    std::string take() { return std::move(text_); }

private:
    const documents::CustomsDocument& document_;
    std::string text_;
};

std::string statisticalDeclaration(Summary summary) {
    summary.add("ТИП ДЕКЛАРАЦИИ:   ");
    summary.element("  ", "stat:DeclKind");
    summary.element("  ", "stat:CustomsProcedure");
    summary.element("\r\nКОЛ-ВО ТОВАРОВ:   ", "stat:TotalGoodsNumber");
    summary.element("\r\n\r\nДЕКЛАРАНТ:          ", "cat_ru:PersonSurname");
    summary.date("\r\nДАТА ОФОРМЛЕНИЯ:  ", "stat:ExecutionDate");
    summary.element("\r\nИСХ №:                 ", "stat:RegNumberDoc");
    summary.certificate();
    return summary.take();
}

std::string eecDeclaration(Summary summary, std::string_view tipdoc) {
    summary.add("ТИП ДОКУМЕНТА:   ");
    summary.add(tipdoc);
    summary.add("\r\n\r\nТИП ДЕКЛАРАЦИИ:   ");
    summary.element("  ", "casdo:DeclarationKindCode");
    summary.element("  ", "casdo:CustomsProcedureCode");
    summary.element("  ", "casdo:PreviousCustomsProcedureModeCode");
    // The goods count is held in a different element for types containing "КДТ"; with the wrong
    // name the whole line would vanish, since element() skips what it does not find.
    summary.element("\r\nКОЛ-ВО ТОВАРОВ:   ",
                    contains(tipdoc, "КДТ") ? "casdo:GDCGoodsQuantity" : "casdo:GoodsQuantity");
    summary.declarantDateNumberCertificate();
    return summary.take();
}

std::string valueDeclaration(Summary summary, std::string_view tipdoc) {
    summary.add("ТИП ДОКУМЕНТА:   ");
    summary.add(tipdoc);
    summary.add("\r\n\r\n");
    summary.element("ТИП ДТС:   ", "casdo:CVDFormCode");
    summary.element(" Метод  ", "casdo:ValuationMethodCode");
    summary.element("\r\nКОЛ-ВО ТОВАРОВ:   ", "casdo:ConsignmentItemOrdinal");
    summary.declarantDateNumberCertificate();
    return summary.take();
}

// The two document kinds are tested separately, so a package with both elements gets both lines,
// and one with neither gets none.
std::string epdPackage(Summary summary) {
    const documents::CustomsDocument& document = summary.document();
    summary.add(" ЭПД     (ЭЛЕКТРОННЫЕ ПРИЛАГАЕМЫЕ ДОКУМЕНТЫ)\r\n\r\n");
    if (document.has("DocumentsArchiveRequest"))
        summary.add("Тип документа: ПЕРВИЧНЫЙ");
    if (document.has("DocumentsArchiveRequirement"))
        summary.add("Тип документа:  В ОТВЕТ НА ТРЕБОВАНИЕ ");
    summary.element("\r\nРег.№ док-та, к которому относится ЭПД:   ", "RegNumber");
    // A package without a file list shows neither a count nor file lines.
    if (const xmlNode* files = document.find("Files")) {
        int count = 0;
        std::string lines;
        // libxml2 also lists the whitespace between tags as child nodes, so anything but elements
        // is skipped; otherwise line breaks would be counted as files.
        for (const xmlNode* file = files->children; file; file = file->next) {
            if (file->type != XML_ELEMENT_NODE)
                continue;
            // Counts entries, not names: two entries of which one has a Name give a count of 2 and
            // a single file line.
            ++count;
            for (const xmlNode* item = file->children; item; item = item->next) {
                if (item->type != XML_ELEMENT_NODE)
                    continue;
                const std::string name = documents::qualifiedName(item);
                if (name == "Name")
                    lines += "\r\nИмя файла " + documents::elementText(item);
                else if (name == "Requirement")
                    lines += "\r\nНомер требования " + documents::elementText(item);
            }
        }
        // The lines were gathered apart because the total has to stand above them and is known
        // only after the loop.
        summary.add("\r\n\r\nКол-во документов : " + std::to_string(count));
        summary.add(lines);
    }
    summary.certificate();
    return summary.take();
}

}  // namespace

std::string documentInformationText(std::string_view tipdoc, const std::string& source) {
    std::string text(kInDevelopment);
    std::optional<documents::CustomsDocument> document;
    try {
        // If parsing throws, the optional stays empty, and that is how the code below tells an
        // unreadable source.
        document.emplace(documents::parseCustomsDocument(source, "source", true));
    } catch (const documents::DocumentError&) {
        // Neither XML nor a signed message that could be opened.
    }
    // Covers a signed message that was opened as well as one that could not be. The text set here
    // survives for an opened message only if no layout below replaces it.
    if ((document && document->fromSignedMessage()) ||
        (!document && looksLikeSignedMessage(source)))
        text = kSignedMessageInDevelopment;
    if (!document)
        return text;

    // The layouts are tried in this order; the last one that applies decides.
    if (contains(tipdoc, "ЭСД"))
        text = statisticalDeclaration(Summary(*document));
    // All these types share one layout, so their order does not matter and the first match ends
    // the search. A type containing both "ТД" and "ДТС", such as "ТДТС", is built here and then
    // replaced by the value declaration below.
    for (std::string_view eec : {"КДТ", "ТД", "РС", "ЗВТ", "ЭПИ", "ОДТ"}) {
        if (contains(tipdoc, eec)) {
            text = eecDeclaration(Summary(*document), tipdoc);
            break;
        }
    }
    if (contains(tipdoc, "ДТС"))
        text = valueDeclaration(Summary(*document), tipdoc);
    if (contains(tipdoc, "БД44"))
        text = epdPackage(Summary(*document));
    return text;
}

void showDocumentInformation(const transport::JournalRecord* row, messages::MessageFetch& fetch,
                             Prompts& prompts, journal::RefreshCountdown& countdown) {
    if (!row)
        return;
    const std::string source = fetch.firstMessageOfType(row->id, "0");
    prompts.inform(documentInformationText(row->tipdoc, source),
                   std::string(kDocumentInformationCaption), PromptIcon::Information);
    // The countdown starts afresh once inform has returned; if the fetch throws, it is not
    // restarted.
    countdown.restart();
}

}  // namespace kordon::ui
