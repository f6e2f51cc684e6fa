// Zovudaz, a kitchen countdown timer.

#include "forms/Globals.h"
#include "forms/Program.h"
#include "platform/desktop/TitleBar.h"
#include "platform/look/FontSetUp.h"
#include "platform/shell/Application.h"
#include "platform/shell/DisplayCheck.h"
#include "platform/shell/StartWatch.h"
#include "platform/sound/MediaPlayer.h"

#include <QApplication>

#include <utility>

int main(int argc, char* argv[]) {
    // Without a screen Qt would abort, and with one that never answers wait for ever: one line on
    // the standard error instead, and status 0.
    TDisplayCheck display = CheckDisplay(argc, argv);
    if (display.Missing) {
        return 0;
    }
    // And the same when the display stops answering later, inside Qt's own start, until the
    // first window is on the screen.
    const TStartWatch watch(std::move(display.Link), display.Display);
    TellCompositorDrawsTitleBars(display.CompositorDrawsTitleBars);
    // The launcher has the program show its own failures in the failure box.
    if (ShowFailureBoxOnly(argc, argv)) {
        return 0;
    }
    // Fontconfig reads its configuration and caches on a worker while Qt starts.
    TFontSetUp fonts;
    // The chime's file is read and the sound output checked on a worker while Qt starts; the
    // main window takes the player over, and a failure there still ends the start-up.
    const TEarlyPlayer chime(QString::fromLatin1(ChimeFileName));
    // Qt takes its own platform arguments; the program reads nothing else from the command line
    // (but the launcher's failure box) or the environment.
    QApplication qtApplication(argc, argv);
    fonts.Wait(); // before the main window asks for its fonts
    // The desktop entry's id, so that desktops match the window with its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravi.Zovudaz"));
    return RunProgram();
}
