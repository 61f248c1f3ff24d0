#include <QApplication>
#include <QElapsedTimer>
#include <cstring>

#include "ui/app/Application.h"
#include "ui/app/DesktopSession.h"
#include "ui/app/KordonProgram.h"

int main(int argc, char* argv[]) {
    // The helper that keeps an answer on the clipboard after the program ended.
    if (argc == 2 && std::strcmp(argv[1], kordon::ui::kServeClipboardOption) == 0)
        return kordon::ui::runClipboardServer(argc, argv);
    QElapsedTimer startTimer;
    startTimer.start();
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::KordonProgram program(application, startTimer);
    return program.run();
}
