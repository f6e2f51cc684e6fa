#pragma once
// What the desktop's power management is told about a running countdown, and what it tells back.
//
// While the timer runs, an inhibitor against idle sleep is held, so that the machine does not go
// to sleep on its own in the middle of a countdown; a suspend the user asks for (the menu, the
// lid) is left alone. The inhibitor is asked of the desktop portal on the session bus
// (org.freedesktop.portal.Inhibit, released by closing the Request object it returns) and, where
// no portal answers within PortalBound, of logind on the system bus (a file descriptor, released
// by closing it).
// When logind announces the end of a sleep (PrepareForSleep(false)), the timer catches up its
// beats at once rather than at its next firing.
//
// Everything here is optional: without a bus or a service the timer runs as before and nothing is
// shown. Nothing is asked of any bus before the timer first runs, and no call waits for an answer.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>

class TTimer;

class TKeepAwake : public QObject {
    Q_OBJECT
public:
    // Follows the given timer, as its child.
    explicit TKeepAwake(TTimer* timer);
    ~TKeepAwake() override;
    TKeepAwake(const TKeepAwake&) = delete;
    TKeepAwake& operator=(const TKeepAwake&) = delete;

    inline static const QString Reason = QStringLiteral("Minuterie en cours");
    // The portal's flag for idle sleep.
    static constexpr unsigned IdleFlag = 8;

    // How long the portal has to answer before logind is asked (D-Bus itself waits 25 s).
    static constexpr std::chrono::milliseconds PortalBound{3000};

    enum class THeld { None, Portal, Logind };
    // Which inhibitor is held now (tests).
    THeld Held() const;
    // Whether an inhibitor is being asked for, of the portal or of logind (tests).
    bool Asking() const;
    // A shorter bound, so that tests need not wait three seconds.
    void SetPortalBound(std::chrono::milliseconds bound);

    // Holds an inhibitor while `running`, releases it otherwise.
    void SetRunning(bool running);

private Q_SLOTS:
    void PrepareForSleep(bool starting);

private:
    enum class TStage { Idle, AskingPortal, AskingLogind, HeldPortal, HeldLogind };

    void AskPortal();
    void AskLogind();
    void PortalAnswered(std::uint64_t attempt, const QString& bus, const QDBusObjectPath& handle,
                        bool failed);
    void LogindAnswered(std::uint64_t attempt, int fd, bool failed);
    void Release();
    void WatchSleep();

    TTimer* timer_;
    bool running_ = false;
    TStage stage_ = TStage::Idle;
    // Counts the askings, so that an answer to an asking that was given up is not taken.
    std::uint64_t attempt_ = 0;
    QString portalBus_;
    QDBusObjectPath portalRequest_;
    int logindFd_ = -1;
    bool watchingSleep_ = false;
    std::chrono::milliseconds portalBound_ = PortalBound;
};
