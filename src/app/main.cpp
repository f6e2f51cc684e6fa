// Zovudaz, a kitchen countdown timer.

#include "Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Qt takes its own platform arguments; the program reads nothing else from the command line
    // or the environment.
    QApplication qtApplication(argc, argv);
    // The desktop entry's id, so that desktops match the window with its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravi.Zovudaz"));
    return RunProgram();
}
