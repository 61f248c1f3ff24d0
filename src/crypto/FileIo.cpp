#include "crypto/FileIo.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Hex.h"

namespace kordon::crypto {

void writeFileAtomically(const std::filesystem::path& path, ByteView bytes) {
    auto fail = [&](const std::string& what) {
        throw FileIoError("cannot write " + path.string() + ": " + what);
    };
    Bytes suffix(8);
    if (RAND_bytes(suffix.data(), static_cast<int>(suffix.size())) != 1)
        fail("no random source");
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + toHex(suffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(std::strerror(errno));
    auto abandon = [&](const std::string& reason) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(reason);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        abandon(std::strerror(errno));
    if (::close(fd) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        fail(reason);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        fail(reason);
    }
}

Bytes readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileIoError("cannot read " + path.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw FileIoError("cannot read " + path.string());
    return bytes;
}

}  // namespace kordon::crypto
