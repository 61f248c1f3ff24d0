// On X11 the clipboard goes with the program that owns it: the answer of a
// command line is kept by the helper "Kordon --serve-clipboard" after the
// program ended. Checked on a private X server (Xvfb), read back by this test
// as another X client, and the helper ends once another program takes the
// clipboard.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// A process of the test; killed when it goes.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // True when it ended within `milliseconds`.
    bool endsWithin(int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        return false;
    }
};

// Xvfb on a display number it picks itself; the number, or -1.
int startXServer(Child& server) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>("Xvfb"),     const_cast<char*>("-displayfd"),
                    const_cast<char*>(fd.c_str()), const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawnp(&server.pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (started != 0) {
        server.pid = -1;
        ::close(fds[0]);
        return -1;
    }
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    return number.empty() ? -1 : std::atoi(number.c_str());
}

// "Kordon --serve-clipboard" with `text` on its standard input.
bool startHelper(Child& helper, const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    char* argv[] = {const_cast<char*>(KORDON_EXECUTABLE), const_cast<char*>("--serve-clipboard"),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const int started =
        posix_spawn(&helper.pid, KORDON_EXECUTABLE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    const bool written =
        started == 0 && ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
    ::close(fds[1]);
    return written;
}

}  // namespace

int main(int argc, char* argv[]) {
    Child server;
    const int display = startXServer(server);
    if (display < 0) {
        std::fprintf(stderr, "no X server (Xvfb) could be started\n");
        return 1;
    }
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The helper's own leak check is not what this test is about.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    QGuiApplication application(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();

    const QString answer = QString::fromUtf8("BY/000000001#ВП/0000001#16.12.2026");
    Child helper;
    bool ok = startHelper(helper, answer.toStdString());
    QElapsedTimer timer;
    timer.start();
    while (ok && clipboard->text() != answer && timer.elapsed() < 20000)
        QTest::qWait(50);
    if (clipboard->text() != answer) {
        std::fprintf(stderr, "the helper's clipboard was not read back: \"%s\"\n",
                     clipboard->text().toUtf8().constData());
        ok = false;
    }
    // The answer stays while nobody takes the clipboard.
    if (ok && helper.endsWithin(500)) {
        std::fprintf(stderr, "the helper ended while it owned the clipboard\n");
        ok = false;
    }
    // Another program takes the clipboard: the helper ends.
    clipboard->setText("taken");
    if (ok && !helper.endsWithin(10000)) {
        std::fprintf(stderr, "the helper kept running after the clipboard was taken\n");
        ok = false;
    }
    std::fprintf(stderr, "%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
