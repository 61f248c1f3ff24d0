/*
 * Maps one journal record onto the grid: a table of columns names the fields, storedText finds a
 * field's raw value and cellText turns that into display text. Sorting works on the raw value and
 * searching on the display text, so a change to cellText alters what a search finds but not the
 * order of rows. Text fields are looked up through a table of member pointers, numbers and flags
 * through a chain of name checks, and a name in neither gives an empty text. The remaining
 * functions are small rules on a status, type, sort marker or user id and share no changing state.
 */
#include "ui/main/core/JournalView.h"

#include "base/DateText.h"
#include "base/TextCase.h"
#include "transport/StatusTable.h"

namespace kordon::ui {

// searchRows passes every field name here to cellText, where an unknown name gives an empty text,
// so a misspelling yields blanks instead of an error. Keep kJournalColumnCount equal to the number
// of entries: with fewer entries the array still compiles and ends in blank columns.
const std::array<JournalColumn, kJournalColumnCount> kJournalColumns = {{
    {"date_of", "Дата передачи", "", 110, true},
    {"tipdoc", "Тип", "Тип док-та", 46, true},
    {"file_guid", "Идентификатор файла", "", 250, true},
    {"remark", "Исх.№ документа", "", 158, true, TitleColour::Normal, true},
    {"g05", "Кол-во товаров", "", 0, true, TitleColour::Cream},
    {"reg_no", "Рег.№ документа", "", 150, true},
    {"date_reg", "Дата регистрации", "", 110, true},
    {"app_no", "Номер выпуска", "Сведения о выпуске/ Рег№ ", 129, true},
    {"date_app", "Дата выпуска", "Дата выпуска/ Дата регистр.", 106, true},
    {"status_name", "Статус", "", 100, true},
    {"status_id", "Код статуса", "", 59, true},
    {"date_update", "Дата обновления", "", 110, true},
    {"pto_code", "ПТО", "", 41, true},
    {"revoke", "Отзыв док-та", "Отзыв документа", 49, false},
    {"id", "ID запроса", "", 80, true},
    {"doc_guid", "Идентификатор в НАСТД", "", 0, true},
    {"date_arrival", "Дата принятия ЭПИ в качестве уведомления о прибытии", "", 110, false,
     TitleColour::Cream},
    {"date_storage", "Дата регистрации док-тов для  ВХТ",
     "Дата регистрации док-тов для  временного хранения товаров", 110, false},
    {"storage_no", "Рег. номер док-тов для ВХТ",
     "Рег. номер док-тов для временного хранения товаров", 98, false},
    {"date_vehicleReg", "Дата  регистр. ДТ на трансп. средство",
     "Дата  регистр. декларации на трансп. средство", 110, false},
    {"vehicleReg_no", "Рег.№  ДТ на трансп. средство", "Рег.№  декларации на трансп. средство", 72,
     false},
    {"decisions_info", "Инф-ция о решениях", "Информация о принятых решениях", 79, false},
    {"fl_transit", "Возможность транзита", "", 0, false, TitleColour::Yellow},
    {"fl_restrict", "Наличие ограничений", "", 0, false, TitleColour::Yellow},
    {"lnp", "", "", 0, false},
}};

// Several codes share a colour, so a colour does not identify a status. A code not listed, such as
// 3, takes the default.
Rgb rowBackground(int statusId) {
    switch (statusId) {
        case 8:
        case 19:
        case 20:
            return {201, 228, 228};
        case 6:
            return {255, 255, 0};
        case 7:
        case 11:
            return {254, 224, 230};
        case 2:
            return {249, 239, 238};
        default:
            return kDefaultRowBackground;
    }
}

namespace {

// Null stays distinct from zero: no value gives "", zero gives "0". journalSortOrder depends on
// this, since an empty text counts there as a row without a number.
std::string optionalText(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string optionalText(const std::optional<bool>& value) {
    return value ? (*value ? "True" : "False") : std::string();
}

}  // namespace

namespace {

using transport::JournalRecord;

// The record's members that hold text, by field name.
constexpr std::pair<std::string_view, std::string JournalRecord::*> kTextMembers[] = {
    {"id", &JournalRecord::id},
    {"reg_no", &JournalRecord::reg_no},
    {"app_no", &JournalRecord::app_no},
    {"date_update", &JournalRecord::date_update},
    {"date_reg", &JournalRecord::date_reg},
    {"date_app", &JournalRecord::date_app},
    {"date_arrival", &JournalRecord::date_arrival},
    {"date_storage", &JournalRecord::date_storage},
    {"storage_no", &JournalRecord::storage_no},
    {"date_vehicleReg", &JournalRecord::date_vehicleReg},
    {"vehicleReg_no", &JournalRecord::vehicleReg_no},
    {"decisions_info", &JournalRecord::decisions_info},
    {"file_guid", &JournalRecord::file_guid},
    {"pto_kod", &JournalRecord::pto_kod},
    {"pto_name", &JournalRecord::pto_name},
    {"status_name", &JournalRecord::status_name},
    {"tipdoc", &JournalRecord::tipdoc},
    {"date_of", &JournalRecord::date_of},
    {"revoke", &JournalRecord::revoke},
    {"remark", &JournalRecord::remark},
    {"doc_guid", &JournalRecord::doc_guid},
    {"pto_code", &JournalRecord::pto_code},
    {"lnp", &JournalRecord::lnp},
};

}  // namespace

std::string JournalRecord::*textMemberOf(std::string_view field) {
    // The match is exact and includes letter case. The result is a member pointer, not tied to a
    // record, so a caller can look it up once and apply it to a whole column.
    for (const auto& [name, member] : kTextMembers)
        if (name == field)
            return member;
    return nullptr;
}

std::string storedText(const transport::JournalRecord& r, std::string_view field) {
    if (std::string JournalRecord::*member = textMemberOf(field))
        return r.*member;
    // Only fields that are not text members get this far.
    if (field == "status_id")
        return std::to_string(r.status_id);
    if (field == "koltov")
        return optionalText(r.koltov);
    if (field == "fl_transit")
        return optionalText(r.fl_transit);
    if (field == "fl_restrict")
        return optionalText(r.fl_restrict);
    if (field == "g05")
        return optionalText(r.g05);
    return {};
}

std::string cellText(const transport::JournalRecord& record, std::string_view field) {
    std::string stored = storedText(record, field);
    // The columns whose field name occurs in "date_of date_update date_reg date_app".
    constexpr std::string_view kDateFields = "date_of date_update date_reg date_app";
    // date_arrival, date_storage and date_vehicleReg do not occur in the list and are shown as
    // stored. The emptiness check keeps a missing date blank without calling the formatter.
    if (!stored.empty() && kDateFields.find(field) != std::string_view::npos)
        return formatGatewayDate(stored);
    return stored;
}

bool isNumericField(std::string_view field) {
    // "id" is text in the record but belongs here too: as numbers 9 sorts before 10, while as
    // bytes "10" would come before "9".
    return field == "status_id" || field == "g05" || field == "koltov" || field == "id";
}

SortMarker nextSortMarker(SortMarker marker) {
    // None is a starting state only: no marker leads back to it.
    return marker == SortMarker::Descending ? SortMarker::Ascending : SortMarker::Descending;
}

std::string sortOrderText(std::string_view field, SortMarker marker) {
    std::string order(field);
    // None adds nothing, so it reads the same as Ascending.
    if (marker == SortMarker::Descending)
        order += " desc";
    return order;
}

std::filesystem::path journalLayoutFile(const std::filesystem::path& tempFolder,
                                        std::string_view userId) {
    // The length check comes first because substr throws when the start lies past the end. An id
    // of 36 characters gives its last 12, one of 30 gives 6, and one of 24 or fewer leaves the
    // name as "_grid.ini".
    std::string_view part = userId.size() > 24 ? userId.substr(24, 12) : std::string_view();
    return tempFolder / (std::string(part) + "_grid.ini");
}

std::string statusExplanation(const transport::JournalRecord& row) {
    return toUpperText(transport::statusName(row.status_id));
}

bool newEpdFromDeclarationAllowed(const transport::JournalRecord* row) {
    constexpr std::string_view kDeclarationTypes = "ЭГТД_ЭКДТ_ЭЗВТ_РС_ОДТ";
    // An empty type has to be refused by itself, because find reports an empty text as present at
    // position 0.
    return row && !row->tipdoc.empty() &&
           kDeclarationTypes.find(row->tipdoc) != std::string_view::npos;
}

std::vector<std::size_t> searchRows(const journal::JournalTable& table, std::string_view text) {
    const std::string needle = toUpperText(trimBlanks(text));
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const transport::JournalRecord& record = table.row(i);
        bool matches = needle.empty();
        for (const JournalColumn& column : kJournalColumns) {
            // Stops at the first matching column. Without it the next column's result would
            // overwrite the match; it also lets a blank search take every row without building any
            // cell text.
            if (matches)
                break;
            // Looks through all columns, including those with `shown` false, so a row can match by
            // a value in a column hidden by default. Dates are compared in their display form.
            matches = toUpperText(cellText(record, column.field)).find(needle) != std::string::npos;
        }
        if (matches)
            found.push_back(i);
    }
    return found;
}

}  // namespace kordon::ui
