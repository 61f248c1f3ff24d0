/*
 * Packs a scan into a one-entry ZIP archive and unpacks a single entry back onto disk. zipScan
 * lets libzip build the archive in memory; appendZippedScanBase64 deflates the file itself and
 * writes the Base64 text straight into the caller's string, turning to zipScan when the scan
 * cannot be opened or its fields or sizes do not suit the hand-written headers. In the other
 * direction ZipReader lists the entries when it is constructed and streams one on request.
 * extractScanEntry checks the names, picks the one matching entry and commits the target file only
 * after that entry was read to its end.
 */
#include "epd/ScanZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Base64.h"

namespace kordon::epd {

namespace fs = std::filesystem;

namespace {

// Ties libzip's error record to a scope. text() copies the message into a string, because the
// characters zip_error_strerror returns belong to the record and go away with it.
struct ZipErrorText {
    zip_error_t error;
    ZipErrorText() { zip_error_init(&error); }
    ~ZipErrorText() { zip_error_fini(&error); }
    std::string text() { return zip_error_strerror(&error); }
};

// zip_source_free drops one reference rather than destroying outright, which is why zipScan can
// share its buffer between this pointer and the archive.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// A plain function for libzip's C callback: the state pointer carries the std::function that
// zipScan registered, so that object has to outlive zip_close.
void reportProgress(zip_t*, double share, void* state) {
    (*static_cast<const std::function<void(double)>*>(state))(share);
}

// Reads the whole of a buffer source after its archive was closed.
Bytes sourceBytes(zip_source_t* source) {
    if (zip_source_open(source) < 0)
        throw EpdError(std::string("Не удалось прочитать архив: ") +
                       zip_error_strerror(zip_source_error(source)));
    Bytes bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size only saves reallocations; the loop below reads until the source returns 0, so a
    // missing size does no harm.
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        bytes.reserve(stat.size);
    std::uint8_t chunk[1 << 16];
    for (;;) {
        zip_int64_t got = zip_source_read(source, chunk, sizeof chunk);
        if (got < 0) {
            zip_source_close(source);
            throw EpdError(std::string("Не удалось прочитать архив: ") +
                           zip_error_strerror(zip_source_error(source)));
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    zip_source_close(source);
    return bytes;
}

}  // namespace

// Builds the archive in a growing memory buffer instead of a temporary file. libzip only records
// the entry until zip_close, which is when the scan is read and deflated, so errors in reading it
// may first appear there.
Bytes zipScan(const fs::path& scan, const std::string& entryName,
              const std::function<void(double)>& progress) {
    ZipErrorText error;
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
    if (!buffer)
        throw EpdError("Не удалось создать архив: " + error.text());
    // A failed open does not take over the buffer, so SourcePtr still frees it; a successful one
    // makes the archive a holder of it too.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error.error);
    if (!archive)
        throw EpdError("Не удалось создать архив: " + error.text());
    zip_source_keep(buffer.get());  // the archive's close would free it otherwise
    // Gives up the archive and builds the exception for the caller to throw. Must run at most
    // once, and never after a successful zip_close, since both calls free the archive.
    auto discard = [&](const std::string& why) {
        zip_discard(archive);
        return EpdError("Не удалось заархивировать файл " + scan.string() + ": " + why);
    };
    zip_source_t* data = zip_source_file_create(scan.c_str(), 0, -1, &error.error);
    if (!data)
        throw discard(error.text());
    zip_int64_t index = zip_file_add(archive, entryName.c_str(), data, ZIP_FL_ENC_UTF_8);
    // The archive takes over the data source only when the add succeeds; after a failure it has to
    // be freed here, and afterwards it must not be.
    if (index < 0) {
        zip_source_free(data);
        throw discard(zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 5) < 0)
        throw discard(zip_strerror(archive));
    std::error_code timeError;
    auto written = fs::last_write_time(scan, timeError);
    // An unreadable modification time is not an error: the entry is then archived without setting
    // one explicitly.
    if (!timeError) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(written).time_since_epoch());
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index),
                           static_cast<time_t>(seconds.count()), 0);
    }
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.01, reportProgress, nullptr,
            const_cast<std::function<void(double)>*>(&progress));
    // A failed close leaves the archive open, so discarding it is still required; a successful one
    // frees it and leaves the finished bytes in the buffer.
    if (zip_close(archive) < 0)
        throw discard(zip_strerror(archive));
    return sourceBytes(buffer.get());
}

