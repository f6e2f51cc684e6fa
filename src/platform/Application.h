#pragma once
// The application object: start-up, the event loop, quitting and the one failure box.

#include "Exceptions.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

// The failure box's text: a period is appended when the message is not empty and the code of
// its last byte, unsigned, is above 46 (the code of ".").
QString FailureBoxText(const std::string& message);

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

    // Makes one window of the class and stores it in `reference`; the first becomes MainForm.
    // If making it throws, the reference is cleared and the failure passed on.
    template <class TFormClass> void CreateForm(TFormClass*& reference) {
        reference = nullptr;
        reference = new TFormClass();
        Adopt(reference, [&reference] { reference = nullptr; });
    }

    // The windows made so far, in creation order (destroyed ones left out).
    QList<QWidget*> Forms() const;

    // Shows MainForm, then dispatches events until Terminate.
    void Run();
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
    void Adopt(QWidget* form);
    // As Adopt; `clearReference` empties the global reference when the window is destroyed.
    void Adopt(QWidget* form, std::function<void()> clearReference);
    struct TImpl;
    TImpl* impl_;
};

extern TApplication* Application;

// The one guard through which every event handler is entered: an escaping failure is reported
// through Application->HandleException and the rest of the handler is skipped.
void Guarded(QObject* sender, const std::function<void()>& handler);
