// The outside request's socket folder: the program listens, and the caller
// asks, only in a folder of the user's own that nobody else can enter.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/TemporaryFolder.h"
#include "ui/app/core/OutsideRequest.h"

namespace kordon::ui {
namespace {

namespace fs = std::filesystem;

// lstat does not follow a symbolic link, so the mode read is that of the entry itself. The mask
// drops the file type: a folder stored as 040700 is compared as plain 0700.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Somebody else's program listening on a socket: it answers every request
// with a number of its own.
class ListeningImpostor {
public:
    explicit ListeningImpostor(const fs::path& socket) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most one byte less than the array is copied, and the zeroed address supplies the
        // closing null.
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        // The socket listens before the thread starts, so a caller can connect as soon as the
        // constructor returns and waits in the queue until accepted.
        EXPECT_EQ(::listen(fd_, 4), 0);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd item{fd_, POLLIN, 0};
                // The wait ends after 50 ms at the latest, so the loop sees stop_ again. A plain
                // blocking accept would keep the destructor's join waiting.
                if (::poll(&item, 1, 50) <= 0)
                    continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0)
                    continue;
                char buffer[64];
                (void)::recv(client, buffer, sizeof buffer, 0);
                static constexpr char kAnswer[] = "FORGED-NUMBER\n";
                (void)::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~ListeningImpostor() {
        // The thread is stopped and joined before the descriptor is closed, so it never polls a
        // number that has been closed or given to another file.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // The thread works through this object's own address, so the object must stay where it was
    // built.
    ListeningImpostor(const ListeningImpostor&) = delete;
    ListeningImpostor& operator=(const ListeningImpostor&) = delete;

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(OutsideRequestFolder, OnlyTheUsersOwnClosedFolderIsUsedByTheProgramAndTheCaller) {
    struct Case {
        std::string name;
        mode_t mode;  // of the real folder
        bool throughLink;
        std::string refusal;  // empty: the folder is used
    };
    const Case cases[] = {
        {"own folder 0700", 0700, false, ""},
        {"folder 0755", 0755, false, " доступна не только владельцу"},
        {"folder 0777", 0777, false, " доступна не только владельцу"},
        {"link to a folder 0700", 0700, true, " является символической ссылкой и не используется"},
    };
    for (const Case& c : cases) {
        testing::TemporaryFolder root;
        const fs::path real = root.path() / "real";
        fs::create_directory(real);
        // The mode is set by chmod because the one given at creation is cut by the umask: under
        // 022, 0777 would become 0755.
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        const fs::path folder = c.throughLink ? root.path() / "kordon-link" : real;
        if (c.throughLink)
            fs::create_directory_symlink(real, folder);
        const fs::path socket = folder / "main-window";
        // The refusal names the folder as the caller gave it, so for a link it holds the link's
        // path and not the target's.
        const std::optional<std::string> expected =
            c.refusal.empty() ? std::nullopt
                              : std::optional<std::string>("Папка " + folder.string() + c.refusal);

        // The program's side.
        EXPECT_EQ(prepareOutsideRequestFolder(socket), expected) << c.name;
        // The same refusal after preparing shows that preparing left a folder with a wide mode as
        // it was.
        EXPECT_EQ(checkOutsideRequestFolder(socket), expected) << c.name;
        // The caller's side: a listener already in the folder is not asked.
        ListeningImpostor impostor(real / "main-window");
        // The listener is bound through the real folder and so can be reached through the link
        // too. In a refused case an answer is therefore possible, and only the folder check
        // prevents it.
        const OutsideAnswer answer = askRegistrationNumber(socket, std::chrono::seconds(5));
        EXPECT_EQ(answer.answered, c.refusal.empty()) << c.name;
        if (c.refusal.empty()) {
            EXPECT_EQ(answer.registrationNumber, "FORGED-NUMBER") << c.name;
        } else {
            EXPECT_EQ(answer.error, *expected) << c.name;
            EXPECT_EQ(answer.registrationNumber, "") << c.name;
        }
    }
}

TEST(OutsideRequestFolder, AMissingFolderIsMadeForItsOwnerOnly) {
    // The umask belongs to the whole process, so it is put back at the end. Under 022 a folder
    // made with default rights would be 0755, which the check for 0700 tells apart.
    const mode_t savedUmask = ::umask(022);
    testing::TemporaryFolder root;
    const fs::path socket = root.path() / "kordon-1000" / "main-window";
    EXPECT_EQ(prepareOutsideRequestFolder(socket), std::nullopt);
    EXPECT_EQ(modeOf(socket.parent_path()), 0700u);
    ::umask(savedUmask);
}

}  // namespace
}  // namespace kordon::ui
