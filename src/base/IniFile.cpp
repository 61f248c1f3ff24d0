/*
 * Keeps an INI file as a list of lines, each holding its original bytes next to what parseLine()
 * read from them. Lookups compare the folded names and return line indices, which inserting or
 * erasing lines makes stale. Writes build a new line and pass it through parseLine() as well, so
 * the bytes and the parsed fields agree. serialize() joins only the original bytes, which is why
 * untouched lines keep their text. Changes stay in memory until save() is called.
 */
#include "base/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/TextCase.h"
#include "base/TextCodec.h"

namespace kordon {
namespace {

// Serves both as "character not found" in a text and as "no such line" in lines_.
constexpr size_t npos = std::string::npos;

std::string decode(std::string_view windows1251) {
    return decodeToUtf8Lenient(windows1251, CodePage::Windows1251);
}

// Turns the codec's error into an IniError that quotes the text; `what` says which part it is, in
// a grammatical form that fits after "В".
std::string encode(std::string_view utf8, std::string_view what) {
    try {
        return utf8ToWindows1251(utf8);
    } catch (const TextCodecError&) {
        throw IniError("В " + std::string(what) + " \"" + std::string(utf8) +
                       "\" есть символ, который нельзя записать в кодировке Windows-1251");
    }
}

// Stored names and looked-up names both go through here; folding only one side would make lookups
// miss.
std::string foldCase(std::string_view utf8) {
    return toUpperText(trimBlanks(utf8));
}

// A line break inside a name or value would split it into further lines when the file is read
// again.
void rejectLineBreaks(std::string_view text, std::string_view what) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        throw IniError("В " + std::string(what) + " не может быть перевода строки");
    }
}

// Takes the sign first, then the base prefix: "-$1F" gives -31 and "0x10" gives 16, but "$-5" is
// refused. A prefix or sign without digits, or any stray character as in "12a", gives nullopt.
std::optional<int> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Stops long before long long could overflow. The limit is one above INT_MAX so that the
        // digits of INT_MIN pass; the check after the sign refuses 2147483648 without a minus.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

// Sorts a line by its first non-blank character, then by whether it has "=". Blank lines, ";"
// lines and lines without "=" stay Other and live on only in raw.
IniFile::Line IniFile::parseLine(std::string raw) {
    Line line;
    line.raw = std::move(raw);
    std::string_view text = trimBlanks(line.raw);
    if (text.empty() || text[0] == ';') {
        return line;
    }
    if (text[0] == '[') {
        size_t close = text.find(']');
        line.kind = LineKind::Section;
        // Without a closing bracket the rest of the line is the name: "[Main" is read as section
        // MAIN. Text after the bracket is ignored.
        line.name = foldCase(decode(text.substr(1, close == npos ? npos : close - 1)));
        return line;
    }
    size_t equals = text.find('=');
    if (equals == npos) {
        return line;
    }
    line.kind = LineKind::Key;
    line.name = foldCase(decode(text.substr(0, equals)));
    // The split is at the first "=", so "a=b=c" has the value "b=c". A ";" after the value belongs
    // to it and starts no comment.
    line.value = std::string(trimBlanks(decode(text.substr(equals + 1))));
    return line;
}

IniFile IniFile::load(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw IniError("Не удалось открыть файл " + path.string() + ": " + std::strerror(errno));
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        throw IniError("Не удалось прочитать файл " + path.string());
    }
    return parse(bytes.str());
}

// Accepts LF as well as CR LF. A line end at the very end adds no empty line, since start then
// equals the size and the loop stops.
IniFile IniFile::parse(std::string_view bytes) {
    IniFile file;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string_view raw = bytes.substr(start, end == npos ? npos : end - start);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        file.lines_.push_back(parseLine(std::string(raw)));
        if (end == npos)
            break;
        start = end + 1;
    }
    return file;
}

// Each line gets CR LF, so bare LF ends are converted and a last line without an end gains one.
std::string IniFile::serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += "\r\n";
    }
    return out;
}

