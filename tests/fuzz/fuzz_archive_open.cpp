// Any bytes as the archive file the program opens at start-up. The first
// byte chooses how the rest makes the file: even, the rest is the file
// itself; odd, a sound archive of two documents has its bytes overwritten,
// the rest read as (offset high, offset low, value) triples over its first
// 64 KB. Opening must never crash nor throw: a damaged file is moved aside
// and a new archive started; a new archive takes a document, and one that
// opened as sound refuses at worst with the archive's own error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "archive/Archive.h"
#include "base/Clock.h"
#include "base/StreamRead.h"

namespace {

namespace fs = std::filesystem;

class FixedClock final : public kordon::Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::hours(500000));
    }
};

const FixedClock clock_;

fs::path workFolder() {
    static const fs::path folder =
        fs::temp_directory_path() / ("kordon-fuzz-archive-" + std::to_string(::getpid()));
    return folder;
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return kordon::readAll(in);
}

// A sound archive: two documents, their statuses and notices, a package.
const std::string& soundArchive() {
    static const std::string bytes = [] {
        const fs::path file = workFolder() / "sound.sqlite";
        fs::create_directories(workFolder());
        {
            kordon::archive::Archive archive = kordon::archive::Archive::open(file, clock_);
            for (int n = 0; n < 2; ++n) {
                const std::string guid = "3f2504e0-4f89-11d3-9a0c-03050000000" + std::to_string(n);
                const std::string id = std::to_string(101 + n);
                archive.recordSent(archive.recordSending({.guid = guid,
                                                          .kind = "ДТ",
                                                          .outgoingNumber = "2407-" + id,
                                                          .fileName = guid + ".sgn.xml",
                                                          .signedBytes = "<ESADout_CU/>"}),
                                   id);
                archive.recordStatuses({{.requestId = id,
                                         .guid = guid,
                                         .statusId = 4,
                                         .statusName = "Выпуск разрешён",
                                         .registrationNumber = "06611/161226/000000" + id}});
                archive.recordMessage({.requestId = id,
                                       .messageId = "7" + id,
                                       .type = "2",
                                       .date = "2026-12-16T10:01:00",
                                       .body = "<Registered/>",
                                       .renderedText = "Декларация зарегистрирована"});
            }
            archive.recordEpdPackage({.guid = "p", .name = "p_PD.xml", .bytes = "<Package/>"});
        }
        // One file holds it all: the write-ahead log is folded in on close.
        return fileBytes(file);
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string bytes;
    if (data[0] % 2 == 0) {
        bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        bytes = soundArchive();
        for (std::size_t i = 1; i + 2 < size; i += 3) {
            const std::size_t at = (std::size_t{data[i]} << 8 | data[i + 1]) % bytes.size();
            bytes[at] = static_cast<char>(data[i + 2]);
        }
    }
    const fs::path folder = workFolder() / "run";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    const fs::path file = folder / "KordonArchive.sqlite";
    std::ofstream(file, std::ios::binary) << bytes;
    std::optional<kordon::archive::Archive> archive;
    try {
        archive.emplace(kordon::archive::Archive::open(file, clock_));
    } catch (...) {
        // Opening at start-up never throws where a new archive can be made.
        __builtin_trap();
    }
    if (archive->damagedFile() &&
        (!archive->damageNotice() || !fs::exists(*archive->damagedFile())))
        __builtin_trap();
    try {
        // The archive that opened works: a send is kept, a search and the
        // check run. A page SQLite finds damaged only now refuses with the
        // archive's error, which the program reports.
        archive->recordSent(archive->recordSending({.guid = "new", .kind = "ДТ"}), "999");
        (void)archive->find({.word = "зарегистрирована"});
        (void)archive->documentFile(archive->document("999")->id);
        (void)archive->check();
    } catch (const kordon::archive::ArchiveError&) {
        if (archive->damagedFile())
            __builtin_trap();  // a new archive is sound
    }
    archive.reset();
    fs::remove_all(folder, ignored);
    return 0;
}
