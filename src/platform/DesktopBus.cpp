/*
 * Connects to the session and system D-Bus without holding up the GUI thread, and hands the
 * connection to whoever asked. WithBus answers at once when the outcome is known; otherwise it
 * queues the callbacks, and the first request calls Connect. That starts a detached worker, whose
 * answer comes back to the GUI thread as a queued call of Deliver, which empties the queue. An
 * outcome, absence included, stands until ResetDesktopBuses.
 */
#include "platform/DesktopBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Connect moves Idle to Connecting, and Deliver ends in Connected or Absent. Connect goes to
// Absent by itself when there is no address or no thread can be started.
enum class TPhase { Idle, Connecting, Connected, Absent };

struct TWaiting {
    // Once this object is destroyed, neither callback of the entry is run.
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
};

std::array<TBusState, 2> states;

// Slot 0 is the session bus, slot 1 the system bus.
TBusState& State(TBusKind kind) {
    return states[kind == TBusKind::Session ? 0 : 1];
}

// The workers hand their answer to the GUI thread only while the application object lives.
std::mutex deliveryLock;
bool delivering = false;

void StopDelivering() {
    // Runs as the application object is destroyed. Taking the lock waits for a worker that is just
    // posting its answer; later ones find the flag false and leave the receiver alone.
    const std::lock_guard<std::mutex> hold(deliveryLock);
    delivering = false;
}

QString Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to the callers.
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
        // The socket must exist, so a machine without a bus is reported absent at once and no
        // worker is started.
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
        // Tested entry by entry, because one callback may destroy the context of the next.
        if (!entry.Context.isNull() && entry.Absent) {
            entry.Absent();
        }
    }
}

void Deliver(TBusKind kind, std::uint64_t generation, const QString& name, bool connected) {
    TBusState& state = State(kind);
    // Connect takes generation 1, a reset makes it 2 and the next Connect 3; the first worker's
    // answer, still carrying 1, is then dropped.
    if (generation != state.Generation || state.Phase != TPhase::Connecting) {
        if (connected) {
            // A connection from before a reset.
            QDBusConnection::disconnectFromBus(name);
        }
        return;
    }
    // The phase is set and the queue moved out before any callback runs. A callback that calls
    // WithBus is then answered directly and cannot alter the list being walked.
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
    // The number also goes into the connection's name, so a new connection never shares one with
    // an older connection that is still opening.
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
    {
        // The exit routine is registered once for all connections, and again only after it has
        // cleared the flag.
        const std::lock_guard<std::mutex> hold(deliveryLock);
        if (!delivering) {
            delivering = true;
            qAddPostRoutine(StopDelivering);
        }
    }
    QObject* receiver = QCoreApplication::instance();
    const QString name = state.Name;
    try {
        // Detached: a bus that accepts and never answers holds this thread, never the program,
        // which may end meanwhile.
        std::thread([kind, generation, address, name, receiver] {
            // May block for long, so the lock is taken only afterwards; held here, it would make
            // StopDelivering wait for a silent bus.
            const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
            const std::lock_guard<std::mutex> hold(deliveryLock);
            if (delivering) {
                QMetaObject::invokeMethod(
                    receiver,
                    [kind, generation, name, connected] {
                        Deliver(kind, generation, name, connected);
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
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
    // Leaves the state untouched, so a call made once the application exists can still connect.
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
            // Runs before WithBus returns, so a caller must be ready for its callback at once as
            // well as later.
            use(QDBusConnection(state.Name));
        }
        return;
    case TPhase::Absent:
        if (absent) {
            absent();
        }
        return;
    case TPhase::Idle:
        // Queued before Connect, which may find no address and answer the queue before it returns.
        state.Waiting.push_back({context, std::move(use), std::move(absent)});
        Connect(kind);
        return;
    case TPhase::Connecting:
        state.Waiting.push_back({context, std::move(use), std::move(absent)});
        return;
    }
}

void FlushDesktopBuses(int bound) {
    // One limit in milliseconds for both buses: of 500, a first ping that takes 300 leaves 200 for
    // the second.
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
        // The reply is not looked at: an error or a timeout simply ends the wait.
        bus.call(ping, QDBus::Block, left);
    }
}

// Only reads the phase; asking does not start a connection.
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
        // Requests still waiting are dropped without either callback being run.
        state.Waiting.clear();
        // Makes the answer of a worker still under way stale; Deliver then closes its connection.
        ++state.Generation;
    }
}
