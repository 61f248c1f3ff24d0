/*
 * Adapts the program to the platform plugin Qt runs on, judged by its name, so a QGuiApplication
 * must exist before the platform checks. Headless runs get an application-wide event filter that
 * rejects modal dialogs. For the clipboard, two processes cooperate: one spawns this same
 * executable and pipes the text to it, and the spawned one reads that text and serves it until it
 * loses ownership.
 */
#include "ui/app/DesktopSession.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <iostream>

#include "base/ChildEnvironment.h"
#include "base/StreamRead.h"

namespace kordon::ui {

namespace {

// Closes each modal dialog as soon as it is shown, after naming it.
class HeadlessDialogCloser final : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, the filter sees the events of its objects. It passes the event
    // on, so the dialog still handles its own Show.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog != nullptr && dialog->isModal()) {
                std::fprintf(stderr, "window: %s\n", dialog->windowTitle().toUtf8().constData());
                std::fflush(stderr);
                // The rejection waits for the next turn of the event loop, when the Show event has
                // been handled. With the dialog as context, the call is dropped if the dialog is
                // destroyed first.
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool isHeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

void closeModalWindowsHeadless(QApplication& application) {
    application.installEventFilter(new HeadlessDialogCloser(&application));
}

bool clipboardGoesWithOwner() {
    const QString platform = QGuiApplication::platformName();
    return platform == "xcb" || platform.startsWith("wayland");
}

// True means the helper was started and the whole text went into the pipe, not that it already
// owns the clipboard. Empty text writes nothing and depends on the start alone.
bool serveClipboardAfterExit(const std::string& text) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 0 loses the close-on-exec flag, while both original ends close in the
    // helper. It therefore holds no write end itself and sees the end of input once this process
    // closes its own.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    // The helper holds none of this process's output streams: a caller that
    // waits for them to close is not kept waiting while it serves.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own detaches the helper from the caller's terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    char* arguments[] = {const_cast<char*>(executable.c_str()),
                         const_cast<char*>(kServeClipboardOption), nullptr};
    pid_t helper = 0;
    ChildEnvironment childEnvironment;
    const int started = posix_spawn(&helper, executable.c_str(), &actions, &attributes, arguments,
                                    childEnvironment.entries());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[0]);
    bool written = started == 0;
    // A write may take only part of the text: of 100000 bytes, if 65536 go first, the next call
    // starts there with 34464 left.
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t put = ::write(pipeEnds[1], text.data() + at, text.size() - at);
        written = put > 0;
        if (written)
            at += static_cast<std::size_t>(put);
    }
    ::close(pipeEnds[1]);
    return written;
}

int runClipboardServer(int argc, char* argv[]) {
    const std::string text = readAll(std::cin);
    QGuiApplication application(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromStdString(text));
    QObject::connect(clipboard, &QClipboard::dataChanged, &application, [clipboard] {
        // The signal also comes for changes this process makes itself, so only lost ownership ends
        // the loop.
        if (!clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    return application.exec();
}

}  // namespace kordon::ui
