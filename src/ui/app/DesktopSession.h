#pragma once
// What the desktop the program runs on offers and lacks: a headless run
// (the offscreen platform) has nobody to answer a window, and on X11 and
// Wayland the clipboard goes with the program that owns it.

#include <QString>
#include <string>

class QApplication;

namespace kordon::ui {

// The offscreen (or minimal) platform: no screen, no user.
bool isHeadlessPlatform();

// In a headless run every modal dialog that opens is named on the standard
// error ("window: <caption>") and closed as if cancelled at once.
void closeModalWindowsHeadless(QApplication& application);

// Whether the clipboard's text is lost with its owner (X11, Wayland): an
// answer left there must be served by a process that stays.
bool clipboardGoesWithOwner();

// Starts the helper that keeps serving `text` as the clipboard after this
// process ends (this executable with kServeClipboardOption, the text on its
// standard input), as xclip does; false when it could not be started.
bool serveClipboardAfterExit(const std::string& text);

inline constexpr const char* kServeClipboardOption = "--serve-clipboard";
// The helper's own run: takes the clipboard with its standard input's text and
// ends when another program takes the clipboard. Its exit code.
int runClipboardServer(int argc, char* argv[]);

}  // namespace kordon::ui
