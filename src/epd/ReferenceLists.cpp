/*
 * Turns the bytes of a list file into rows of UTF-8 fields and takes values from them: one picked
 * cell, or a document name by its code. loadReferenceList finds the file in the program's folder
 * and passes its bytes to readReferenceList, which settles the encoding, cuts the text into lines
 * and has splitFields cut the lines. pickInto runs the whole path for one field: load, window,
 * pickerValue, assignment. DocumentKindsLookup keeps names in a map instead, so one of its load
 * overloads must run before nameOf can find anything.
 */
#include "epd/ReferenceLists.h"

#include <fstream>
#include <sstream>

#include "base/TextCase.h"
#include "base/TextCodec.h"

namespace kordon::epd {

namespace fs = std::filesystem;

namespace {

// code() and name() return references, so their empty answer needs an object that outlives the
// call.
const std::string kEmpty;

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        unsigned minimum = 0;
        unsigned value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, value = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + extra, so a sequence cut off by the end of the
        // text is refused before the loop could read past it.
        if (i + extra >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // The bytes D0 90 start as 0x10 and become (0x10 << 6) | 0x10 = 0x410, which passes the
        // two-byte minimum of 0x80. C0 80 decodes to 0, below that minimum, and is refused as
        // overlong.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Walks the line once with two flags: `quoted` while inside quotes, `fieldStart` until a field has
// its first non-blank character. A quote opens quoting at a field's start and is an ordinary
// character later on. For example, 01; "a;b ""c""" gives the two fields 01 and a;b "c". The last
// field is pushed after the loop, so "a;" gives "a" and an empty field.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool fieldStart = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == ';') {
            fields.push_back(std::string(trimBlanks(field)));
            field.clear();
            fieldStart = true;
        } else {
            field += c;
            // Blanks leave the flag set, so a quote after "; " still opens a quoted field; the
            // blanks themselves go when the field is trimmed.
            if (c != ' ' && c != '\t')
                fieldStart = false;
        }
    }
    // A quote left open at the end of the line closes there, and that field keeps its outer
    // blanks.
    fields.push_back(quoted ? field : std::string(trimBlanks(field)));
    return fields;
}

}  // namespace

const std::string& ReferenceRow::code() const {
    return fields.empty() ? kEmpty : fields[0];
}

const std::string& ReferenceRow::name() const {
    return fields.size() < 2 ? kEmpty : fields[1];
}

std::string referenceFileName(ReferenceList list) {
    switch (list) {
        case ReferenceList::DocumentKinds:
            return "NSI_TS_DOC_TAM_OFR.csv";
        case ReferenceList::CustomsDocumentTypes:
            return "PDTipDoc.csv";
        case ReferenceList::CustomsPosts:
            return "pto.csv";
    }
    return {};
}

std::string pickerTitle(ReferenceList list) {
    switch (list) {
        case ReferenceList::DocumentKinds:
            return "Виды документов и сведений";
        case ReferenceList::CustomsDocumentTypes:
            return "ТИПЫ ТАМОЖЕННЫХ ДОКУМЕНТОВ для ЭПД";
        case ReferenceList::CustomsPosts:
            return "Выбор ПТО для отправки в НАСТД";
    }
    return {};
}

fs::path referenceFile(const fs::path& programFolder, ReferenceList list) {
    return programFolder / referenceFileName(list);
}

std::string missingListWarning(ReferenceList list, const fs::path& file) {
    switch (list) {
        case ReferenceList::DocumentKinds:
            return "ОТСУТСТВУЕТ СПРАВОЧНИК \r\n\r\n" + file.string();
        case ReferenceList::CustomsDocumentTypes:
            return "ОТСУТСТВУЕТ СПРАВОЧНИК  ТИПОВ ТАМОЖЕННЫХ ДОКУМЕНТОВ.\r\n\r\n" + file.string();
        case ReferenceList::CustomsPosts:
            return "ОТСУТСТВУЕТ СПРАВОЧНИК ПТО.\r\n\r\nОБНОВИТЕ ПРОГРАММУ.";
    }
    return {};
}

