/*
 * Makes folders private to their owner and keeps a log behind a single descriptor. The log's
 * constructor makes the parent folders, opens the file and then checks it through that descriptor,
 * so the checks and the later writes concern the same file. A failed open or check leaves fd_ at
 * -1 and the reason in failure_; head(), clear() and append() test fd_ first and then give an
 * empty or false result.
 */
#include "base/OwnerFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kordon {

namespace fs = std::filesystem;

std::optional<std::string> makeOwnerFolders(const fs::path& folder) {
    // The missing folders from the top down, each made 0700 by the one call
    // that can give a folder its mode as it appears.
    std::vector<fs::path> missing;
    // With only /a present, /a/b/c collects c, then b; the reversed loop below makes b before c.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat status {};
        if (::stat(at.c_str(), &status) == 0)
            break;
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        // EEXIST is accepted because another process may make the folder after the stat above; the
        // final stat decides whether a folder really stands there.
        if (::mkdir(made->c_str(), 0700) != 0 && errno != EEXIST)
            return "Не удалось создать папку " + made->string() + ": " + std::strerror(errno);
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return "Не удалось создать папку " + folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return "Не удалось создать папку " + folder.string() + ": " + std::strerror(ENOTDIR);
    return std::nullopt;
}

void restrictFolderToOwner(const fs::path& folder) {
    struct stat status {};
    // lstat describes a link itself, so a link fails S_ISDIR. The mask below only removes rights:
    // 0755 becomes 0700, 0550 becomes 0500.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return;
    ::chmod(folder.c_str(), status.st_mode & S_IRWXU);
}

OwnerLogFile::OwnerLogFile(const fs::path& file) : file_(file) {
    if (std::optional<std::string> folderFailure = makeOwnerFolders(file_.parent_path())) {
        failure_ = "Журнал " + file_.string() + " не записан: " + *folderFailure;
        return;
    }
    // O_NONBLOCK: a named pipe planted at the place is refused below rather
    // than waited on.
    fd_ =
        ::open(file_.c_str(),
               O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd_ < 0) {
        if (errno == ELOOP)
            refuse("на его месте символическая ссылка, запись через неё не выполняется");
        else
            refuse(std::strerror(errno));
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        refuse(std::strerror(errno));
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        refuse("на его месте не файл");
        return;
    }
    if (status.st_uid != ::geteuid()) {
        refuse("файл принадлежит другому пользователю");
        return;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd_, 0600) != 0) {
        refuse(std::strerror(errno));
        return;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

OwnerLogFile::~OwnerLogFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The reason arrives as a finished string, so close() changing errno cannot alter it.
void OwnerLogFile::refuse(const std::string& reason) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    failure_ = "Журнал " + file_.string() + " не записан: " + reason;
}

std::string OwnerLogFile::head(std::size_t limit) const {
    std::string bytes;
    if (fd_ < 0)
        return bytes;
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        // pread takes its own offset, and a short read simply continues at `got` until the limit
        // or the end of the file.
        const ssize_t n = ::pread(fd_, bytes.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// O_APPEND puts the next write at the new end, offset 0, so no seek is needed.
bool OwnerLogFile::clear() {
    return fd_ >= 0 && ::ftruncate(fd_, 0) == 0;
}

bool OwnerLogFile::append(std::string_view bytes) {
    if (fd_ < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes; if a later one fails, the part already written
        // stays in the file although the result is false.
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kordon
