#pragma once
// The session and system buses, for the desktop's optional services (the task-bar entry,
// notifications, the sleep inhibitors). Nothing here is needed for the program to work: without a
// bus, or with a bus that does not answer, every request is dropped and nothing is shown.

#include <QDBusConnection>
#include <QObject>

#include <functional>

enum class TBusKind { Session, System };

// Calls `use` with the connected bus, on the GUI thread: at once when the bus is already
// connected; otherwise once it is, in the order the calls were made. The first call for a bus
// starts connecting on a worker thread, so that neither the GUI thread nor the start-up waits for
// it. The address is the one the environment gives (DBUS_SESSION_BUS_ADDRESS or
// $XDG_RUNTIME_DIR/bus; DBUS_SYSTEM_BUS_ADDRESS or the system's socket); no bus is ever started
// for the program. When there is no bus (no address, refused, or the connection failed),
// `absent` is called instead, if given, at once when that is already known; neither is called
// when `context` is destroyed before the bus is there. Every call made on the connection should
// be asynchronous.
void WithBus(TBusKind kind, QObject* context, std::function<void(QDBusConnection)> use,
             std::function<void()> absent = {});

// Asks the bus for the unique name of the connection that owns `service`, and calls `owner` with
// it on the GUI thread when the bus answers; not when the name has no owner, nor once `context`
// is gone. A method return does not always say who sent it (QtDBus 6.8 leaves its service()
// empty), so this is how a service's own signals are told from others'. Asked just before a call
// to the service, it is answered before that call: the bus answers in order.
void AskNameOwner(const QDBusConnection& bus, const QString& service, QObject* context,
                  std::function<void(const QString&)> owner);
// At the end of the program: waits, `bound` milliseconds at most in all, until each connected bus
// has taken every message sent on it so far (a round trip to the bus itself comes back after
// them), so that the last words (a withdrawal, the task-bar entry's idle look) are not lost when
// the process ends. Blocks the calling thread; for the end only.
void FlushDesktopBuses(int bound = 300);

enum class TBusStatus { Unasked, Connecting, Connected, Absent };
// Where the bus stands (tests).
TBusStatus BusStatus(TBusKind kind);

// Forgets both connections and what waits for them, so that the next call connects anew with
// the environment as it then is (tests).
void ResetDesktopBuses();
