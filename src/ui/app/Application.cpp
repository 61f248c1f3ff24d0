#include "ui/app/Application.h"

#include <QLocale>

namespace kordon::ui {

void setUpProcessFormats(QApplication& application) {
    // The thread locale of the suite is Russian (1049); the short date format
    // "ddmmyyyy" and its "." separator live in base/DateText.h.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Belarus));
    application.setApplicationName("Kordon");
    application.setApplicationDisplayName("Kordon");
    application.setOrganizationName("Kordon");
    application.setApplicationVersion(QStringLiteral(KORDON_VERSION));
}

}  // namespace kordon::ui
