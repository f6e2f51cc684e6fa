#pragma once
// Bringing a window to the front when the user asked for it from elsewhere (a notification's
// action), and knowing when the desktop has really made it the active one.
//
// On X11 a window manager that prevents focus stealing refuses an activation stamped with an X
// time older than the user's last action in another window, and Qt stamps its own with the last
// time it has seen, which for a program in the background is long past. Here the request carries
// a fresh server time: a zero-length property change on a small window of our own, answered by a
// PropertyNotify that bears the server's time. Qt also takes its own request as an activation;
// only the root window's _NET_ACTIVE_WINDOW says what the window manager did, so that is what is
// followed (and, without a window manager that keeps it, the real keyboard focus). Everything is
// driven by events: nothing waits for the X server.
//
// On Wayland the window is activated with an xdg-activation token: the one handed over with the
// request, or one the program asks the compositor for (WaylandActivation.h); the compositor
// then gives the window the keyboard or marks it urgent, as its rules say. Qt's report of the
// activation is the compositor's own (the keyboard entering the window), so nothing is taken
// for done on the request alone. Offscreen the window is activated through Qt.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class TWindowActivation : public QObject {
    Q_OBJECT
public:
    explicit TWindowActivation(QWidget* window);
    ~TWindowActivation() override;

    // Back from minimised, to the front, with the keyboard. token: the xdg-activation token that
    // came with the user's request, if any (Wayland).
    void Request(const QString& token = QString());
    // Another of the program's windows has the keyboard and is about to hide: the window takes
    // it, unless it is minimised or hidden. Called before the other window hides, so that on
    // Wayland the token is asked for while that window still has the keyboard.
    void TakeKeyboard();
    // Asks for the user's attention without taking the keyboard: the task-bar entry on X11, the
    // compositor's mark or notice on Wayland.
    void Alert();
    // Qt reported the window active (QEvent::WindowActivate), which may be its own request only.
    void Reported();

    // The desktop has made the window the active one. May come more than once.
    std::function<void()> OnActive;

    // The activation of the top-level `window`, if it has one.
    static TWindowActivation* Of(QWidget* window);

    // Whether the X11 way is taken (tests).
    bool OnX11() const { return x11_ != nullptr; }

private:
    void Active();

    QWidget* window_;
    class TX11;
    std::unique_ptr<TX11> x11_;
    std::unique_ptr<class TWaylandActivation> wayland_;
};
