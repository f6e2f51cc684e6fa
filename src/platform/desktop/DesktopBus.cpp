#include "platform/desktop/DesktopBus.h"

#include "platform/core/Worker.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

enum class TPhase { Idle, Connecting, Connected, Absent };

struct TWaiting {
    QPointer<QObject> Context;
    std::function<void(QDBusConnection)> Use;
    std::function<void()> Absent;
};

// GUI thread only.
struct TBusState {
    TPhase Phase = TPhase::Idle;
    // Counts the connections asked for, so that a worker's late answer after a reset is ignored.
    std::uint64_t Generation = 0;
    QString Name;
    std::vector<TWaiting> Waiting;
    // Connects, once for each connection asked for: a bus that takes the connection and never
    // answers holds only its own worker, left behind by the next.
    std::unique_ptr<TWorker> Worker;
};

std::array<TBusState, 2> states;

TBusState& State(TBusKind kind) {
    return states[kind == TBusKind::Session ? 0 : 1];
}

// Where the workers' answers go: an object of the application's, on the GUI thread, and a lock
// that keeps it from going while an answer is being posted to it. Shared with the workers'
// calls, so that one that comes back after the application has gone finds it closed.
struct TMailbox {
    std::mutex Lock;
    QObject* Receiver = nullptr; // none once the application has gone
};

class TMailboxKeeper : public QObject {
public:
    TMailboxKeeper(std::shared_ptr<TMailbox> mailbox, QObject* application)
        : QObject(application), mailbox_(std::move(mailbox)) {
        mailbox_->Receiver = this;
    }
    ~TMailboxKeeper() override {
        const std::lock_guard<std::mutex> hold(mailbox_->Lock);
        mailbox_->Receiver = nullptr;
    }
    TMailboxKeeper(const TMailboxKeeper&) = delete;
    TMailboxKeeper& operator=(const TMailboxKeeper&) = delete;

private:
    std::shared_ptr<TMailbox> mailbox_;
};

// The application's mailbox, made with its first connection. GUI thread.
std::shared_ptr<TMailbox> Mailbox() {
    static QPointer<QObject> keeper;
    static std::shared_ptr<TMailbox> mailbox;
    if (keeper.isNull()) {
        mailbox = std::make_shared<TMailbox>();
        keeper = new TMailboxKeeper(mailbox, QCoreApplication::instance());
    }
    return mailbox;
}

QString Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? QString::fromLocal8Bit(value) : QString();
}

// The address the environment gives; empty when there is none. Never libdbus's autolaunch, which
// would start a bus that outlives the program.
QString Address(TBusKind kind) {
    if (kind == TBusKind::Session) {
        const QString given = Environment("DBUS_SESSION_BUS_ADDRESS");
        if (!given.isEmpty()) {
            return given;
        }
        const QString runtime = Environment("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"))) {
            return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
        }
        return QString();
    }
    const QString given = Environment("DBUS_SYSTEM_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return given;
    }
    const QString socket = QStringLiteral("/run/dbus/system_bus_socket");
    return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

void TellAbsent(std::vector<TWaiting>& waiting) {
    for (TWaiting& entry : waiting) {
        if (!entry.Context.isNull() && entry.Absent) {
            entry.Absent();
        }
    }
}

void Deliver(TBusKind kind, std::uint64_t generation, const QString& name, bool connected) {
    TBusState& state = State(kind);
    if (generation != state.Generation || state.Phase != TPhase::Connecting) {
        if (connected) {
            // A connection from before a reset.
            QDBusConnection::disconnectFromBus(name);
        }
        return;
    }
    state.Phase = connected ? TPhase::Connected : TPhase::Absent;
    std::vector<TWaiting> waiting = std::move(state.Waiting);
    state.Waiting.clear();
    if (!connected) {
        TellAbsent(waiting);
        return;
    }
    const QDBusConnection bus(state.Name);
    for (TWaiting& entry : waiting) {
        if (!entry.Context.isNull() && entry.Use) {
            entry.Use(bus);
        }
    }
}

