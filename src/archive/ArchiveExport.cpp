// A document's whole file as one zip, built in memory with libzip and
// written through the atomic writer.
#include <zip.h>

#include <memory>

#include "archive/Archive.h"
#include "base/AtomicFile.h"

namespace kordon::archive {

namespace {

// Holds a libzip error for the calls made before there is a zip_t to ask. text() copies the
// message, because the string belongs to the error and goes with it.
struct ZipErrorText {
    zip_error_t error;
    ZipErrorText() { zip_error_init(&error); }
    ~ZipErrorText() { zip_error_fini(&error); }
    std::string text() { return zip_error_strerror(&error); }
};

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// A name from the archive's rows as one path component: letters, digits and
// "-_." kept, anything else "_"; `fallback` when nothing is left.
std::string entryName(std::string_view name, std::string_view fallback) {
    std::string clean;
    // Unsigned, so the bytes of a non-ASCII UTF-8 letter compare as 0x80 and above and pass
    // unchanged. A slash becomes "_": "a/b c.xml" gives "a_b_c.xml".
    for (unsigned char c : name) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.' || c >= 0x80;
        clean += plain ? static_cast<char>(c) : '_';
    }
    // A name of dots alone, such as "..", would mean a folder rather than a file.
    if (clean.empty() || clean.find_first_not_of('.') == std::string::npos)
        return std::string(fallback);
    return clean;
}

// Pads so that names sort in order up to 99: 7 gives "07", 100 gives "100".
std::string twoDigits(std::size_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Builds a zip in a memory buffer: add() for each entry, then finish() once, after which zip_ is
// null and nothing more can be added.
class ZipBuilder {
public:
    ZipBuilder() {
        ZipErrorText error;
        buffer_.reset(zip_source_buffer_create(nullptr, 0, 0, &error.error));
        if (!buffer_)
            throw ArchiveError("Архив: zip не создан: " + error.text());
        zip_ = zip_open_from_source(buffer_.get(), ZIP_TRUNCATE, &error.error);
        if (!zip_)
            throw ArchiveError("Архив: zip не создан: " + error.text());
        // The opened zip took over the reference buffer_ held; this extra one lets the buffer
        // outlive zip_close(), so finish() can read it.
        zip_source_keep(buffer_.get());
    }
    ~ZipBuilder() {
        if (zip_)
            zip_discard(zip_);
    }
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    // `bytes` must live until finish().
    void add(const std::string& name, std::string_view bytes) {
        // The last 0 leaves the bytes with the caller: libzip keeps only the pointer and reads
        // them in zip_close().
        zip_source_t* data = zip_source_buffer(zip_, bytes.data(), bytes.size(), 0);
        if (!data)
            failed(name);
        const zip_int64_t index = zip_file_add(zip_, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Only a successful zip_file_add() takes the source over, so a refused one is freed
            // here.
            zip_source_free(data);
            failed(name);
        }
    }

    std::string finish() {
        // The entries are read and compressed here. On failure zip_ stays set, so failed() can
        // read its error and the destructor can discard it.
        if (zip_close(zip_) < 0)
            failed("zip");
        zip_ = nullptr;
        zip_source_t* source = buffer_.get();
        if (zip_source_open(source) < 0)
            throw ArchiveError("Архив: zip не прочитан");
        std::string bytes;
        char chunk[1 << 16];
        for (zip_int64_t got; (got = zip_source_read(source, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<std::size_t>(got));
        zip_source_close(source);
        return bytes;
    }

private:
    [[noreturn]] void failed(const std::string& name) {
        throw ArchiveError("Архив: " + name + " не добавлен в zip: " + zip_strerror(zip_));
    }

    std::unique_ptr<zip_source_t, SourceFree> buffer_;
    zip_t* zip_ = nullptr;
};

}  // namespace

void exportZip(const DocumentFile& file, const std::filesystem::path& target) {
    const DocumentRow& document = file.document;
    std::vector<std::string> texts;  // kept alive until the zip is closed
    texts.reserve(2 + file.messages.size());
    ZipBuilder zip;
    const std::string guid = entryName(document.guid, "document");
    if (document.hasSignedBytes)
        zip.add(entryName(document.fileName, guid + ".xml"), file.signedBytes);

    std::string statuses = "Документ\t" + document.guid + "\r\nID запроса\t" + document.requestId +
                           "\r\nТип\t" + document.kind + "\r\nИсх.№\t" + document.outgoingNumber +
                           "\r\nЗаписан\t" + momentText(document.recordedAt) + "\t" +
                           std::string(stateText(document.state)) + "\r\n";
    if (!document.answer.empty())
        statuses += "Ответ шлюза\t" + document.answer + "\r\n";
    statuses += "\r\nСтатусы:\r\n";
    for (const StatusRow& status : file.statuses)
        statuses += momentText(status.seenAt) + "\t" + std::to_string(status.statusId) + "\t" +
                    status.statusName + "\t" + status.registrationNumber + "\t" +
                    status.releaseNumber + "\t" + status.dateUpdate + "\r\n";
    texts.push_back(std::move(statuses));
    zip.add("statuses.txt", texts.back());

    std::size_t n = 0;
    for (const MessageRow& message : file.messages) {
        // A message without a body takes no number: if the first of two lacks one, the second
        // becomes 01.
        if (!message.body)
            continue;
        // libzip refuses a second entry of the same name; the number keeps apart notices with
        // equal ids and types.
        const std::string stem = "notices/" + twoDigits(++n) + "_" +
                                 entryName(message.messageId, "message") + "_" +
                                 entryName(message.type, "0");
        zip.add(stem + ".xml", *message.body);
        if (!message.renderedText.empty())
            zip.add(stem + ".txt", message.renderedText);
    }
    // Packages count from 01 again. One without a name is called by its GUID, or "package.xml"
    // when it has neither.
    n = 0;
    for (const PackageRow& package : file.packages)
        zip.add("epd/" + twoDigits(++n) + "_" +
                    entryName(package.name, entryName(package.guid, "package") + ".xml"),
                package.bytes);
    // The zip is complete in memory before the target is touched, so an earlier failure leaves the
    // target as it was.
    const std::string bytes = zip.finish();
    try {
        writeFileAtomically(target, bytes, FileAccess::OwnerOnly);
    } catch (const FileWriteError& error) {
        throw ArchiveError(std::string("Архив: ") + error.what());
    }
}

}  // namespace kordon::archive
