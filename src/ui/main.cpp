#include <QApplication>

#include "ui/Application.h"
#include "ui/TfmKordon.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);

    kordon::ui::TfmKordon mainWindow;
    mainWindow.show();
    return application.exec();
}
