// Zovudaz, a kitchen countdown timer.

#include "Application.h"
#include "Controls.h"
#include "Exceptions.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>

#include <exception>
#include <new>

int main(int argc, char* argv[]) {
    // Qt takes its own platform arguments; the program reads nothing else from the command line
    // or the environment.
    QApplication qtApplication(argc, argv);
    // The desktop entry's id, so that desktops match the window with its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravi.Zovudaz"));
    TApplication application;

    try {
        Application->Initialize();
        Application->Title = QStringLiteral("Zovudaz");
        Application->Icon = PictureIcon(QStringLiteral(":/pictures/zovudaz.svg"));
        // The dialogs are made once the main window is on the screen.
        Application->ShowMainFormFirst = true;
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Application->CreateForm(Form3);
        Application->CreateForm(Form4);
        Application->Run();
    } catch (const Exception& failure) {
        Application->ShowException(failure);
    } catch (const std::bad_alloc&) {
        Application->ShowException(Exception("Mémoire insuffisante"));
    } catch (const std::exception& failure) {
        Application->ShowException(Exception(failure.what()));
    }

    Application->DestroyForms();
    return 0;
}
