#pragma once
// Pictures of the real windows, taken by the window tests once a window is
// filled, so that every window can be looked at without a display.

#include <QString>

class QWidget;

namespace kordon::testing {

// The folder the pictures go to: $KORDON_SCREENSHOTS_DIR, or "screenshots"
// in the build folder.
QString windowShotFolder();

// Lays the window out, renders it on the offscreen platform and saves it as
// "<name>.png" in windowShotFolder(); returns the file's path, or an empty
// string when the picture could not be saved.
QString saveWindowShot(QWidget& window, const QString& name);

}  // namespace kordon::testing