namespace {

// Base64 in the CryptoAPI layout written as bytes come: 48 bytes make one
// line of 64 characters and CR LF; only the last line may be shorter.
class Base64Lines {
public:
    // 48 bytes are 16 groups of three, giving 16 * 4 = 64 characters; with CR LF that makes the 66
    // of kLineText.
    static constexpr std::size_t kLineBytes = 48;
    static constexpr std::size_t kLineText = 66;

    explicit Base64Lines(std::string& out) : out_(out) {}

    // Takes pieces of any size and keeps less than one line between calls. With 10 bytes pending
    // and 100 arriving, 38 complete the pending line, 48 go out directly as the next one and 14
    // stay pending.
    void add(const std::uint8_t* bytes, std::size_t size) {
        while (size > 0) {
            // Whole lines are encoded straight from the caller's bytes without a copy, which is
            // possible only while nothing is pending; otherwise the order would break.
            if (pending_ == 0 && size >= kLineBytes) {
                const std::size_t lines = size / kLineBytes;
                for (std::size_t i = 0; i < lines; ++i)
                    appendLine(out_, bytes + i * kLineBytes, kLineBytes);
                bytes += lines * kLineBytes;
                size -= lines * kLineBytes;
                continue;
            }
            const std::size_t take = std::min(kLineBytes - pending_, size);
            std::memcpy(line_ + pending_, bytes, take);
            pending_ += take;
            bytes += take;
            size -= take;
            if (pending_ == kLineBytes) {
                appendLine(out_, line_, kLineBytes);
                pending_ = 0;
            }
        }
    }
    // Writes the short last line, if there is one. Call it once after the last add: a padded line
    // in the middle would end the Base64 text early.
    void finish() {
        if (pending_ > 0)
            appendLine(out_, line_, pending_);
        pending_ = 0;
    }

    // One line of at most 48 bytes, '=' padded when it is not whole groups.
    static void appendLine(std::string& out, const std::uint8_t* bytes, std::size_t size) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        char text[kLineText];
        std::size_t at = 0;
        std::size_t i = 0;
        for (; i + 3 <= size; i += 3) {
            const std::uint32_t group =
                (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
            text[at++] = kAlphabet[(group >> 18) & 63];
            text[at++] = kAlphabet[(group >> 12) & 63];
            text[at++] = kAlphabet[(group >> 6) & 63];
            text[at++] = kAlphabet[group & 63];
        }
        // One or two bytes are left over. A single byte 0x4D becomes "TQ==": its top six bits are
        // 19 (T), the other two followed by zeros are 16 (Q).
        if (i < size) {
            const std::uint32_t group =
                (std::uint32_t{bytes[i]} << 16) |
                (i + 1 < size ? std::uint32_t{bytes[i + 1]} << 8 : std::uint32_t{0});
            text[at++] = kAlphabet[(group >> 18) & 63];
            text[at++] = kAlphabet[(group >> 12) & 63];
            text[at++] = i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
            text[at++] = '=';
        }
        text[at++] = '\r';
        text[at++] = '\n';
        out.append(text, at);
    }

private:
    std::string& out_;
    std::uint8_t line_[kLineBytes] = {};
    std::size_t pending_ = 0;
};

// Low byte first, as ZIP stores its numbers: 0x0800 goes out as 00 08. Higher bits of the value
// are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Checks the lead byte's pattern and the number of continuation bytes after it. For D0 96 the lead
// gives D0 >> 5 = 6, so length 2, and 96 >> 6 = 2 marks a continuation. A stray continuation byte
// or a sequence cut off at the end fails; an empty text passes.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        }
        i += length;
    }
    return true;
}