std::vector<ReferenceRow> readReferenceList(std::string_view bytes) {
    std::string text;
    // The mark settles the encoding, so malformed bytes after it are an error and do not fall back
    // to Windows-1251.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        if (!isUtf8(bytes))
            throw ReferenceListError("the list starts as UTF-8 but is not well-formed UTF-8");
        text = std::string(bytes);
    } else if (isUtf8(bytes)) {
        text = std::string(bytes);
    } else {
        // Cyrillic in Windows-1251 is mostly bytes from C0 up, which UTF-8 does not allow next to
        // each other, so such text fails the test above and arrives here.
        text = windows1251ToUtf8(bytes);
    }
    std::vector<ReferenceRow> rows;
    std::size_t from = 0;
    // Lines are cut before quotes are looked at, so a quoted field cannot span lines. With a final
    // line feed, `from` equals the size once more and yields an empty line, which is skipped.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        std::string_view line(text.data() + from,
                              (end == std::string::npos ? text.size() : end) - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!trimBlanks(line).empty())
            rows.push_back({splitFields(line)});
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return rows;
}

std::optional<std::vector<ReferenceRow>> loadReferenceList(const fs::path& programFolder,
                                                           ReferenceList list, Prompts& prompts) {
    const fs::path file = referenceFile(programFolder, list);
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        prompts.inform(missingListWarning(list, file), "Предупреждение", PromptIcon::Warning);
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // This catches a file that did not open. An empty file sets the failure flag on `bytes`
    // instead, so it passes and gives no rows.
    if (!in)
        throw ReferenceListError("cannot read " + file.string());
    return readReferenceList(bytes.str());
}

std::optional<std::string> pickerValue(ReferenceList list, const ReferenceRow& row,
                                       std::size_t selectedColumn) {
    if (list == ReferenceList::CustomsPosts) {
        // Columns count from 0: selecting column 1 takes fields[0]. Column 0 has nothing to its
        // left, and a column equal to the field count still takes the last field.
        if (selectedColumn == 0 || selectedColumn > row.fields.size())
            return std::nullopt;
        return row.fields[selectedColumn - 1];
    }
    if (row.fields.empty())
        return std::nullopt;
    return row.code();
}

bool pickInto(std::string& field, const fs::path& programFolder, ReferenceList list,
              Prompts& prompts, const PickerWindow& window) {
    std::optional<std::vector<ReferenceRow>> rows = loadReferenceList(programFolder, list, prompts);
    if (!rows)
        return false;
    std::optional<PickedCell> picked = window(pickerTitle(list), *rows);
    // The window's row index is checked here; its column is left to pickerValue, which knows
    // whether the list uses it.
    if (!picked || picked->row >= rows->size())
        return false;
    std::optional<std::string> value = pickerValue(list, (*rows)[picked->row], picked->column);
    if (!value)
        return false;
    field = *value;
    return true;
}

namespace {

// Counts characters by skipping UTF-8 continuation bytes, so no letter is split. Cutting "Акт" to
// 2 stops at the third lead byte, offset 4, and returns "Ак".
std::string cut(const std::string& text, std::size_t characters) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        if (count++ == characters)
            return text.substr(0, at);
    }
    return text;
}

}  // namespace

void DocumentKindsLookup::load(const std::vector<ReferenceRow>& rows) {
    names_.clear();
    // emplace keeps the first name when a code repeats, also when two codes become equal after the
    // cut to 10 characters.
    for (const auto& row : rows)
        names_.emplace(cut(row.code(), 10), cut(row.name(), 100));
}

bool DocumentKindsLookup::load(const fs::path& programFolder, Prompts& prompts) {
    auto rows = loadReferenceList(programFolder, ReferenceList::DocumentKinds, prompts);
    // The names loaded earlier stay in place here, since the map is cleared only once new rows are
    // at hand.
    if (!rows)
        return false;
    load(*rows);
    return true;
}

std::string DocumentKindsLookup::nameOf(const std::string& code) const {
    auto found = names_.find(code);
    return found == names_.end() ? std::string() : found->second;
}

}  // namespace kordon::epd
