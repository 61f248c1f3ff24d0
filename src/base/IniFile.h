#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kordon {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INI file with the semantics of the Windows profile API that the other
// programs of the suite use on the same file:
//  - sections and keys are matched without regard to letter case (Latin and
//    Cyrillic); the first matching section and key win;
//  - values are read verbatim, with only the blanks around them trimmed;
//  - booleans are written as 1/0 and read as integers, non-zero meaning true;
//  - the file is read and written in Windows-1251 with CR LF line ends;
//  - writing a key rewrites only that line (or appends it to its section, or
//    appends the section), so every other line, comment and unknown key stays
//    exactly as it was;
//  - a missing file reads as empty.
// Texts given to and returned by this class are UTF-8.
class IniFile {
public:
    IniFile() = default;

    // Reads a file. A missing file gives an empty one; a file that exists but
    // cannot be read throws IniError.
    static IniFile load(const std::filesystem::path& path);

    // Reads the bytes of a file in Windows-1251. Never fails: any byte
    // sequence is some INI text.
    static IniFile parse(std::string_view windows1251Bytes);

    // The file's bytes in Windows-1251.
    std::string serialize() const;

    // Writes the file through a temporary file and a rename, so a failed
    // write never leaves half a settings file. A new file is made readable by
    // its owner only (it holds credentials); an existing one keeps its
    // permissions. Throws IniError on failure.
    void save(const std::filesystem::path& path) const;

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // Decimal, or hexadecimal after "$" or "0x", with an optional sign; a
    // missing or unreadable value gives the fallback.
    int readInteger(std::string_view section, std::string_view key, int fallback) const;
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // Throws IniError when the section, key or value holds a character that
    // Windows-1251 cannot store, or a line break.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    void eraseKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::string raw;  // bytes as in the file (Windows-1251), without line end
        LineKind kind = LineKind::Other;
        std::string name;   // section or key name, UTF-8, case-folded for matching
        std::string value;  // key value, UTF-8, trimmed
    };

    static Line parseLine(std::string raw);
    // Index of the section's header line, or npos.
    size_t findSection(std::string_view section) const;
    // Index of the key's line inside the section starting at `header`, or npos.
    size_t findKey(size_t header, std::string_view key) const;
    // One past the last line of the section starting at `header`.
    size_t sectionEnd(size_t header) const;

    std::vector<Line> lines_;
};

}  // namespace kordon
