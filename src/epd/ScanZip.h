#pragma once
// Zipping a scan for a package and reading the zips that packages carry, in
// process with libzip. The zips come from outside when a package is viewed:
// entry names and sizes are checked before anything is written, and no entry
// may land outside the folder it is extracted into.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "epd/EpdPackage.h"

struct zip;  // libzip's archive

namespace kordon::epd {

// A zip archive holding one entry, the scan under its file name (UTF-8
// flagged when it is not plain ASCII), deflated at level 5. `progress` gets
// the share done (0..1). Throws EpdError when the scan cannot be read.
Bytes zipScan(const std::filesystem::path& scan, const std::string& entryName,
              const std::function<void(double)>& progress = {});

// The same archive as zipScan, appended to `out` as Base64 in the CryptoAPI
// layout (lines of 64 characters, each ending in CR LF) in one pass over the
// scan: it is read, deflated and encoded block by block, and neither the
// scan nor the archive is ever held whole. Throws EpdError when the scan
// cannot be read.
void appendZippedScanBase64(const std::filesystem::path& scan, const std::string& entryName,
                            std::string& out, const std::function<void(double)>& progress = {});

struct ZipEntry {
    std::string name;  // UTF-8 (names without the UTF-8 flag are read as CP437)
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    bool directory = false;
};

// The most an extraction may write for a zip of `zipBytes` bytes: a hundred
// times the zip, and at least 64 MB. Scans barely compress; an entry that
// claims more is a zip bomb.
std::uint64_t extractionLimit(std::uint64_t zipBytes);

// True for a name that can only mean a file directly in the target folder:
// not empty, no "/" or "\", no "..", no ":" and no control characters.
bool isPlainFileName(std::string_view name);

// A zip archive in memory. Throws EpdError for bytes that are not a zip.
class ZipReader {
public:
    explicit ZipReader(ByteView bytes);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& entries() const { return entries_; }

    // Streams one entry's bytes to `sink`, at most `limit` of them: more, a
    // size other than the declared one, or a damaged entry throws EpdError.
    void read(std::size_t index, std::uint64_t limit,
              const std::function<void(const char*, std::size_t)>& sink) const;

private:
    Bytes bytes_;
    ::zip* archive_ = nullptr;
    std::vector<ZipEntry> entries_;
};

// Asked before an extraction replaces a file that is already there: true
// lets it be replaced.
using ReplaceCheck = std::function<bool(const std::filesystem::path& existing)>;

// What an extraction wrote: the scan, and the names of the zip's other
// entries, which were not written.
struct ExtractedScan {
    std::filesystem::path file;
    std::vector<std::string> leftOut;
};

// Extracts the scan that a package row names from its zip into `folder`, as
// `entryName`, and nothing else: a scan's zip is made of the scan alone, so
// any other entry (a second file, a folder, another spelling of the name) is
// left out and named in the result, never written. A zip without exactly one
// file of that name is refused. Every entry's name is checked first (a plain
// name), then the scan's declared size (within extractionLimit); when the
// target exists, `mayReplace` decides, and a refusal leaves it as it was.
// The scan is written to a temporary file in the folder and renamed over the
// target once it is complete. Throws EpdError before writing anything when
// the zip or the replacement is refused.
ExtractedScan extractScanEntry(ByteView zip, const std::string& entryName,
                               const std::filesystem::path& folder, const ReplaceCheck& mayReplace);

}  // namespace kordon::epd
