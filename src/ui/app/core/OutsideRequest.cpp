/*
 * Works out where the main window's socket lies, vets the folder around it and carries out the
 * asking side of the exchange. The asking side checks the folder first and connects only when
 * there is no refusal, then sends one line and reads one line back. Refusals and failures travel
 * as text, either in the optional or in the answer's error field, and errno supplies the system's
 * part of that text.
 */
#include "ui/app/core/OutsideRequest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kordon::ui {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // A failed socket() leaves -1 here, which there is nothing to close for.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number twice, and by then the number could belong to another
    // open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads errno at the moment it runs, so it belongs directly after the failed call, before another
// call can overwrite the value.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Waits for `events` until the deadline; false when the time ran out.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // The time left is worked out anew from the fixed deadline in each round, so interrupted
        // or stepped waits never lengthen the total. With 150 seconds left the steps are 60, 60
        // and 30 seconds.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // poll() takes an int of milliseconds: a long wait goes in steps of a
        // minute at most, so that no deadline can wrap into "wait for ever".
        const auto step = std::min<std::chrono::milliseconds::rep>(left.count(), 60'000);
        pollfd item{fd, events, 0};
        const int ready = ::poll(&item, 1, static_cast<int>(step));
        // poll() also reports a hang-up or an error this way, unasked; the recv() that follows
        // finds out which it was.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

fs::path outsideRequestSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is taken; an unset, empty or relative value leads to the folder in
    // /tmp, where the user id keeps the users apart.
    if (runtime != nullptr && runtime[0] == '/')
        return fs::path(runtime) / "kordon" / "main-window";
    return fs::path("/tmp") / ("kordon-" + std::to_string(::getuid())) / "main-window";
}

std::optional<std::string> checkOutsideRequestFolder(const fs::path& socket) {
    const fs::path folder = socket.parent_path();
    struct stat status {};
    // lstat() looks at the link itself; stat() would follow it, and the symbolic link test below
    // could never be true.
    if (::lstat(folder.c_str(), &status) != 0)
        return systemError("Не найдена папка " + folder.string());
    if (S_ISLNK(status.st_mode))
        return "Папка " + folder.string() + " является символической ссылкой и не используется";
    if (!S_ISDIR(status.st_mode))
        return "Папка " + folder.string() + " не является папкой";
    if (status.st_uid != ::getuid())
        return "Папка " + folder.string() + " принадлежит другому пользователю и не используется";
    // Any right for group or others is a refusal: 0700 passes, 0750 does not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "Папка " + folder.string() + " доступна не только владельцу";
    return std::nullopt;
}

std::optional<std::string> prepareOutsideRequestFolder(const fs::path& socket) {
    const fs::path folder = socket.parent_path();
    // An existing entry is no failure here, since the check that follows decides whether it can be
    // used. Only the last folder is made, so its parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return systemError("Не создана папка " + folder.string());
    return checkOutsideRequestFolder(socket);
}

OutsideAnswer askRegistrationNumber(const fs::path& socket, std::chrono::milliseconds timeout) {
    OutsideAnswer answer;
    if (std::optional<std::string> refusal = checkOutsideRequestFolder(socket)) {
        answer.error = *refusal;
        return answer;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // The path needs room for its closing null as well, hence ">=" and the copy of size plus one.
    if (path.size() >= sizeof(address.sun_path)) {
        answer.error = "Слишком длинный путь сокета: " + path;
        return answer;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        answer.error = systemError("socket");
        return answer;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        answer.error = systemError("Программа не отвечает на " + path);
        return answer;
    }
    const std::string request = std::string(kRegistrationNumberRequest) + "\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return instead of a
    // SIGPIPE that would end the process.
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        answer.error = systemError("Запрос не отправлен");
        return answer;
    }
    std::string received;
    // A stream may deliver the line in pieces, such as "12" and then "34" with the line end, so
    // the pieces are gathered under the one deadline.
    while (received.find('\n') == std::string::npos) {
        if (!waitFor(fd.get(), POLLIN, deadline)) {
            answer.error = "Программа не ответила за отведённое время";
            return answer;
        }
        char buffer[256];
        const ssize_t got = ::recv(fd.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
        // Bounds what a peer that never sends a line end can make this side store.
        if (received.size() > 4096)
            break;
    }
    const std::size_t end = received.find('\n');
    if (end == std::string::npos) {
        answer.error = "Программа закрыла соединение без ответа";
        return answer;
    }
    // A bare line end counts as an answer too, with an empty number; that tells "no current row"
    // from a failure.
    answer.answered = true;
    answer.registrationNumber = received.substr(0, end);
    return answer;
}

}  // namespace kordon::ui
