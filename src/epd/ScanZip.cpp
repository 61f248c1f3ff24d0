#include "epd/ScanZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "base/AtomicFile.h"

namespace kordon::epd {

namespace fs = std::filesystem;

namespace {

struct ZipErrorText {
    zip_error_t error;
    ZipErrorText() { zip_error_init(&error); }
    ~ZipErrorText() { zip_error_fini(&error); }
    std::string text() { return zip_error_strerror(&error); }
};

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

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

Bytes zipScan(const fs::path& scan, const std::string& entryName,
              const std::function<void(double)>& progress) {
    ZipErrorText error;
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
    if (!buffer)
        throw EpdError("Не удалось создать архив: " + error.text());
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error.error);
    if (!archive)
        throw EpdError("Не удалось создать архив: " + error.text());
    zip_source_keep(buffer.get());  // the archive's close would free it otherwise
    auto discard = [&](const std::string& why) {
        zip_discard(archive);
        return EpdError("Не удалось заархивировать файл " + scan.string() + ": " + why);
    };
    zip_source_t* data = zip_source_file_create(scan.c_str(), 0, -1, &error.error);
    if (!data)
        throw discard(error.text());
    zip_int64_t index = zip_file_add(archive, entryName.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        throw discard(zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 5) < 0)
        throw discard(zip_strerror(archive));
    std::error_code timeError;
    auto written = fs::last_write_time(scan, timeError);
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
    if (zip_close(archive) < 0)
        throw discard(zip_strerror(archive));
    return sourceBytes(buffer.get());
}

std::uint64_t extractionLimit(std::uint64_t zipBytes) {
    constexpr std::uint64_t kFloor = 64ull << 20;
    constexpr std::uint64_t kRatio = 100;
    if (zipBytes > (~0ull) / kRatio)
        return ~0ull;
    return std::max(kFloor, zipBytes * kRatio);
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

ZipReader::ZipReader(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {
    ZipErrorText error;
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error.error);
    if (!source)
        throw EpdError("Архив не читается: " + error.text());
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error.error);
    if (!archive_) {
        zip_source_free(source);
        throw EpdError("Архив ZIP повреждён: " + error.text());
    }
    zip_int64_t count = zip_get_num_entries(archive_, 0);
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
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        entries_.push_back(std::move(entry));
    }
}

ZipReader::~ZipReader() {
    if (archive_)
        zip_discard(archive_);
}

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
    for (const ZipEntry& entry : reader.entries()) {
        if (!entry.directory && !isPlainFileName(entry.name))
            throw EpdError("Недопустимое имя файла в архиве: " + entry.name +
                           "\r\nФайлы извлекаются только в папку " + folder.string());
    }
    const std::vector<ZipEntry>& entries = reader.entries();
    ExtractedScan extracted;
    std::optional<std::size_t> scan;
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
    if (entry.size > limit)
        throw EpdError("Архив распаковывается в " + std::to_string(entry.size) +
                       " байт, больше допустимых " + std::to_string(limit) +
                       ": извлечение остановлено");
    const fs::path target = folder / fs::path(entry.name);
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error)) && !(mayReplace && mayReplace(target)))
        throw EpdError("Файл " + target.string() + " уже есть и не заменён");
    try {
        AtomicFileWriter file(target);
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
