#pragma once
// Activation and attention on Wayland, through the compositor's xdg-activation protocol, where
// Qt's Wayland plugin does not do it itself.
//
// A Wayland client cannot raise itself: it activates one of its surfaces with a token, and the
// compositor decides what that means (the keyboard focus, or the window marked urgent). A token
// is handed over by whoever asked for the activation (a notification server for the user's
// choice), or asked for by the program itself for its own surface. Qt 6.4 asks for none when the
// program is in the background (its QWindow::requestActivate needs one of its windows to have
// the focus already) and does nothing for QApplication::alert. Qt 6.8 asks for one for the
// alert, as is done here, and its way is taken there; for an activation it sends the seat's
// last serial with the background window's surface, which wlroots refuses ("surface doesn't
// have keyboard focus", as it refused this program's own such request), so the program asks for
// its own token on every version.
//
// Nothing waits for the compositor: the requests go out on Qt's own connection and the token
// comes back as an event that Qt's loop hands over.

#include <QString>
#include <QtGlobal>

#include <memory>

class QWidget;

class TWaylandActivation {
public:
    // Null off Wayland, and where the program was built without its Wayland parts.
    static std::unique_ptr<TWaylandActivation> For(QWidget* window);
    ~TWaylandActivation();
    TWaylandActivation(const TWaylandActivation&) = delete;
    TWaylandActivation& operator=(const TWaylandActivation&) = delete;

    // Whether Qt's Wayland plugin asks for attention by itself (QApplication::alert, Qt 6.8 and
    // later).
    static constexpr bool QtAlerts() { return QT_VERSION >= QT_VERSION_CHECK(6, 8, 0); }

    // Activates the window with the token, or with a token of its own when none is given. False
    // when the compositor offers no xdg-activation or the window has no surface yet.
    bool Activate(const QString& token = QString());

    // The compositor offers xdg-activation (known once its globals have been read).
    bool Offered() const;

private:
    TWaylandActivation();

    class TImpl;
    std::unique_ptr<TImpl> impl_;
};
