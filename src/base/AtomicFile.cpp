#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace kordon {

namespace {

// "<file>.part-<8 hex digits>": beside the target, so the rename stays on one
// file system, and never a name another writer is using at the same time.
std::filesystem::path temporaryBeside(const std::filesystem::path& file) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::uint32_t value = random();
    std::string suffix = ".part-";
    for (int i = 0; i < 8; ++i, value >>= 4)
        suffix += kDigits[value & 0xF];
    std::filesystem::path temporary = file;
    temporary += suffix;
    return temporary;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path file, FileAccess access)
    : file_(std::move(file)), temporary_(temporaryBeside(file_)), access_(access) {
    const mode_t mode = access == FileAccess::Shared ? 0666 : 0600;
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) {
        throw FileWriteError("Не удалось создать файл " + temporary_.string() + ": " +
                             std::strerror(errno));
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporary_.c_str());
}

void AtomicFileWriter::abandon(const std::string& text) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    throw FileWriteError(text);
}

void AtomicFileWriter::write(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon("Не удалось записать файл " + temporary_.string());
        written += static_cast<std::size_t>(n);
    }
}

void AtomicFileWriter::commit() {
    const std::string writeFailed = "Не удалось записать файл " + temporary_.string();
    // Exactly the owner's reading and writing, whatever the umask left.
    if (access_ == FileAccess::OwnerOnly && ::fchmod(fd_, 0600) != 0)
        abandon(writeFailed);
    if (access_ == FileAccess::OwnerOnlyWhenNew) {
        struct stat existing {};
        if (::stat(file_.c_str(), &existing) == 0 && ::fchmod(fd_, existing.st_mode & 07777) != 0)
            abandon(writeFailed);
    }
    if (::fsync(fd_) != 0)
        abandon(writeFailed);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        abandon(writeFailed);
    if (::rename(temporary_.c_str(), file_.c_str()) != 0)
        abandon("Не удалось сохранить файл " + file_.string());
    committed_ = true;
}

void writeFileAtomically(const std::filesystem::path& file,
                         std::initializer_list<std::string_view> pieces, FileAccess access) {
    AtomicFileWriter writer(file, access);
    for (std::string_view piece : pieces)
        writer.write(piece);
    writer.commit();
}

}  // namespace kordon