// The entry's fields as libzip writes them for a scan added from its file:
// the modification time in local DOS form, the file's mode as the external
// attributes (made on Unix by version 6.3), the UTF-8 flag for a name that
// is not plain ASCII. Nothing when libzip would write something else: an
// archive past the 32-bit sizes, a time outside the DOS range.
struct EntryFields {
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint16_t flags = 0;
    std::uint32_t externalAttributes = 0;
};

std::optional<EntryFields> entryFieldsOf(const struct stat& status, const std::string& name) {
    // The sizes must fit 32-bit header fields and the name's length a 16-bit one. The name must be
    // UTF-8 because the flag set below declares it so.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) >= 0xFFFF0000u ||
        name.size() > 0xFFFF || !isUtf8(name))
        return std::nullopt;
    struct tm local {};
    const time_t seconds = status.st_mtime;
    // The DOS year has seven bits counted from 1980, hence tm_year from 80 (1980) to 207 (2107).
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207)
        return std::nullopt;
    EntryFields fields;
    // Hours, minutes and two-second steps share 16 bits: 14:30:45 gives (14 << 11) + (30 << 5) +
    // 22 = 0x73D6, so an odd second is rounded down.
    fields.dosTime = static_cast<std::uint16_t>((local.tm_hour << 11) + (local.tm_min << 5) +
                                                (local.tm_sec >> 1));
    // Years since 1980, month from 1 and day: 15 March 2024 gives (44 << 9) + (3 << 5) + 15 =
    // 0x586F.
    fields.dosDate = static_cast<std::uint16_t>(((local.tm_year + 1900 - 1980) << 9) +
                                                ((local.tm_mon + 1) << 5) + local.tm_mday);
    fields.flags = isAscii(name) ? 0 : 0x0800;
    // The Unix mode sits in the upper half: a regular file with mode 0644 (0x81A4) gives
    // 0x81A40000.
    fields.externalAttributes = (static_cast<std::uint32_t>(status.st_mode) & 0xFFFF) << 16;
    return fields;
}

