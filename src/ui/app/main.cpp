#include <QApplication>
#include <QElapsedTimer>
#include <cstring>
#include <string>
#include <vector>

#include "ui/app/Application.h"
#include "ui/app/DesktopSession.h"
#include "ui/app/KordonProgram.h"
#include "ui/app/core/CommandLine.h"

int main(int argc, char* argv[]) {
    // The helper that keeps an answer on the clipboard after the program ended.
    if (argc == 2 && std::strcmp(argv[1], kordon::ui::kServeClipboardOption) == 0)
        return kordon::ui::runClipboardServer(argc, argv);
    QElapsedTimer startTimer;
    startTimer.start();
    // The suite's parameters are counted as they were given: Qt would take
    // "-reverse", "-style X", "-platform X" and its other options out of the
    // arguments it is handed, so it is handed the program's name alone and
    // is set up through its environment variables. The text of each
    // argument is read as Qt reads it.
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    kordon::ui::keepProgramArguments(std::move(arguments));
    int qtArgumentCount = argc > 0 ? 1 : 0;
    QApplication application(qtArgumentCount, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::KordonProgram program(application, startTimer);
    return program.run();
}
