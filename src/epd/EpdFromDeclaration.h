#pragma once
// Filling a new ЭПД package from a declaration: the header (outgoing number,
// declaration number and type, sender) and one list row per distinct
// document presented for the goods, with the goods items that present it
// merged into ranges.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "documents/CustomsDocument.h"
#include "epd/EpdPackage.h"

namespace kordon::epd {

// The declaration kinds a package can be filled from.
enum class DeclarationKind { EGTD, EKDT, EZVT, RS, ODT };

// Element names and the type code of a kind.
struct DeclarationKindFacts {
    std::string_view abbreviation;  // "ЭГТД", ... as the journal's tipdoc
    std::string_view typeCode;      // "DT", "KT", "ZVT", "RS"
    std::string_view shipment;      // goods shipment element
    std::string_view item;          // goods item element
    std::string_view presented;     // presented documents element
    std::string_view column;        // box of the declaration: "44" or "19"
};
const DeclarationKindFacts& factsOf(DeclarationKind kind);

inline constexpr std::string_view kRecordRefusal =
    "Для данного типа документа формирование ЭПД недоступно.";
inline constexpr std::string_view kFileRefusal =
    "Для данного типа документа \"формирование ЭПД из ЭТД\" недоступно.";

// The kind of a journal record's `tipdoc`: one of ЭГТД, ЭКДТ, ЭЗВТ, РС, ОДТ
// exactly; nullopt for every other type (also an empty one).
std::optional<DeclarationKind> declarationKindOfRecord(std::string_view tipdoc);

// The kind of a declaration file by its recognised document kind: a goods
// declaration gives ЭГТД (РС when it is a gd:GoodsDeclaration of declaration
// kind РС), a correction ЭКДТ, a release application ЭЗВТ.
std::optional<DeclarationKind> declarationKindOfFile(const documents::CustomsDocument& document);

// Merges one presented document of goods item `item` into the list: extends
// the row of the same code, number and date, or appends a row. Throws
// EpdError when the row's last item or `item` is not a number.
void mergePresentedDocument(std::vector<EpdRow>& rows, DeclarationKind kind,
                            const std::string& code, const std::string& number,
                            const std::string& date, const std::string& item);

struct DeclarationFill {
    EpdHeader header;
    std::vector<EpdRow> rows;
};

// Fills header and rows from a loaded declaration of a known kind: kind
// "ПЕРВИЧНЫЙ", the type code, the sender, for a file the numbers from its
// comments and casdo:InternalDocId, and the goods' presented documents. A
// merge failure is shown and ends the filling with the rows made so far.
void fillFromDeclaration(const documents::CustomsDocument& document, DeclarationKind kind,
                         bool fromFile, DeclarationFill& fill, Prompts& prompts);

// "Новый из ЭTД ": from a journal record's source document text (fetched by
// the caller). `remark` and `regNo` are the record's. Refusals are shown;
// the fill is then empty.
DeclarationFill fillFromRecord(std::string_view tipdoc, const std::string& remark,
                               const std::string& regNo, const std::string& sourceDocument,
                               Prompts& prompts);

// "Новый из XML файла": from a declaration file. Refusals are shown; the
// header then holds only what was set before the refusal.
DeclarationFill fillFromFile(const std::filesystem::path& file, Prompts& prompts);

}  // namespace kordon::epd
