/*
 * Extracts package header values and a merged list of presented documents from a customs
 * declaration's XML tree. The record and file entry points each settle the declaration kind, parse
 * the source and hand over to fillFromDeclaration; the kind decides which element names are
 * searched. The goods items are walked in document order, and each presented document goes through
 * mergePresentedDocument, which extends a matching row or adds one. Refusals and parse errors are
 * shown through the prompts, and the caller receives whatever had been filled by then.
 */
#include "epd/EpdFromDeclaration.h"

#include <charconv>

#include "base/TextCase.h"
#include "documents/DocumentKind.h"

namespace kordon::epd {

namespace {

// factsOf indexes this table with the enumerator's numeric value, so the entries must stay in the
// order EGTD, EKDT, EZVT, RS, ODT. A new kind needs its row at the same position as its
// enumerator.
constexpr DeclarationKindFacts kFacts[] = {
    {"ЭГТД", "DT", "cacdo:DeclarationGoodsShipmentDetails", "cacdo:DeclarationGoodsItemDetails",
     "cacdo:PresentedDocDetails", "44"},
    {"ЭКДТ", "KT", "cacdo:GDCGoodsShipmentDetails", "cacdo:GDCGoodsItemDetails",
     "cacdo:PresentedDocDetails", "44"},
    {"ЭЗВТ", "ZVT", "cacdo:GRAGoodsShipmentDetails", "cacdo:GRAGoodsItemDetails",
     "cacdo:GRAPresentedDocDetails", "19"},
    {"РС", "RS", "cacdo:DeclarationGoodsShipmentDetails", "cacdo:DeclarationGoodsItemDetails",
     "cacdo:PresentedDocDetails", "44"},
    {"ОДТ", "DT", "cacdo:DeclarationGoodsShipmentDetails", "cacdo:DeclarationGoodsItemDetails",
     "cacdo:PresentedDocDetails", "44"},
};

// Common names accepted for every kind: the shipment name is tried only when the kind's own is
// absent, while the item name is accepted side by side with the kind's own.
constexpr std::string_view kCommonShipment = "cacdo:GDGoodsShipmentDetails";
constexpr std::string_view kCommonItem = "cacdo:GDGoodsItemDetails";

// The whole text must be a number: "12" gives 12, but an empty text, "12a", " 12" or a value too
// large for long long gives nullopt.
std::optional<long long> integer(std::string_view text) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Removes the first occurrence only and returns the text unchanged when there is none, so calls
// for alternative spellings of a marker can be chained.
std::string withoutFirst(std::string text, std::string_view part) {
    std::size_t at = text.find(part);
    if (at != std::string::npos)
        text.erase(at, part.size());
    return text;
}

void showRefusal(Prompts& prompts, std::string_view text) {
    prompts.inform(std::string(text), "Сообщение", PromptIcon::Warning);
}

}  // namespace

const DeclarationKindFacts& factsOf(DeclarationKind kind) {
    return kFacts[static_cast<int>(kind)];
}

// The comparison after trimming is exact, letter case included. The loop bound must match the
// number of entries in kFacts.
std::optional<DeclarationKind> declarationKindOfRecord(std::string_view tipdoc) {
    const std::string_view type = trimBlanks(tipdoc);
    for (int i = 0; i < 5; ++i)
        if (kFacts[i].abbreviation == type)
            return static_cast<DeclarationKind>(i);
    return std::nullopt;
}

// ODT is never returned here; it can only come from a record's tipdoc. Its table row differs from
// that of EGTD in the abbreviation alone.
std::optional<DeclarationKind> declarationKindOfFile(const documents::CustomsDocument& document) {
    switch (documents::detectDocumentKind(document)) {
        case documents::DocumentKind::GoodsDeclaration:
            if (document.has("gd:GoodsDeclaration") &&
                document.text("casdo:DeclarationKindCode") == "РС")
                return DeclarationKind::RS;
            return DeclarationKind::EGTD;
        case documents::DocumentKind::DeclarationCorrection:
            return DeclarationKind::EKDT;
        case documents::DocumentKind::ReleaseApplication:
            return DeclarationKind::EZVT;
        default:
            return std::nullopt;
    }
}

// Only the last element of the row's item list is compared, so ranges form when the goods items
// arrive in ascending order. For items 1, 2, 3, 5, 6 the list grows as "1", "1-2", "1-3", "1-3,5",
// "1-3,5-6".
void mergePresentedDocument(std::vector<EpdRow>& rows, DeclarationKind kind,
                            const std::string& code, const std::string& number,
                            const std::string& date, const std::string& item) {
    for (EpdRow& row : rows) {
        if (row.Document_DocCode != code || row.Document_DocNumber != number ||
            row.Document_DocDate != date)
            continue;
        std::string& items = row.Document_ItemNumb;
        const std::size_t comma = items.rfind(',');
        const std::string last = comma == std::string::npos ? items : items.substr(comma + 1);
        std::string start = last;
        std::string end = last;
        // A range is split into its two ends so that the start can be kept while the end moves on.
        // An open range such as "4-" counts as ending at its start, 4.
        if (std::size_t dash = last.rfind('-'); dash != std::string::npos) {
            start = last.substr(0, dash);
            end = last.substr(dash + 1);
            if (end.empty())
                end = start;
        }
        const auto endNumber = integer(end);
        const auto itemNumber = integer(item);
        if (!endNumber || !itemNumber)
            throw EpdError("Список товаров документа №п/п " + row.N + " (\"" + items +
                               "\") нельзя дополнить номером товара \"" + item +
                               "\": последний элемент \"" + last + "\"",
                           "Ошибка", PromptIcon::Error);
        // The next number in sequence replaces the last element and keeps everything up to the
        // preceding comma: "1-3,5" with item 6 keeps "1-3," and adds "5-6". Any other number is
        // appended after a comma.
        if (*itemNumber == *endNumber + 1)
            items =
                items.substr(0, comma == std::string::npos ? 0 : comma + 1) + start + "-" + item;
        else
            items += "," + item;
        return;
    }
    // The first sighting of a document stores its item as given; integer() judges it only when a
    // later item meets this row.
    EpdRow row;
    row.N = std::to_string(rows.size() + 1);
    row.Document_DocCode = code;
    row.Document_DocNumber = number;
    row.Document_DocDate = date;
    row.Document_Column = std::string(factsOf(kind).column);
    row.Document_DocType = "1";
    row.Document_ItemNumb = item;
    rows.push_back(std::move(row));
}

// Writes into `fill` in place, so a header value the caller has already set survives wherever the
// declaration offers no replacement. fillFromRecord relies on this for its two numbers, which are
// untouched when fromFile is false.
void fillFromDeclaration(const documents::CustomsDocument& document, DeclarationKind kind,
                         bool fromFile, DeclarationFill& fill, Prompts& prompts) {
    const DeclarationKindFacts& facts = factsOf(kind);
    fill.header.kind = EpdKind::Primary;
    fill.header.declarationType = std::string(facts.typeCode);

    if (const xmlNode* declarant = document.find("cacdo:DeclarantDetails")) {
        // The brief name is preferred and the full name stands in for it; with neither, senderName
        // keeps its value.
        const xmlNode* brief = documents::findElementByName(declarant, "csdo:SubjectBriefName");
        if (!brief)
            brief = documents::findElementByName(declarant, "csdo:SubjectName");
        if (brief)
            fill.header.senderName = documents::elementText(brief);
        if (const xmlNode* unp = documents::findElementByName(declarant, "csdo:TaxpayerId"))
            fill.header.senderUnp = documents::elementText(unp);
    }

    if (fromFile) {
        // Only comments at the document's top level, beside the root element, are read. A comment
        // "NOM_REG: 123" loses its marker and the blanks around the number, leaving "123"; the
        // second spelling has a space before the colon.
        for (const xmlNode* node = document.xml()->children; node; node = node->next) {
            if (node->type != XML_COMMENT_NODE || !node->content)
                continue;
            const std::string comment = reinterpret_cast<const char*>(node->content);
            if (comment.find("NOM_REG") != std::string::npos)
                fill.header.regNumber = std::string(
                    trimBlanks(withoutFirst(withoutFirst(comment, "NOM_REG:"), "NOM_REG :")));
            if (comment.find("OUTNUMBER") != std::string::npos)
                fill.header.outgoingNumber =
                    "ЭПД_" + std::string(trimBlanks(withoutFirst(comment, "OUTNUMBER:")));
        }
        // Comes after the comments on purpose: an internal document id replaces a number taken
        // from OUTNUMBER.
        if (document.has("casdo:InternalDocId"))
            fill.header.outgoingNumber = "ЭПД_" + document.text("casdo:InternalDocId");
    }

    const xmlNode* shipment = document.find(facts.shipment);
    if (!shipment)
        shipment = document.find(kCommonShipment);
    // Without a shipment element the header stays as filled above and the existing rows are not
    // cleared.
    if (!shipment)
        return;
    fill.rows.clear();
    // Holds the ordinal of the goods item being walked. It is picked up in passing, so the ordinal
    // element has to come before the presented documents it applies to.
    std::string item;
    try {
        for (const xmlNode* goods = shipment->children; goods; goods = goods->next) {
            if (goods->type != XML_ELEMENT_NODE)
                continue;
            const std::string goodsName = documents::qualifiedName(goods);
            if (goodsName != facts.item && goodsName != kCommonItem)
                continue;
            for (const xmlNode* part = goods->children; part; part = part->next) {
                if (part->type != XML_ELEMENT_NODE)
                    continue;
                const std::string partName = documents::qualifiedName(part);
                if (partName == "casdo:ConsignmentItemOrdinal") {
                    item = documents::elementText(part);
                    continue;
                }
                if (partName != facts.presented)
                    continue;
                // A missing child reads as empty: a document without a date is
                // still its own document, never the previous one's.
                std::string code, number, date;
                for (const xmlNode* field = part->children; field; field = field->next) {
                    if (field->type != XML_ELEMENT_NODE)
                        continue;
                    const std::string fieldName = documents::qualifiedName(field);
                    if (fieldName == "csdo:DocKindCode")
                        code = documents::elementText(field);
                    else if (fieldName == "csdo:DocId")
                        number = documents::elementText(field);
                    else if (fieldName == "csdo:DocCreationDate")
                        date = documents::elementText(field);
                }
                mergePresentedDocument(fill.rows, kind, code, number, date, item);
            }
        }
    } catch (const EpdError& failure) {
        // The rows merged before the failure stay in `fill`; the remaining goods are not visited.
        prompts.show(failure.message());
    }
}

DeclarationFill fillFromRecord(std::string_view tipdoc, const std::string& remark,
                               const std::string& regNo, const std::string& sourceDocument,
                               Prompts& prompts) {
    DeclarationFill fill;
    const auto kind = declarationKindOfRecord(tipdoc);
    if (!kind) {
        showRefusal(prompts, kRecordRefusal);
        return fill;
    }
    // Set only after the kind is accepted, so a refused record returns an untouched fill. They
    // also remain if the source document is blank or cannot be parsed.
    fill.header.outgoingNumber = "ЭПД_" + remark;
    fill.header.regNumber = regNo;
    if (trimBlanks(sourceDocument).empty())
        return fill;
    try {
        documents::CustomsDocument document =
            documents::parseCustomsDocument(sourceDocument, "ЭТД");
        fillFromDeclaration(document, *kind, false, fill, prompts);
    } catch (const documents::DocumentError& error) {
        prompts.inform(error.what(), "Ошибка", PromptIcon::Error);
    }
    return fill;
}

DeclarationFill fillFromFile(const std::filesystem::path& file, Prompts& prompts) {
    DeclarationFill fill;
    // Drops whatever number the header starts with, so that a number present afterwards can only
    // have come from the file.
    fill.header.outgoingNumber.clear();
    try {
        // The file has to be loaded before its kind is known, unlike a record, whose kind comes
        // from tipdoc.
        documents::CustomsDocument document = documents::loadCustomsDocument(file);
        const auto kind = declarationKindOfFile(document);
        if (!kind) {
            showRefusal(prompts, kFileRefusal);
            return fill;
        }
        fillFromDeclaration(document, *kind, true, fill, prompts);
    } catch (const documents::DocumentError& error) {
        prompts.inform(error.what(), "Ошибка", PromptIcon::Error);
    }
    return fill;
}

}  // namespace kordon::epd
