#pragma once

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Bytes.h"

namespace kordon {

class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who may read a file written by writeFileAtomically.
enum class FileAccess {
    Shared,            // as the process's umask allows, like any new file
    OwnerOnly,         // its owner only, whatever the file had before (keys, certificates)
    OwnerOnlyWhenNew,  // an existing file keeps its permissions; a new one is its owner's only
};

// A file written in parts through a temporary file in the same folder that is
// flushed to disk and renamed over the target by commit(): readers see the old
// or the new contents, never half of them. A writer that goes without commit()
// (a failure, an exception) removes its temporary file and leaves the target
// as it was. write() and commit() throw FileWriteError: "Не удалось записать
// файл <temporary>" or "Не удалось сохранить файл <file>"; the constructor
// "Не удалось создать файл <temporary>: <reason>".
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path file, FileAccess access = FileAccess::Shared);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    [[noreturn]] void abandon(const std::string& text);

    std::filesystem::path file_;
    std::filesystem::path temporary_;
    FileAccess access_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes a whole file, the pieces one after another, through a temporary file
// in the same folder that is flushed to disk and renamed over the target:
// readers see the old or the new contents, never half of them, and a failure
// leaves the target as it was and no temporary file behind. Throws
// FileWriteError: "Не удалось создать файл <temporary>: <reason>", "Не удалось
// записать файл <temporary>" or "Не удалось сохранить файл <file>".
void writeFileAtomically(const std::filesystem::path& file,
                         std::initializer_list<std::string_view> pieces,
                         FileAccess access = FileAccess::Shared);
inline void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                FileAccess access = FileAccess::Shared) {
    writeFileAtomically(file, {bytes}, access);
}
inline void writeFileAtomically(const std::filesystem::path& file, ByteView bytes,
                                FileAccess access = FileAccess::Shared) {
    writeFileAtomically(
        file, {std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())},
        access);
}

}  // namespace kordon
