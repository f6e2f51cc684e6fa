#include "forms/Program.h"

#include "engine/Exceptions.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/desktop/DesktopBus.h"
#include "platform/look/PictureIcon.h"
#include "platform/shell/Application.h"

#include <exception>
#include <new>

void CreateProgram(const TProgramHooks& hooks) {
    Application->Initialize();
    Application->Title = QStringLiteral("Zovudaz");
    Application->Icon = PictureIcon(QStringLiteral(":/pictures/zovudaz.svg"));
    // The dialogs are made once the main window is on the screen.
    Application->ShowMainFormFirst = true;
    Application->CreateForm(Form1);
    if (hooks.MainFormCreated) {
        hooks.MainFormCreated();
    }
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
}

int RunProgram(const TProgramHooks& hooks) {
    TApplication application;
    if (hooks.ApplicationCreated) {
        hooks.ApplicationCreated();
    }

    try {
        CreateProgram(hooks);
        Application->Run();
    } catch (const Exception& failure) {
        Application->ShowException(failure);
    } catch (const std::bad_alloc&) {
        Application->ShowException(Exception("Mémoire insuffisante"));
    } catch (const std::exception& failure) {
        Application->ShowException(Exception(failure.what()));
    }

    Application->DestroyForms();
    // The windows' last words to the desktop (the notification withdrawn, the task-bar entry
    // idle) leave before the process ends.
    FlushDesktopBuses();
    return 0;
}
