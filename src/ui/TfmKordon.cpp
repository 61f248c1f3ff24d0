#include "ui/TfmKordon.h"

#include <QStatusBar>

namespace kordon::ui {

TfmKordon::TfmKordon(QWidget* parent) : QMainWindow(parent) {
    setObjectName("fmKordon");
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(1100, 700);
    statusBar()->setObjectName("StatusBar");
}

}  // namespace kordon::ui