void Connect(TBusKind kind) {
    TBusState& state = State(kind);
    state.Phase = TPhase::Connecting;
    const std::uint64_t generation = ++state.Generation;
    state.Name =
        QStringLiteral("zovudaz-%1-%2")
            .arg(kind == TBusKind::Session ? QStringLiteral("session") : QStringLiteral("system"))
            .arg(generation);
    const QString address = Address(kind);
    if (address.isEmpty()) {
        state.Phase = TPhase::Absent;
        std::vector<TWaiting> waiting = std::move(state.Waiting);
        state.Waiting.clear();
        TellAbsent(waiting);
        return;
    }
    const std::shared_ptr<TMailbox> mailbox = Mailbox();
    const QString name = state.Name;
    try {
        state.Worker = std::make_unique<TWorker>();
        state.Worker->Post([kind, generation, address, name, mailbox] {
            const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
            const std::lock_guard<std::mutex> hold(mailbox->Lock);
            if (mailbox->Receiver != nullptr) {
                QMetaObject::invokeMethod(
                    mailbox->Receiver,
                    [kind, generation, name, connected] {
                        Deliver(kind, generation, name, connected);
                    },
                    Qt::QueuedConnection);
            }
        });
    } catch (const std::system_error&) {
        state.Phase = TPhase::Absent;
        std::vector<TWaiting> waiting = std::move(state.Waiting);
        state.Waiting.clear();
        TellAbsent(waiting);
    }
}

} // namespace

void WithBus(TBusKind kind, QObject* context, std::function<void(QDBusConnection)> use,
             std::function<void()> absent) {
    if (QCoreApplication::instance() == nullptr) {
        if (absent) {
            absent();
        }
        return;
    }
    TBusState& state = State(kind);
    switch (state.Phase) {
    case TPhase::Connected:
        if (use) {
            use(QDBusConnection(state.Name));
        }
        return;
    case TPhase::Absent:
        if (absent) {
            absent();
        }
        return;
    case TPhase::Idle:
        state.Waiting.push_back({context, std::move(use), std::move(absent)});
        Connect(kind);
        return;
    case TPhase::Connecting:
        state.Waiting.push_back({context, std::move(use), std::move(absent)});
        return;
    }
}

void AskNameOwner(const QDBusConnection& bus, const QString& service, QObject* context,
                  std::function<void(const QString&)> owner) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << service;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [owner = std::move(owner)](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         const QDBusPendingReply<QString> reply = *answered;
                         if (!reply.isError()) {
                             owner(reply.value());
                         }
                     });
}

void FlushDesktopBuses(int bound) {
    const QDeadlineTimer deadline(bound);
    for (const TBusState& state : states) {
        if (state.Phase != TPhase::Connected) {
            continue;
        }
        const QDBusConnection bus(state.Name);
        if (!bus.isConnected()) {
            continue;
        }
        const int left = static_cast<int>(deadline.remainingTime());
        if (left <= 0) {
            return;
        }
        // The bus answers in the order it was written to: once the answer is in, so is
        // everything sent before.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        bus.call(ping, QDBus::Block, left);
    }
}

TBusStatus BusStatus(TBusKind kind) {
    switch (State(kind).Phase) {
    case TPhase::Idle:
        return TBusStatus::Unasked;
    case TPhase::Connecting:
        return TBusStatus::Connecting;
    case TPhase::Connected:
        return TBusStatus::Connected;
    case TPhase::Absent:
        return TBusStatus::Absent;
    }
    return TBusStatus::Absent;
}

void ResetDesktopBuses() {
    for (TBusState& state : states) {
        if (state.Phase == TPhase::Connected) {
            QDBusConnection::disconnectFromBus(state.Name);
        }
        state.Phase = TPhase::Idle;
        state.Waiting.clear();
        state.Worker.reset(); // a call still running is left to end on its own
        ++state.Generation;
    }
}
