/*
 * Holds an inhibitor against idle sleep while the timer runs, and has the timer catch up after a
 * sleep. A start asks the portal first, then logind if the portal fails, is late or has no bus. An
 * answer is kept only while its attempt number and the stage still match and the timer still runs;
 * otherwise what it brought is given back at once. The stage also says which stored fields count:
 * the portal's bus and request, or logind's descriptor.
 */
#include "platform/desktop/PowerServices.h"

#include "platform/core/Guard.h"
#include "platform/core/Timer.h"
#include "platform/desktop/DesktopBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The request is closed on the connection that made it, found again by its name; an empty path
// means there is none to close.
void ClosePortalRequest(const QString& bus, const QDBusObjectPath& request) {
    if (request.path().isEmpty()) {
        return;
    }
    QDBusMessage close = QDBusMessage::createMethodCall(
        PortalService, request.path(), QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Close"));
    // Its answer is of no use: the call is placed and not waited for.
    QDBusConnection(bus).asyncCall(close);
}

} // namespace

TKeepAwake::TKeepAwake(TTimer* timer) : QObject(timer), timer_(timer) {
    setObjectName(QStringLiteral("KeepAwake"));
    connect(timer, &TTimer::EnabledChanged, this, &TKeepAwake::SetRunning);
    // A timer started before this object existed has already sent its signal, so its state is read
    // once here.
    if (timer->Enabled()) {
        SetRunning(true);
    }
}

TKeepAwake::~TKeepAwake() {
    Release();
}

// Stays true after a stop until the bus or the service has answered, since Release leaves an
// asking alone.
bool TKeepAwake::Asking() const {
    return stage_ == TStage::AskingPortal || stage_ == TStage::AskingLogind;
}

void TKeepAwake::SetPortalBound(std::chrono::milliseconds bound) {
    portalBound_ = bound;
}

TKeepAwake::THeld TKeepAwake::Held() const {
    switch (stage_) {
    case TStage::HeldPortal:
        return THeld::Portal;
    case TStage::HeldLogind:
        return THeld::Logind;
    default:
        return THeld::None;
    }
}

void TKeepAwake::SetRunning(bool running) {
    running_ = running;
    if (!running) {
        // An asking under way is answered later: that answer is released at once.
        Release();
        return;
    }
    WatchSleep();
    // Only an idle stage begins a new attempt. With a start, a stop and a second start before the
    // portal answers, attempt 1 simply goes on, and its answer is kept because the timer runs
    // again. An inhibitor already held is kept too.
    if (stage_ == TStage::Idle) {
        ++attempt_;
        AskPortal();
    }
}

void TKeepAwake::AskPortal() {
    // Set before WithBus, which may call back at once: with the session bus known to be absent,
    // AskLogind runs inside this call, and a later assignment would overwrite its stage.
    stage_ = TStage::AskingPortal;
    const std::uint64_t attempt = attempt_;
    WithBus(
        TBusKind::Session, this,
        [this, attempt](QDBusConnection bus) {
            if (attempt != attempt_ || stage_ != TStage::AskingPortal) {
                return;
            }
            // Stopped while the bus was being reached: nothing has been sent, and the idle stage
            // lets the next start ask afresh.
            if (!running_) {
                stage_ = TStage::Idle;
                return;
            }
            QDBusMessage inhibit = QDBusMessage::createMethodCall(
                PortalService, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
                QStringLiteral("Inhibit"));
            inhibit << QString() << IdleFlag << QVariantMap{{QStringLiteral("reason"), Reason}};
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), this);
            const QString name = bus.name();
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this, attempt, name, watcher] {
                        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                        watcher->deleteLater();
                        PortalAnswered(attempt, name,
                                       reply.isError() ? QDBusObjectPath() : reply.value(),
                                       reply.isError());
                    });
            // A portal that does not answer in time: logind is asked. Its answer, if it comes
            // after all, is no longer the current one, and its request is closed at once.
            auto* bound = new QTimer(watcher);
            bound->setSingleShot(true);
            bound->setTimerType(Qt::PreciseTimer);
            connect(bound, &QTimer::timeout, this, [this, attempt] {
                if (attempt == attempt_ && stage_ == TStage::AskingPortal) {
                    AskLogind();
                }
            });
            // Counted from the call, so the time spent connecting to the bus is not held against
            // the portal.
            bound->start(portalBound_);
        },
        // No session bus: the next way.
        [this, attempt] {
            if (attempt == attempt_ && stage_ == TStage::AskingPortal) {
                AskLogind();
            }
        });
}