// Must come to exactly 30 bytes plus the name, since appendZippedScanBase64 reserves that much
// before the CRC and sizes are known.
std::vector<std::uint8_t> localHeader(const EntryFields& fields, const std::string& name,
                                      std::uint32_t crc, std::uint32_t packed, std::uint32_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(30 + name.size());
    put32(out, 0x04034b50);
    put16(out, 20);  // version needed: deflate
    put16(out, fields.flags);
    put16(out, 8);  // deflate
    put16(out, fields.dosTime);
    put16(out, fields.dosDate);
    put32(out, crc);
    put32(out, packed);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

// Writes the single directory entry (46 bytes plus the name) and the 22-byte end record after it.
// `offset` is where the directory starts in the archive, that is, the length of the local header
// and the deflated data together.
std::vector<std::uint8_t> centralDirectory(const EntryFields& fields, const std::string& name,
                                           std::uint32_t crc, std::uint32_t packed,
                                           std::uint32_t size, std::uint32_t offset) {
    std::vector<std::uint8_t> out;
    out.reserve(46 + name.size() + 22);
    put32(out, 0x02014b50);
    put16(out, 0x033f);  // made on Unix by version 6.3
    put16(out, 20);
    put16(out, fields.flags);
    put16(out, 8);
    put16(out, fields.dosTime);
    put16(out, fields.dosDate);
    put32(out, crc);
    put32(out, packed);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, fields.externalAttributes);
    put32(out, 0);  // the local header's offset
    out.insert(out.end(), name.begin(), name.end());
    // Taken before the end record is appended, because the size recorded there covers the
    // directory alone: 46 + 8 = 54 for a name of eight bytes.
    const auto directorySize = static_cast<std::uint32_t>(out.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entry count appears twice, for this disk and for the whole archive; both are 1.
    put16(out, 1);
    put16(out, 1);
    put32(out, directorySize);
    put32(out, offset);
    put16(out, 0);
    return out;
}

struct DeflateEnd {
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

// Holds the address of the descriptor, so the variable it points to must outlive the pointer that
// uses this deleter.
struct FileClose {
    void operator()(const int* fd) const { ::close(*fd); }
};

}  // namespace

// Streams the scan through deflate and Base64 into `out`, so neither the file nor the archive is
// held whole as bytes on the usual path. Text already in `out` is kept, and when reading or
// deflating fails `out` is cut back to its old length before the throw.
void appendZippedScanBase64(const fs::path& scan, const std::string& entryName, std::string& out,
                            const std::function<void(double)>& progress) {
    const int fd = ::open(scan.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0)
            ::close(fd);
        // libzip says why the file cannot be read in its own words.
        out += encodeBase64CryptoApi(zipScan(scan, entryName, progress));
        return;
    }
    std::unique_ptr<const int, FileClose> closer(&fd);
    const std::optional<EntryFields> fields = entryFieldsOf(status, entryName);
    if (!fields) {
        out += encodeBase64CryptoApi(zipScan(scan, entryName, progress));
        return;
    }
    const auto fail = [&scan](const std::string& why) {
        return EpdError("Не удалось заархивировать файл " + scan.string() + ": " + why);
    };
    z_stream stream{};
    // As libzip deflates: raw deflate, the largest window and memory level.
    if (deflateInit2(&stream, 5, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw fail("zlib");
    std::unique_ptr<z_stream, DeflateEnd> deflating(&stream);

    // The local header comes first but holds the CRC and the sizes known
    // only at the end: the whole lines it shares with the first deflated
    // bytes are left as a place in `out`, filled in at the end.
    const std::size_t headerSize = 30 + entryName.size();
    // Rounded up to whole lines. An eight-byte name gives a 38-byte header, so 1 line of 48 bytes,
    // of which 10 are left for deflated data.
    const std::size_t headLines =
        (headerSize + Base64Lines::kLineBytes - 1) / Base64Lines::kLineBytes;
    const std::size_t headBytes = headLines * Base64Lines::kLineBytes;
    const std::size_t headAt = out.size();
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    // An estimate for a scan that hardly shrinks, at 66 characters for 48 bytes; the string still
    // grows if it falls short.
    out.reserve(out.size() + (fileSize + 1024) / 48 * 66 + 256);
    out.append(headLines * Base64Lines::kLineText, '*');
    std::vector<std::uint8_t> head;  // the deflated bytes on the header's lines
    Base64Lines lines(out);
    std::uint64_t packed = 0;
    // Splits the deflated stream: the first bytes fill up the header's lines and wait in `head`,
    // the rest are encoded at once. Since headBytes is a multiple of 48, `lines` starts on a line
    // boundary and its text joins the placeholder without a seam.
    auto take = [&](const std::uint8_t* bytes, std::size_t size) {
        packed += size;
        const std::size_t room = headBytes - headerSize - head.size();
        const std::size_t kept = std::min(room, size);
        head.insert(head.end(), bytes, bytes + kept);
        lines.add(bytes + kept, size - kept);
    };

    std::vector<std::uint8_t> input(256 * 1024);
    std::vector<std::uint8_t> output(256 * 1024);
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t read = 0;
    double reported = 0;
    if (progress)
        progress(0.0);
    // The pass that reads 0 bytes is not skipped: it is the one that calls deflate with Z_FINISH
    // and flushes the end of the stream. This also covers an empty scan.
    for (bool end = false; !end;) {
        const ssize_t got = ::read(fd, input.data(), input.size());
        if (got < 0) {
            // A read interrupted by a signal is repeated; `end` is still false, so the loop goes
            // on.
            if (errno == EINTR)
                continue;
            out.resize(headAt);
            throw fail(std::strerror(errno));
        }
        end = got == 0;
        read += static_cast<std::uint64_t>(got);
        // The file grew after fstat. Stopping here keeps the data in step with the size that was
        // checked against the 32-bit limit.
        if (read > fileSize) {
            out.resize(headAt);
            throw fail("файл изменился во время архивации");
        }
        crc = crc32(crc, input.data(), static_cast<uInt>(got));
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        int result = Z_OK;
        // Repeats while the output buffer comes back full, as more may be waiting, and on the last
        // pass until the stream is finished. Z_BUF_ERROR from a call that had nothing left to do
        // is harmless, so only Z_STREAM_ERROR is refused.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            result = deflate(&stream, end ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                out.resize(headAt);
                throw fail("zlib");
            }
            take(output.data(), output.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (end && result != Z_STREAM_END));
        // Reports only after a further hundredth of the file, and avoids dividing by zero for an
        // empty one.
        if (progress && fileSize > 0 &&
            static_cast<double>(read) / static_cast<double>(fileSize) >= reported + 0.01) {
            reported = static_cast<double>(read) / static_cast<double>(fileSize);
            progress(reported);
        }
    }
    // A shorter total means the file shrank while it was read and is an error. Deflated data too
    // large for the 32-bit fields is not: the text written so far is dropped and libzip builds the
    // archive instead.
    if (read != fileSize || packed >= 0xFFFF0000u) {
        out.resize(headAt);
        if (read != fileSize)
            throw fail("файл изменился во время архивации");
        out += encodeBase64CryptoApi(zipScan(scan, entryName, progress));
        return;
    }
    const auto crcValue = static_cast<std::uint32_t>(crc);
    const auto packedSize = static_cast<std::uint32_t>(packed);
    const auto size = static_cast<std::uint32_t>(fileSize);
    const std::vector<std::uint8_t> directory =
        centralDirectory(*fields, entryName, crcValue, packedSize, size,
                         static_cast<std::uint32_t>(headerSize + packed));
    std::vector<std::uint8_t> first = localHeader(*fields, entryName, crcValue, packedSize, size);
    first.insert(first.end(), head.begin(), head.end());
    // The header's lines are full, so the directory can follow the data already encoded, and the
    // placeholder is replaced by text of the same length. No finish() is needed for `filled`, as
    // whole lines leave nothing pending.
    if (first.size() == headBytes) {
        lines.add(directory.data(), directory.size());
        lines.finish();
        std::string text;
        Base64Lines filled(text);
        filled.add(first.data(), first.size());
        out.replace(headAt, text.size(), text);
    } else {
        // An archive too short to fill the header's lines, written anew.
        out.resize(headAt);
        Base64Lines whole(out);
        // All the deflated bytes are still in `head`, none having reached `lines`, so header, data
        // and directory together make up the complete archive.
        first.insert(first.end(), directory.begin(), directory.end());
        whole.add(first.data(), first.size());
        whole.finish();
    }
    if (progress)
        progress(1.0);
}

// Allows a hundredfold expansion, but at least 64 MiB so that small archives are not refused: 100
// KiB may unpack to 64 MiB, 1 MiB to 100 MiB. A product that would overflow becomes the largest
// value.
std::uint64_t extractionLimit(std::uint64_t zipBytes) {
    constexpr std::uint64_t kFloor = 64ull << 20;
    constexpr std::uint64_t kRatio = 100;
    if (zipBytes > (~0ull) / kRatio)
        return ~0ull;
    return std::max(kFloor, zipBytes * kRatio);
}

// Refuses both kinds of slash and the colon on every platform, and ".." anywhere, so "scan..pdf"
// is refused as well.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, bytes of a Cyrillic UTF-8 name would be negative where char is signed
        // and would count as control characters.
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

ZipReader::ZipReader(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {
    ZipErrorText error;
    // The 0 tells libzip not to free the data: the source reads directly from bytes_, which must
    // stay unchanged for as long as the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error.error);
    if (!source)
        throw EpdError("Архив не читается: " + error.text());
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error.error);
    // The source passes to the archive only on success, so here it is freed by hand.
    if (!archive_) {
        zip_source_free(source);
        throw EpdError("Архив ZIP повреждён: " + error.text());
    }
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    // entries_ keeps the archive's own order, which lets read() use the same index for both.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &stat) < 0)
            throw EpdError(std::string("Архив ZIP повреждён: ") + zip_strerror(archive_));
        ZipEntry entry;
        if (stat.valid & ZIP_STAT_NAME)
            entry.name = stat.name;
        if (stat.valid & ZIP_STAT_SIZE)
            entry.size = stat.size;
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            entry.compressedSize = stat.comp_size;
        // ZIP marks a folder only by the slash at the end of its name.
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        entries_.push_back(std::move(entry));
    }
}

