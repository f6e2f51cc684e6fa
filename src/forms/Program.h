#pragma once
// The program itself: the application object and its four windows, made in the order of the
// application shell, and the event loop. The executable, the benchmark's tick probe and the
// window tests all make the program here.

#include <functional>

// What a caller adds to the program at fixed points of its start-up (the tick probe's recorders).
struct TProgramHooks {
    // The application object exists; no window yet.
    std::function<void()> ApplicationCreated;
    // The main window exists; the dialogs are still to come.
    std::function<void()> MainFormCreated;
};

// Sets up the application object (Application) and asks for the windows in the shell's order:
// Form1 now, Form2, Form3 and Form4 once the main window has been painted, which is Run's (or
// Start's) work.
void CreateProgram(const TProgramHooks& hooks = {});

// The whole program on an existing QApplication: the application object, CreateProgram and the
// loop. A failure of the start-up is shown in the failure box; the windows are destroyed before
// it returns 0.
int RunProgram(const TProgramHooks& hooks = {});
