#pragma once

#include <QApplication>

namespace kordon::ui {

// Process-wide set-up made before any window exists: the Russian locale for
// numbers and dates, the application title "Kordon" and its identity.
void setUpProcessFormats(QApplication& application);

}  // namespace kordon::ui
