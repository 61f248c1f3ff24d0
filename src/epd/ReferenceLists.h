#pragma once
// The reference lists shipped beside the program ("pto.csv",
// "NSI_TS_DOC_TAM_OFR.csv", "PDTipDoc.csv"): reading them, the warnings for
// a missing file, the value each picker takes, and the lookup of the names of
// kinds of documents.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"

namespace kordon::epd {

enum class ReferenceList {
    DocumentKinds,         // classifier of kinds of documents and information
    CustomsDocumentTypes,  // types of customs documents for ЭПД
    CustomsPosts,          // customs posts (ПТО)
};

// One line of a list: its ";"-separated fields (the first is the code, the
// second the name).
struct ReferenceRow {
    std::vector<std::string> fields;  // UTF-8
    const std::string& code() const;
    const std::string& name() const;
};

std::string referenceFileName(ReferenceList list);
std::string pickerTitle(ReferenceList list);
std::filesystem::path referenceFile(const std::filesystem::path& programFolder, ReferenceList list);
// The warning for a missing file.
std::string missingListWarning(ReferenceList list, const std::filesystem::path& file);

class ReferenceListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the bytes of a list. Accepted encodings: Windows-1251 (as the suite
// writes the lists) and UTF-8 with or without a byte-order mark; a file that
// is well-formed UTF-8 is read as UTF-8, any other as Windows-1251. Fields
// are separated by ";"; a field in double quotes may hold ";" and doubled
// quotes. Empty lines are skipped; lines end with CR LF or LF.
std::vector<ReferenceRow> readReferenceList(std::string_view bytes);

// Reads a list file; nullopt after the warning (title "Предупреждение") when
// the file is missing. Throws ReferenceListError when it cannot be read.
std::optional<std::vector<ReferenceRow>> loadReferenceList(
    const std::filesystem::path& programFolder, ReferenceList list, Prompts& prompts);

// The value a picker takes from a chosen cell: the code for the two ЭПД
// lists; for the customs posts the cell to the left of the selected one (the
// code beside the selected name). nullopt when there is nothing to take.
std::optional<std::string> pickerValue(ReferenceList list, const ReferenceRow& row,
                                       std::size_t selectedColumn);

// The picker window: shows the rows under the title, returns the chosen row
// and column, or nullopt for "Отмена".
struct PickedCell {
    std::size_t row = 0;
    std::size_t column = 0;
};
using PickerWindow = std::function<std::optional<PickedCell>(
    const std::string& title, const std::vector<ReferenceRow>& rows)>;

// Opens a picker for `field`: the field takes the chosen value, or keeps its
// value when the file is missing or the picker is cancelled. True when the
// field changed.
bool pickInto(std::string& field, const std::filesystem::path& programFolder, ReferenceList list,
              Prompts& prompts, const PickerWindow& window);

// The kinds of documents as the ЭПД builder looks names up (kod 10, name 100
// characters), loaded from every line of the list.
class DocumentKindsLookup {
public:
    void load(const std::vector<ReferenceRow>& rows);
    // Loads the list file; false after the warning when it is missing.
    bool load(const std::filesystem::path& programFolder, Prompts& prompts);
    // The name of a code; empty when the code is not in the list.
    std::string nameOf(const std::string& code) const;
    std::size_t size() const { return names_.size(); }

private:
    std::map<std::string, std::string> names_;
};

}  // namespace kordon::epd
