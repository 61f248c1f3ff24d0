#include <QApplication>
#include <QElapsedTimer>

#include "ui/Application.h"
#include "ui/KordonProgram.h"

int main(int argc, char* argv[]) {
    QElapsedTimer startTimer;
    startTimer.start();
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::KordonProgram program(application, startTimer);
    return program.run();
}