void TKeepAwake::AskLogind() {
    // The attempt number stays the same, as this is still the same asking; the new stage alone
    // makes a late portal answer out of date.
    stage_ = TStage::AskingLogind;
    const std::uint64_t attempt = attempt_;
    WithBus(
        TBusKind::System, this,
        [this, attempt](QDBusConnection bus) {
            if (attempt != attempt_ || stage_ != TStage::AskingLogind) {
                return;
            }
            if (!running_) {
                stage_ = TStage::Idle;
                return;
            }
            QDBusMessage inhibit = QDBusMessage::createMethodCall(
                LogindService, LogindPath, LogindManager, QStringLiteral("Inhibit"));
            inhibit << QStringLiteral("idle") << QStringLiteral("Zovudaz") << Reason
                    << QStringLiteral("block");
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt, watcher] {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                watcher->deleteLater();
                // Stays -1 on an error or an invalid descriptor, and fcntl gives -1 when it fails,
                // so one test below covers all three. Close-on-exec keeps a program started from
                // here from inheriting the copy and holding the inhibitor open.
                int fd = -1;
                if (!reply.isError() && reply.value().isValid()) {
                    // A descriptor of our own: the reply's copies go with the reply.
                    fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                }
                LogindAnswered(attempt, fd, fd < 0);
            });
        },
        // No system bus either: the countdown runs without an inhibitor.
        [this, attempt] {
            if (attempt == attempt_ && stage_ == TStage::AskingLogind) {
                stage_ = TStage::Idle;
            }
        });
}

void TKeepAwake::PortalAnswered(std::uint64_t attempt, const QString& bus,
                                const QDBusObjectPath& handle, bool failed) {
    // Both must match. If attempt 1 passed its bound and logind now holds, the number still fits
    // but the stage does not, so the late request is closed and logind's inhibitor stays.
    const bool current = attempt == attempt_ && stage_ == TStage::AskingPortal;
    if (failed) {
        if (current) {
            AskLogind();
        }
        return;
    }
    if (current && running_) {
        stage_ = TStage::HeldPortal;
        portalBus_ = bus;
        portalRequest_ = handle;
        return;
    }
    ClosePortalRequest(bus, handle);
    // Only the current asking may reset the stage: a late answer doing so would make a held
    // inhibitor look idle, and Release would then pass it over.
    if (current) {
        stage_ = TStage::Idle;
    }
}

void TKeepAwake::LogindAnswered(std::uint64_t attempt, int fd, bool failed) {
    const bool current = attempt == attempt_ && stage_ == TStage::AskingLogind;
    if (failed) {
        // The timer goes on without an inhibitor; nothing asks again until the next
        // SetRunning(true).
        if (current) {
            stage_ = TStage::Idle;
        }
        return;
    }
    if (current && running_) {
        stage_ = TStage::HeldLogind;
        logindFd_ = fd;
        return;
    }
    ::close(fd);
    if (current) {
        stage_ = TStage::Idle;
    }
}

void TKeepAwake::Release() {
    if (stage_ == TStage::HeldPortal) {
        ClosePortalRequest(portalBus_, portalRequest_);
        portalRequest_ = QDBusObjectPath();
        stage_ = TStage::Idle;
    } else if (stage_ == TStage::HeldLogind) {
        ::close(logindFd_);
        logindFd_ = -1;
        stage_ = TStage::Idle;
    }
}

void TKeepAwake::WatchSleep() {
    if (watchingSleep_) {
        return;
    }
    // Set before the bus is there, so that a second start during the connecting does not subscribe
    // twice.
    watchingSleep_ = true;
    WithBus(TBusKind::System, this, [this](QDBusConnection bus) {
        // Any sender: naming logind would make Qt look up its owner, and wait for the answer.
        bus.connect(QString(), LogindPath, LogindManager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(PrepareForSleep(bool)));
    });
}

void TKeepAwake::PrepareForSleep(bool starting) {
    if (!starting) {
        Guarded(timer_, [this] { timer_->CatchUp(); });
    }
}
