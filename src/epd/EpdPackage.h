#pragma once
// The ЭПД package (электронные прилагаемые документы): its header, the list
// of attached documents (table memEPD), the sizes and the 15 MB limit, the
// validation before a build, the normalised goods item list, and the builder
// that zips every scan, encodes it and writes the package XML from one of the
// two templates.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"

namespace kordon::epd {

// A refusal of the ЭПД layer: the message box the user is shown.
class EpdError : public std::runtime_error {
public:
    explicit EpdError(const std::string& text, std::string caption = "Сообщение",
                      PromptIcon icon = PromptIcon::Warning, bool topmost = false)
        : std::runtime_error(text), caption_(std::move(caption)), icon_(icon), topmost_(topmost) {}
    explicit EpdError(const PromptMessage& message)
        : EpdError(message.text, message.caption, message.icon, message.topmost) {}
    PromptMessage message() const { return {what(), caption_, icon_, PromptButtons::Ok, topmost_}; }

private:
    std::string caption_;
    PromptIcon icon_;
    bool topmost_;
};

// "Тип ЭПД": a primary package (DocumentsArchiveRequest) or one sent in answer
// to a customs requirement (DocumentsArchiveRequirement).
enum class EpdKind { Primary, OnRequirement };

inline constexpr std::string_view kPrimaryCaption = "ПЕРВИЧНЫЙ";
inline constexpr std::string_view kOnRequirementCaption = "ПО ТРЕБОВАНИЮ";
std::string kindCaption(EpdKind kind);
std::optional<EpdKind> kindFromCaption(std::string_view caption);

// The declaration types the "Тип ТД" box offers (ТЗ, КТ, ВТ, ОТ and ТМРА in
// Cyrillic letters); the first is the default.
const std::vector<std::string>& declarationTypeChoices();

// The fields of the package header.
struct EpdHeader {
    std::optional<EpdKind> kind = EpdKind::Primary;  // "Тип ЭПД"; nullopt when none is chosen
    std::string outgoingNumber;                      // "Исходящий № ЭПД"
    std::string senderUnp;                           // "УНП" (primary only)
    std::string senderName;                          // "НАИМЕНОВАНИЕ " (primary only)
    std::string regNumber;                           // "Регистрационный № ТД"
    std::string declarationType = "DT";              // "Тип ТД"
};

// One attached document: a row of memEPD.
struct EpdRow {
    std::string N;                     // running number 1, 2, ...
    std::string Document_Column;       // box of the declaration, e.g. 44
    std::string Document_DocCode;      // code of the kind of document
    std::string Document_DocNumber;    // the document's number
    std::string Document_DocDate;      // yyyy-mm-dd
    std::string Document_ItemNumb;     // goods item numbers and ranges
    std::string Document_DocType;      // "1" indicated in the declaration, "2" not
    std::string Document_Requirement;  // number of the requirement answered
    std::string Document_FileName;     // full path of the scan (bare name once loaded)
    double Document_FileSizeMb = 0;    // transfer size in MB
    bool marked = false;               // marked in the grid for deletion
};

// Field widths of memEPD; longer texts are cut when a row is stored.
inline constexpr std::size_t kDocNumberWidth = 50;
inline constexpr std::size_t kItemNumbWidth = 4000;
inline constexpr std::size_t kRequirementWidth = 50;
inline constexpr std::size_t kFileNameWidth = 200;

// The list of documents as the builder window keeps it.
class EpdDocumentList {
public:
    const std::vector<EpdRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const EpdRow& row(std::size_t index) const { return rows_.at(index); }

    // Appends a row numbered after the rows before it.
    void append(EpdRow row);
    // Writes the fields of a row back, keeping its number and mark.
    void replace(std::size_t index, EpdRow row);
    void remove(std::size_t index);
    // Removes the marked rows; the number removed.
    std::size_t removeMarked();
    void clear() { rows_.clear(); }
    void assign(std::vector<EpdRow> rows);
    void setMarked(std::size_t index, bool marked);
    // "Отметить все": marks every row, or unmarks them all when all are marked.
    void toggleMarkAll();
    // The grid's "Отметить все" and "Снять отметки": every row marked, or none.
    void setAllMarked(bool marked);
    std::size_t markedCount() const;
    void setFile(std::size_t index, const std::string& path, double transferSizeMb);