ZipReader::~ZipReader() {
    // Closes without writing anything back and releases the source that refers to bytes_.
    if (archive_)
        zip_discard(archive_);
}

// Hands the entry to `sink` piece by piece, so the sink may already hold data when a later piece
// turns out damaged. The caller must treat it as valid only once this returns; an index out of
// range throws std::out_of_range.
void ZipReader::read(std::size_t index, std::uint64_t limit,
                     const std::function<void(const char*, std::size_t)>& sink) const {
    const ZipEntry& entry = entries_.at(index);
    if (entry.size > limit)
        throw EpdError("Файл " + entry.name + " в архиве распаковывается в " +
                       std::to_string(entry.size) + " байт, больше допустимых " +
                       std::to_string(limit) + ": извлечение остановлено");
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file)
        throw EpdError("Файл " + entry.name + " в архиве не читается: " + zip_strerror(archive_));
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
    std::uint64_t total = 0;
    char chunk[1 << 16];
    for (;;) {
        zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0)
            throw EpdError("Файл " + entry.name +
                           " в архиве повреждён: " + zip_error_strerror(zip_file_get_error(file)));
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // The declared size is only a claim, so the bytes really unpacked are counted too, and the
        // piece that goes past it never reaches the sink.
        if (total > entry.size || total > limit)
            throw EpdError("Файл " + entry.name +
                           " в архиве распаковывается больше объявленного размера: извлечение "
                           "остановлено");
        sink(chunk, static_cast<std::size_t>(got));
    }
    if (total != entry.size)
        throw EpdError("Файл " + entry.name + " в архиве короче объявленного размера");
}