void IniFile::save(const std::filesystem::path& path) const {
    // The settings hold credentials (the gateway token, the certificate's and
    // the proxy's passwords): every save leaves the file readable by its owner
    // only, also one that was given wider permissions before.
    try {
        writeFileAtomically(path, serialize(), FileAccess::OwnerOnly);
    } catch (const FileWriteError& error) {
        // Callers of save() thus meet a failed write as an IniError, with the writer's message
        // kept.
        throw IniError(error.what());
    }
}

size_t IniFile::findSection(std::string_view section) const {
    std::string wanted = foldCase(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && lines_[i].name == wanted)
            return i;
    }
    return npos;
}

// For the last section this is lines_.size(), which is a valid place to insert but not to read.
size_t IniFile::sectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section)
        ++i;
    return i;
}

// Searches only below the given header, so keys standing before the first section are kept in the
// file but cannot be found.
size_t IniFile::findKey(size_t header, std::string_view key) const {
    std::string wanted = foldCase(key);
    size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == LineKind::Key && lines_[i].name == wanted)
            return i;
    }
    return npos;
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != npos;
}

// A key with an empty value, as in "Name=", counts as present.
bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return value(section, key).has_value();
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    size_t header = findSection(section);
    if (header == npos)
        return std::nullopt;
    size_t line = findKey(header, key);
    if (line == npos)
        return std::nullopt;
    return lines_[line].value;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != LineKind::Section)
            continue;
        // Read again from the raw bytes, because line.name is folded to upper case and callers get
        // the spelling in the file. Repeated sections are listed as often as they occur.
        std::string_view text = trimBlanks(line.raw);
        size_t close = text.find(']');
        names.push_back(
            std::string(trimBlanks(decode(text.substr(1, close == npos ? npos : close - 1)))));
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    size_t header = findSection(section);
    if (header == npos)
        return names;
    size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != LineKind::Key)
            continue;
        std::string_view text = trimBlanks(lines_[i].raw);
        names.push_back(std::string(trimBlanks(decode(text.substr(0, text.find('='))))));
    }
    return names;
}

// The fallback stands in for a missing key only; an empty value is returned as empty.
std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    auto found = value(section, key);
    return found ? *found : std::string(fallback);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int fallback) const {
    auto found = value(section, key);
    if (!found)
        return fallback;
    return parseInteger(*found).value_or(fallback);
}

// Words are not understood: "true" is no integer and gives the fallback, while "2" gives true.
bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

// Checks and encodes its texts before touching lines_, so an IniError leaves the contents as they
// were. Replacing a key rewrites its whole line, including the spelling of the name. Blanks around
// the value are written out but trimmed when it is read back.
void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    rejectLineBreaks(section, "имени раздела");
    rejectLineBreaks(key, "имени ключа");
    rejectLineBreaks(value, "значении ключа " + std::string(key));
    std::string keyLine =
        encode(trimBlanks(key), "имени ключа") + "=" + encode(value, "значении ключа");

    size_t header = findSection(section);
    if (header == npos) {
        lines_.push_back(parseLine("[" + encode(trimBlanks(section), "имени раздела") + "]"));
        lines_.push_back(parseLine(std::move(keyLine)));
        return;
    }
    size_t line = findKey(header, key);
    if (line != npos) {
        lines_[line] = parseLine(std::move(keyLine));
        return;
    }
    // A new key goes after the section's last key, before any blank lines
    // that separate it from the next section.
    size_t insertAt = sectionEnd(header);
    // With "[A]", "k=1", a blank line and "[B]", the end is index 3 and steps back to 2, so the
    // key lands above the blank line. In a section of blank lines only, it stops right below the
    // header.
    while (insertAt > header + 1 && trimBlanks(lines_[insertAt - 1].raw).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  parseLine(std::move(keyLine)));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

// Removes the first match only; a later duplicate in the same section then becomes the one that is
// read.
void IniFile::eraseKey(std::string_view section, std::string_view key) {
    size_t header = findSection(section);
    if (header == npos)
        return;
    size_t line = findKey(header, key);
    if (line != npos)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
}

// Comments and blank lines up to the next header go too. A second section of the same name stays
// and is found from then on.
void IniFile::eraseSection(std::string_view section) {
    size_t header = findSection(section);
    if (header == npos)
        return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
}

}  // namespace kordon