    // The footer of the size column: the sum, and whether it is over 15 MB.
    double sizeSum() const;
    bool sizeSumOverLimit() const { return sizeSum() > 15.0; }

private:
    void renumber();
    std::vector<EpdRow> rows_;
};

// Sizes: a file's length in MB rounded to two decimals (halves to even), -1
// for a missing file; the transfer size is that times 1.33, rounded the same.
double roundMb(double value);
double fileSizeMb(const std::filesystem::path& file);
double transferSizeMb(const std::filesystem::path& file);
// A size as the package writes it: the general number format with "." (0.01,
// 1.5, 2).
std::string formatSize(double value);
// The footer's text: "#0.##".
std::string formatSizeSum(double value);

// The goods item list as `ItemNumb` carries it: blanks removed, ranges of
// digits expanded (1, 3-5,8 gives 1,3,4,5,8), malformed ranges dropped, other
// pieces kept. A range of more than kMaxRangeLength numbers is dropped as
// malformed: no declaration has that many goods items.
inline constexpr std::uint64_t kMaxRangeLength = 10000;
std::string normaliseItemNumbers(std::string_view items);

// The checksum that travels in `MD5`: the MD5 digest of the scan's file name
// (not of its content) in UTF-8, as 32 upper-case hexadecimal digits. The
// receiving side computes the same value, so it stays what it is.
std::string nameChecksum(std::string_view fileName);

// The validation before a build: notices that are shown and let the build go
// on (the empty УНП), and the first failure.
struct ValidationResult {
    std::vector<PromptMessage> notices;
    std::optional<PromptMessage> failure;
    bool ok() const { return !failure; }
};
ValidationResult validatePackage(const EpdHeader& header, const std::vector<EpdRow>& rows);

// The outgoing number travels in the XML comment "<!--OUTNUMBER: ...-->",
// which cannot hold "--" nor end in "-": true when the number can go there.
bool fitsOutgoingNumberComment(std::string_view number);
inline constexpr std::string_view kOutgoingNumberCommentRefusal =
    "Исходящий № ЭПД не может содержать \"--\" и оканчиваться на \"-\"!";

// The largest package the gateway takes, in MB of XML text.
inline constexpr double kPackageLimitMb = 15.0;

struct BuildEnvironment {
    Prompts& prompts;
    // Receives the protocol lines ("Протокол формирования").
    std::function<void(const std::string&)> protocol;
    // The output folder (setting IN); the program's folder when empty.
    std::string outputFolder;
    std::filesystem::path programFolder;
    // Progress: documents done of all, and the share of the current one (0..1).
    std::function<void(std::size_t done, std::size_t total, double current)> progress;
};

struct BuiltPackage {
    std::filesystem::path file;
    double sizeMb = 0;
    std::string sizeText;  // "Размер: 0.02Mб"
};

// "Выгрузить в XML": asks, validates, zips and encodes every scan, checks the
// 15 MB limit and writes the package. nullopt when the user declined or a
// message explained why nothing was written.
std::optional<BuiltPackage> buildPackage(const EpdHeader& header, const std::vector<EpdRow>& rows,
                                         const BuildEnvironment& environment);

// The same without the question and the closing message boxes: refusals throw
// EpdError; notices go to `notices`. For scripts and benchmarks.
BuiltPackage writePackage(const EpdHeader& header, const std::vector<EpdRow>& rows,
                          const BuildEnvironment& environment,
                          std::vector<PromptMessage>* notices = nullptr);

// The package XML text of the given rows without writing it (the scans are
// read, zipped and encoded). Throws EpdError for an outgoing number that
// does not fit its comment, whoever filled the header.
std::string packageText(const EpdHeader& header, const std::vector<EpdRow>& rows,
                        const BuildEnvironment& environment);

// The package file name: output folder, a new GUID and "_PD.xml".
std::filesystem::path packageFileName(const std::filesystem::path& folder);

// Settings of the builder in Shlagbaum.ini, section FILE: SCAN (the folder of
// scans, where extraction writes) and IN (the output folder of packages).
struct EpdFolders {
    std::string scan;
    std::string in;
};
EpdFolders loadEpdFolders(const std::filesystem::path& iniFile);
void saveEpdFolders(const std::filesystem::path& iniFile, const EpdFolders& folders);

}  // namespace kordon::epd