ExtractedScan extractScanEntry(ByteView zip, const std::string& entryName, const fs::path& folder,
                               const ReplaceCheck& mayReplace) {
    ZipReader reader(zip);
    const std::uint64_t limit = extractionLimit(zip.size());
    // Every name is checked before anything is chosen, so one bad name refuses the archive even if
    // its entry would only have been left out.
    for (const ZipEntry& entry : reader.entries()) {
        if (!entry.directory && !isPlainFileName(entry.name))
            throw EpdError("Недопустимое имя файла в архиве: " + entry.name +
                           "\r\nФайлы извлекаются только в папку " + folder.string());
    }
    const std::vector<ZipEntry>& entries = reader.entries();
    ExtractedScan extracted;
    std::optional<std::size_t> scan;
    // With "scan.pdf" asked for, an archive of "scan.pdf" and "notes.txt" selects index 0 and
    // lists "notes.txt" in leftOut. A second "scan.pdf" is refused, as nothing tells which one is
    // meant.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].directory || entries[i].name != entryName) {
            extracted.leftOut.push_back(entries[i].name);
            continue;
        }
        if (scan)
            throw EpdError("Архив файла " + entryName +
                           " содержит этот файл дважды: файл не извлечён");
        scan = i;
    }
    if (!scan)
        throw EpdError("В архиве файла " + entryName + " нет этого файла: файл не извлечён");
    const ZipEntry& entry = entries[*scan];
    // read() repeats this check, but doing it here refuses the entry before mayReplace is asked.
    if (entry.size > limit)
        throw EpdError("Архив распаковывается в " + std::to_string(entry.size) +
                       " байт, больше допустимых " + std::to_string(limit) +
                       ": извлечение остановлено");
    const fs::path target = folder / fs::path(entry.name);
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as a
    // file already there. Without a mayReplace function the answer is no.
    if (fs::exists(fs::symlink_status(target, error)) && !(mayReplace && mayReplace(target)))
        throw EpdError("Файл " + target.string() + " уже есть и не заменён");
    try {
        AtomicFileWriter file(target);
        // An error in read() leaves the block before commit(), so an incomplete scan is never
        // committed as the target.
        reader.read(*scan, limit, [&](const char* data, std::size_t size) {
            file.write(std::string_view(data, size));
        });
        file.commit();
    } catch (const FileWriteError& failure) {
        throw EpdError(failure.what());
    }
    extracted.file = target;
    return extracted;
}

}  // namespace kordon::epd
