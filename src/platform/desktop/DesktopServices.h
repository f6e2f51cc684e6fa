#pragma once
// What the desktop shows of a countdown outside the window: its progress on the program's task-bar
// or dock entry, and a notification at the finish. Both go over the session bus and are optional:
// without a bus or a service nothing is shown and nothing fails. Every call is asynchronous, so
// the GUI thread never waits for the desktop.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

// The program's desktop entry, by which docks and notification servers know it.
inline constexpr char DesktopEntryId[] = "io.github.ravi.Zovudaz";

// The task-bar or dock entry, through the launcher-entry convention that KDE Plasma's task
// manager, Dash to Dock and Ubuntu's dock read: the signal
// com.canonical.Unity.LauncherEntry.Update(s app_uri, a{sv} properties).
//
// While a countdown runs the entry shows its progress, sent only when the percentage changes. At
// the finish it shows the full bar and, when the window is not the active one, asks for
// attention (urgent) until the window is seen; then, or at the next start, the entry goes back
// to its idle look. Nothing is sent while idle.
class TLauncherEntry : public QObject {
    Q_OBJECT
public:
    explicit TLauncherEntry(QObject* parent = nullptr);
    // At the end of the program an entry that shows something goes back to its idle look.
    ~TLauncherEntry() override;

    static QString AppUri();
    static constexpr char Interface[] = "com.canonical.Unity.LauncherEntry";
    QString ObjectPath() const { return path_; }

    void Started();
    // percent: 0..100; seen: the window is the active one.
    void Ticked(int percent, bool finished, bool seen);
    // The window became the active one.
    void Seen();

private:
    enum class TShown { Nothing, Progress, Urgent };
    void Send(const QVariantMap& properties);

    QString path_;
    TShown shown_ = TShown::Nothing;
    int percent_ = -1;
    // The bus last sent on, for the last word at the end.
    QDBusConnection bus_{QString()};
};

// The notification at the finish, through org.freedesktop.Notifications: critical, so that it
// stays until it is seen, without a sound of its own (the chime plays), and with a default action
// that brings the window to the front. It is withdrawn when the window is seen or a new countdown
// starts. A screen reader reads it out.
//
// GNOME Shell is the exception: given a default action it reports the choice without an
// activation token the compositor would honour, so the program could not come to the front;
// given none, the shell brings the sender's window back itself, with the keyboard. So where the
// server names itself GNOME Shell (asked once, before the first notification) the notification
// goes without one. Its closing with reason 2 ("dismissed") is no choice either way: the close
// button sends it too; the window having the keyboard is what counts.
class TFinishNotifier : public QObject {
    Q_OBJECT
public:
    explicit TFinishNotifier(QObject* parent = nullptr);
    // At the end of the program the notification that is up is withdrawn.
    ~TFinishNotifier() override;

    static constexpr char Service[] = "org.freedesktop.Notifications";
    static constexpr char Path[] = "/org/freedesktop/Notifications";

    // body: the countdown's summary line, as plain text. quiet: the server is asked to make no
    // sound of its own.
    void Notify(const QString& body, bool quiet = true);
    // Sends the notification that is up (or asked for) again in its place, this time letting the
    // server make its sound: the chime could not sound. Nothing when none is up.
    void NotifyAloud();
    // Closes the notification that is up or asked for; nothing when there is none.
    void Withdraw();
    // Asks the server's name, once, so that the first notification need not wait for it.
    void Prepare();

    // The user chose the notification (its default action). token: the xdg-activation token the
    // server handed over for that choice, empty when it gave none.
    std::function<void(const QString& token)> OnChosen;

    // The notification's id with the server that shows it, 0 when none is up (tests).
    std::uint32_t Id() const { return id_; }
    // The server's name, as it gave it; empty until it answered (tests).
    QString ServerName() const { return serverName_; }

    // The name GNOME Shell gives itself (org.freedesktop.Notifications.GetServerInformation).
    static constexpr char GnomeShell[] = "gnome-shell";

private Q_SLOTS:
    void ActionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void ActivationToken(uint id, const QString& token, const QDBusMessage& message);
    void NotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    bool FromOurs(uint id, const QDBusMessage& message) const;
    // Asks the bus who owns the service, for the notification asked for as `ask`.
    void LearnServer(QDBusConnection bus, std::uint64_t ask);
    void Close(std::uint32_t id);
    // Calls `then` once the server's name is known, or known to be unknown (no answer).
    void WithServerName(QDBusConnection bus, std::function<void()> then);
    void Send(QDBusConnection bus, std::uint64_t ask, std::uint32_t replaces, const QString& body,
              bool quiet);

    // Counts the notifications asked for; an answer to an older one is closed at once.
    std::uint64_t asked_ = 0;
    bool waiting_ = false;
    std::uint32_t id_ = 0;
    // The unique name of the server that showed it, which alone may report on it; and the
    // owner of the service as the bus last named it for the notification asked for.
    QString server_;
    QString owner_;
    QString token_;
    QString body_;
    // What GetServerInformation said; whether it is being asked, and who waits for it.
    QString serverName_;
    bool naming_ = false;
    std::vector<std::function<void()>> named_;
    // The bus the notification was sent on.
    QDBusConnection bus_{QString()};
};

// The two, as the main window uses them.
class TDesktopServices : public QObject {
    Q_OBJECT
public:
    explicit TDesktopServices(QObject* parent = nullptr);

    void CountdownStarted();
    // At each tick; windowActive: the main window is the active one.
    void CountdownTicked(int percent, bool finished, const QString& summaryLine, bool windowActive);
    void WindowActivated();

    TLauncherEntry* Launcher;
    TFinishNotifier* Notifier;
};
