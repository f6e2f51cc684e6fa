// The desktop buses: reached off the GUI thread, the waiting calls served in order, and nothing
// at all when there is no bus. Runs with a private session bus and a private stand-in for the
// system bus.

#include "platform/desktop/DesktopBus.h"

#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

Q_DECLARE_METATYPE(TBusKind)

class TDesktopBusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        ResetDesktopBuses();
        session_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        system_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    void cleanup() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", session_);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_);
        ResetDesktopBuses();
    }

    void eachBusIsReachedAndServesItsCallsInOrder_data() {
        QTest::addColumn<TBusKind>("kind");
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("session") << TBusKind::Session << QByteArray("DBUS_SESSION_BUS_ADDRESS");
        QTest::newRow("system") << TBusKind::System << QByteArray("DBUS_SYSTEM_BUS_ADDRESS");
    }
    void eachBusIsReachedAndServesItsCallsInOrder() {
        QFETCH(TBusKind, kind);
        QFETCH(QByteArray, variable);
        QVERIFY2(!qgetenv(variable.constData()).isEmpty(), "run under with-private-buses.sh");

        QObject context;
        QStringList order;
        QString unique;
        for (const QString& name :
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            WithBus(kind, &context, [&order, &unique, name](QDBusConnection bus) {
                order << name;
                unique = bus.baseService();
            });
        }
        // Asking does not wait for the bus: it is still being reached when the calls return.
        QCOMPARE(BusStatus(kind), TBusStatus::Connecting);
        QVERIFY(order.isEmpty());

        QTRY_COMPARE(order, (QStringList{"a", "b", "c"}));
        QCOMPARE(BusStatus(kind), TBusStatus::Connected);
        QVERIFY(unique.startsWith(QLatin1Char(':')));
        // Once connected, a call is served at once.
        WithBus(kind, &context, [&order](QDBusConnection) { order << QStringLiteral("d"); });
        QCOMPARE(order.size(), 4);
    }

    void aDestroyedContextIsDropped() {
        QStringList served;
        auto gone = std::make_unique<QObject>();
        QObject kept;
        WithBus(TBusKind::Session, gone.get(), [&served](QDBusConnection) { served << "gone"; });
        WithBus(TBusKind::Session, &kept, [&served](QDBusConnection) { served << "kept"; });
        gone.reset();
        QTRY_COMPARE(BusStatus(TBusKind::Session), TBusStatus::Connected);
        QCOMPARE(served, QStringList{"kept"});
    }

    void withoutABusNothingIsServed_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("no such socket") << QByteArray("unix:path=/nonexistent/zovudaz-no-bus");
        QTest::newRow("not an address") << QByteArray("nonsense");
    }
    void withoutABusNothingIsServed() {
        QFETCH(QByteArray, address);
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        bool served = false;
        QStringList absent;
        QObject context;
        auto gone = std::make_unique<QObject>();
        for (TBusKind kind : {TBusKind::Session, TBusKind::System}) {
            const QString name = kind == TBusKind::Session ? "session" : "system";
            WithBus(
                kind, &context, [&served](QDBusConnection) { served = true; },
                [&absent, name] { absent << name; });
            WithBus(
                kind, gone.get(), [&served](QDBusConnection) { served = true; },
                [&absent] { absent << "gone"; });
        }
        gone.reset();
        QTRY_COMPARE(BusStatus(TBusKind::Session), TBusStatus::Absent);
        QTRY_COMPARE(BusStatus(TBusKind::System), TBusStatus::Absent);
        // The two buses are tried side by side: either may be known absent first.
        absent.sort();
        QCOMPARE(absent, (QStringList{"session", "system"}));
        // Once the bus is known to be absent, a call hears it at once.
        WithBus(
            TBusKind::Session, &context, [&served](QDBusConnection) { served = true; },
            [&absent] { absent << "again"; });
        QCOMPARE(absent.last(), QStringLiteral("again"));
        QCoreApplication::processEvents();
        QVERIFY(!served);
    }

    // No address at all: no bus is started for the program, and no thread is needed to know it.
    void noAddressIsAbsentAtOnce() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QTemporaryDir runtime;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        bool served = false;
        QObject context;
        bool absent = false;
        WithBus(
            TBusKind::Session, &context, [&served](QDBusConnection) { served = true; },
            [&absent] { absent = true; });
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        QCOMPARE(BusStatus(TBusKind::Session), TBusStatus::Absent);
        QVERIFY(absent);
        QVERIFY(!served);
    }

    // A bus that takes the connection and never answers holds neither the caller nor the loop.
    void aSilentBusHoldsNothing() {
        QTemporaryDir folder;
        const QByteArray path = (folder.path() + QStringLiteral("/silent")).toLocal8Bit();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        qstrncpy(where.sun_path, path.constData(), sizeof where.sun_path);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
        QCOMPARE(::listen(listener, 4), 0);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

        bool served = false;
        QObject context;
        // The call returns at once, before the bus has even been knocked at.
        WithBus(TBusKind::Session, &context, [&served](QDBusConnection) { served = true; });
        QCOMPARE(BusStatus(TBusKind::Session), TBusStatus::Connecting);
        // The worker knocks, the bus takes the connection and says nothing; the loop meanwhile
        // goes on turning: it is the loop that hears of the knock.
        QSocketNotifier knock(listener, QSocketNotifier::Read);
        bool knocked = false;
        connect(&knock, &QSocketNotifier::activated, this, [&knocked, &knock] {
            knocked = true;
            knock.setEnabled(false);
        });
        QTRY_VERIFY(knocked);
        const int held = ::accept(listener, nullptr, nullptr);
        QVERIFY(held >= 0);
        // A queued event still gets its turn while the bus is silent.
        bool turned = false;
        QTimer::singleShot(0, this, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        QCOMPARE(BusStatus(TBusKind::Session), TBusStatus::Connecting);
        QVERIFY(!served);
        ::close(held);
        ::close(listener);
    }

private:
    QByteArray session_;
    QByteArray system_;
};

QTEST_MAIN(TDesktopBusTest)
#include "tst_desktopbus.moc"
