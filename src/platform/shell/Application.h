#pragma once
// The application object: start-up, the event loop, quitting and the one failure box.

#include "engine/Exceptions.h"
#include "platform/core/Guard.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

// A text from outside (a settings line, a typed entry), UTF-8, as a control shows it: a NUL
// becomes U+FFFD, the replacement character, as bytes that are not UTF-8 do. A NUL is drawn on
// the screen, but the accessibility bus cannot carry it, so a screen reader would get the text
// cut there; this way both get the same text.
QString ShownText(const std::string& text);

// The failure box's text: a period is appended when the message is not empty and the code of
// its last byte, unsigned, is above 46 (the code of "."); then as ShownText.
QString FailureBoxText(const std::string& message);

// The one thing the program takes from its command line, for its launcher, whose failures would
// otherwise go only to a terminal the user never sees: "--failure-box TEXT", exactly that, shows
// TEXT in the failure box (as plain text, the period rule applied) and returns true once it is
// confirmed. Qt never sees TEXT. Any other command line returns false at once.
bool ShowFailureBoxOnly(int argc, char* argv[]);

class TApplication : public QObject {
    Q_OBJECT
public:
    // Shows the failure box. Tests replace it with a recorder.
    using TPresenter = std::function<void(const QString& title, const QString& text)>;

    TApplication();
    ~TApplication() override;

    void Initialize();

    QString Title;
    QIcon Icon;
    QPointer<QWidget> MainForm;

    // When set, the windows asked for after the main one are not made by CreateForm but by Run,
    // once the main window is on the screen and painted, in the order they were asked for, and
    // before any click or key is taken; their references stay empty until then. The main window
    // then comes up without waiting for windows that start hidden.
    bool ShowMainFormFirst = false;

    // Makes one window of the class and stores it in `reference`; the first becomes MainForm.
    // If making it throws, the reference is cleared and the failure passed on. With
    // ShowMainFormFirst, a window after the main one is only noted here, until Run.
    template <class TFormClass> void CreateForm(TFormClass*& reference) {
        reference = nullptr;
        if (ShowMainFormFirst && MainForm && !Running()) {
            Defer([&reference]() -> QWidget* { return reference = new TFormClass(); },
                  [&reference] { reference = nullptr; });
            return;
        }
        reference = new TFormClass();
        Adopt(reference, [&reference] { reference = nullptr; });
    }

    // The windows made so far, in creation order (destroyed ones left out).
    QList<QWidget*> Forms() const;

    // Shows MainForm, makes the windows ShowMainFormFirst held back, then dispatches events
    // until Terminate. A failure making one of them is passed on, as CreateForm's would be.
    void Run();
    // What Run does before its loop: shows MainForm and makes the held-back windows.
    void Start();
    bool Running() const;
    // Asks the loop to end after the current event.
    void Terminate();
    // Destroys the windows, the last created first.
    void DestroyForms();

    // Reports a failure that escaped an event handler.
    void HandleException(QObject* sender, const Exception& failure);
    // Shows the failure box: title Title, critical icon, one OK, every window unusable meanwhile.
    void ShowException(const Exception& failure);

    void SetPresenter(TPresenter presenter);

private:
    void Defer(std::function<QWidget*()> make, std::function<void()> clearReference);
    void ShowForms();
    // Runs `work` with Running() true, and false again however it ends.
    void WhileRunning(const std::function<void()>& work);
    void WaitForFirstPaint();
    void MakeDeferredForms();
    void Adopt(QWidget* form);
    // As Adopt; `clearReference` empties the global reference when the window is destroyed.
    void Adopt(QWidget* form, std::function<void()> clearReference);
    struct TImpl;
    TImpl* impl_;
};

extern TApplication* Application;
