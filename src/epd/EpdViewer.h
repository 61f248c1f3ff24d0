#pragma once
// Opening a sent or stored ЭПД package: reading the package text (from the
// journal, or a file in UTF-8, Windows-1251 or CP866), filling the builder's
// header and list from it, and extracting a scan into the scan folder.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "epd/EpdPackage.h"
#include "epd/ScanZip.h"

namespace kordon::epd {

// Where a package came from: the outgoing number of a file keeps the blank
// after "OUTNUMBER:", the journal's is trimmed.
enum class PackageSource { File, Journal };

// The largest package text read (a package the gateway takes is at most 15 MB).
inline constexpr std::size_t kMaxPackageBytes = 64u << 20;

// A loaded package, kept by the builder for extraction.
class PackageDocument {
public:
    struct Impl;
    explicit PackageDocument(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    // The `ZIP` text of the first child of `Files` whose direct `Name` is
    // exactly `fileName` and that has a direct `ZIP`; nullopt when none.
    std::optional<std::string> zipText(const std::string& fileName) const;

    const Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

struct LoadedPackage {
    EpdHeader header;
    std::vector<EpdRow> rows;
    PackageDocument document;
};

// The text of a package file as UTF-8 by its declared encoding: "CP866" is
// converted from the OEM code page (a last line holding only the end-of-file
// character 26 is dropped) and declared UTF-8; other texts are returned as
// they are for the XML reader, which follows their declaration (a file
// without one is UTF-8).
std::string packageFileText(std::string_view bytes);

// Reads a package. Throws EpdError: "Недопустимый тип файла !" (title
// "Ошибка") when the root is neither package element, the reader's message
// for text that is not XML, and a clear message for a CMS signed message
// (Base64 text without a document element), which must be opened first.
LoadedPackage readPackage(std::string_view text, PackageSource source,
                          const std::string& sourceName = "ЭПД");

// Opens a CMS signed message given as Base64 text: its content, or nothing
// when it does not open (the user was told why).
using SignedMessageOpener = std::function<std::optional<std::string>(std::string_view)>;

// The package of a journal record, as the gateway holds it. A package sent
// as a CMS signed message is opened by `openSigned` and its content read;
// nothing when the message does not open. Throws EpdError as readPackage.
std::optional<LoadedPackage> readRecordPackage(std::string_view text, const std::string& sourceName,
                                               const SignedMessageOpener& openSigned);
// Reads a package file by packageFileText. Throws EpdError.
LoadedPackage readPackageFile(const std::filesystem::path& file);

// "Загрузить  XML ЭПД": loads a file, shows "Загрузка завершена!" when rows
// were read or the refusal otherwise; nullopt when nothing was loaded.
std::optional<LoadedPackage> loadPackageFile(const std::filesystem::path& file, Prompts& prompts);

// The scan folder: the setting SCAN, or the user's documents folder when it
// is empty (as `lookup`'s environment names it, see userFoldersOf). Scans
// never go into the program's own folder, where a file of the zip could
// stand in for a component the program loads.
std::filesystem::path scanFolderOf(const std::string& scanSetting,
                                   const EnvironmentLookup& lookup = processEnvironment);

// Extracts the scan of a list row: the row's `Document_FileName` must be a
// plain file name (no folder, no ".."); its ZIP is decoded and the entry of
// that name alone written into `folder` by extractScanEntry, which leaves
// every other entry out. `mayReplace` decides over a file that is already
// there. Throws EpdError; what was written, nothing when the package holds
// no such document.
std::optional<ExtractedScan> extractScan(const PackageDocument& package,
                                         const std::string& fileName,
                                         const std::filesystem::path& folder,
                                         const ReplaceCheck& mayReplace);

// The warning for the entries of a scan's zip that were left out.
std::string leftOutWarning(const std::string& fileName, const std::vector<std::string>& leftOut);

// Asks `prompts` before a file is replaced (question ReplaceExtractedScan).
ReplaceCheck askBeforeReplacing(Prompts& prompts);

// "Извлечь файлы": the same with the user's messages ("OK. Имя файла :" and
// the file, title "Извлечение файлов"), asking before a file is replaced;
// true when a file was written.
bool extractScanShown(const PackageDocument& package, const std::string& fileName,
                      const std::filesystem::path& folder, Prompts& prompts);

}  // namespace kordon::epd
