#include "WindowShot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace kordon::testing {

QString windowShotFolder() {
    const QString chosen = qEnvironmentVariable("KORDON_SCREENSHOTS_DIR");
    return chosen.isEmpty() ? QStringLiteral(KORDON_DEFAULT_SCREENSHOTS_DIR) : chosen;
}

QString saveWindowShot(QWidget& window, const QString& name) {
    const QString folder = windowShotFolder();
    if (!QDir().mkpath(folder))
        return {};
    // A hidden window has no layout yet; show it so the picture is what a
    // user would see, and let pending layout requests run first.
    if (!window.isVisible())
        window.show();
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(name + ".png");
    return window.grab().save(file) ? file : QString();
}

}  // namespace kordon::testing
