// The inhibitor against idle sleep while a countdown runs, and the catching up after a sleep,
// against small fake services of our own: a desktop portal on the private session bus and logind
// on the private stand-in for the system bus (run under with-private-buses.sh).

#include "ProgramFixture.h"
#include "engine/Clock.h"
#include "forms/Unit1.h"
#include "platform/controls/Controls.h"
#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/PowerServices.h"
#include "platform/sound/MediaPlayer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace zovudaz_test;

namespace {

// One Request object of the fake portal: Close ends the inhibition.
class TFakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    // Set only through the bus; TFakePortal::Open counts the requests where it is still false.
    bool Closed = false;
public Q_SLOTS:
    void Close() { Closed = true; }
};

// org.freedesktop.portal.Inhibit, with answers that the test may hold back.
class TFakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    struct TCall {
        QString Window;
        uint Flags;
        QVariantMap Options;
    };
    // Every Inhibit call is noted here, held back or not, while Requests grows only when a call is
    // answered. The two sizes therefore tell askings from answers.
    std::vector<TCall> Calls;
    std::vector<std::unique_ptr<TFakeRequest>> Requests;
    // Looked at on each Inhibit call. AnswerHeld leaves it set, so calls after it are held back as
    // well.
    bool HoldAnswers = false;
    std::vector<QDBusMessage> Held;

    explicit TFakePortal(QDBusConnection bus) : bus_(bus) {}

    // Closed requests stay in the list, so after two answers and one Close this gives 1 while
    // Requests.size() is still 2.
    int Open() const {
        int open = 0;
        for (const auto& request : Requests) {
            open += request->Closed ? 0 : 1;
        }
        return open;
    }
    // The Request object of a held call is made here, at the moment of the answer, so a test can
    // finish the countdown before the program learns any path to close.
    void AnswerHeld() {
        for (const QDBusMessage& call : Held) {
            bus_.send(call.createReply(QVariant::fromValue(NewRequest())));
        }
        Held.clear();
    }

public Q_SLOTS:
    // Answered once every call placed before it has been: a barrier for the tests.
    void Barrier() {}
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
        Calls.push_back({window, flags, options});
        if (HoldAnswers) {
            // Tells Qt to send no reply when this slot returns, so the empty path below never
            // reaches the caller. The stored message is what createReply later answers.
            setDelayedReply(true);
            Held.push_back(message());
            return {};
        }
        return NewRequest();
    }

private:
    // Paths are numbered from the list's size before the new entry: the first ends in t/1, the
    // second in t/2. Entries are never removed, so no path comes twice.
    QDBusObjectPath NewRequest() {
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/t/%1").arg(Requests.size() + 1);
        Requests.push_back(std::make_unique<TFakeRequest>());
        // Registered before the path is handed out, so that a Close sent at once finds its object.
        // The list holds pointers, so its growth does not move an object the bus refers to.
        bus_.registerObject(path, Requests.back().get(), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

    QDBusConnection bus_;
};

// org.freedesktop.login1.Manager's Inhibit: each lock is the write end of a pipe, whose read end
// the fake keeps to see when the last copy of the lock has been closed.
class TFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Those of the latest call only; Calls counts them all.
    QStringList Arguments;
    int Calls = 0;
    // Read ends, owned here and kept until the destructor, even after their lock has been
    // released.
    std::vector<int> Locks;

    ~TFakeLogind() override {
        for (const int fd : Locks) {
            ::close(fd);
        }
    }
    // Polls without waiting. Nothing is ever written to the pipes, so a read end reports POLLHUP
    // just when its last write end is closed: with two locks taken and the first released, the
    // result is 1.
    int Open() const {
        int open = 0;
        for (const int fd : Locks) {
            pollfd p{fd, POLLIN, 0};
            open += (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0) ? 0 : 1;
        }
        return open;
    }

public Q_SLOTS:
    void Barrier() {}
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        ++Calls;
        Arguments = QStringList{what, who, why, mode};
        int ends[2];
        // Close-on-exec keeps a child process from inheriting a write end, which would make a
        // released lock still look held.
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        Locks.push_back(ends[0]);
        // With our own write end closed right after this, the pipe stays open only through this
        // copy and those made from it for the caller. Left open here, it would keep Open from ever
        // falling to 0.
        QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        return lock;
    }
};

enum class TServices { PortalAndLogind, LogindOnly, NoService, NoBus };

} // namespace

// Lets the enum travel through addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TServices)

class TestDesktopInhibit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Run with cleanup around each data row too, so the four rows of the first test each get a new
    // program and new fakes.
    void init();
    void cleanup();

    void heldWhileACountdownRuns_data();
    void heldWhileACountdownRuns();
    void anAnswerAfterTheFinishIsReleasedAtOnce();
    void aPortalThatNeverAnswersGivesWayToLogind();
    void releasedAtQuit();
    void aResumeFinishesAPassedCountdownAtOnce();

private:
    void StartServices(bool portal, bool logind);
    void StartTea() { Form1->Image3Click(Form1->Image3); }
    // Puts the clock 180,010 ms on, just past the three minutes of a countdown, and has the timer
    // catch up directly, so no test waits for real time to pass.
    void Finish() {
        Boot->AdvanceMs(3 * 60 * 1000 + 10);
        Form1->Timer1->CatchUp();
        QVERIFY(!Form1->Timer1->Enabled());
    }
    // Looked up afresh at each use, since every test builds its own program. Valid only while
    // program_ lives.
    TKeepAwake* KeepAwake() const { return Form1->Timer1->findChild<TKeepAwake*>(); }
    void RoundTrip();

    // The addresses found by init, put back by cleanup after a row that has replaced them.
    QByteArray session_, system_;
    // Declared before program_, so that the clock also outlives the program when the members are
    // destroyed in reverse order.
    std::unique_ptr<TInstalledClock<TManualBootClock>> Boot;
    std::unique_ptr<TProgram> program_;
    std::unique_ptr<TFakePortal> portal_;
    std::unique_ptr<TFakeLogind> logind_;
};

void TestDesktopInhibit::init() {
    session_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    system_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    QVERIFY2(!session_.isEmpty() && !system_.isEmpty(), "run under with-private-buses.sh");
    ResetDesktopBuses();
    Boot = std::make_unique<TInstalledClock<TManualBootClock>>();
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Show());
    // Tests that end by comparing the recorded texts with an empty list must not count what was
    // recorded at the start.
    program_->Recorder->Clear(); // no settings file: the built-in presets
}

// The order matters: the program goes first, while its clock and the fakes still exist, and the
// fakes' connections are given up before the objects registered on them.
void TestDesktopInhibit::cleanup() {
    program_.reset();
    Boot.reset();
    ResetDesktopBuses();
    for (const char* name : {"fake-portal", "fake-logind"}) {
        // Frees the name, so that the next connectToBus opens a new connection instead of
        // returning this one. A name that was not used in the test does no harm.
        QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
    }
    portal_.reset();
    logind_.reset();
    // Without this, the tests after the "no bus" row would start with the unreachable addresses,
    // which init would accept as they are not empty.
    qputenv("DBUS_SESSION_BUS_ADDRESS", session_);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", system_);
}

// Each fake gets a named connection of its own, so its calls really cross the bus. A service that
// is not wanted leaves its pointer null, which RoundTrip and the tests check.
void TestDesktopInhibit::StartServices(bool portal, bool logind) {
    if (portal) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("fake-portal"));
        QVERIFY(bus.isConnected());
        portal_ = std::make_unique<TFakePortal>(bus);
        // The object comes before the service name: whoever sees the name on the bus can already
        // call the object.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal_.get(),
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    if (logind) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                                            QStringLiteral("fake-logind"));
        QVERIFY(bus.isConnected());
        logind_ = std::make_unique<TFakeLogind>();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), logind_.get(),
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    }
}

// A call from the program's own connections to each fake service that runs, answered: every call
// that the program placed before has reached the fake by then.
void TestDesktopInhibit::RoundTrip() {
    // Shared with the callbacks, so that an answer arriving after the wait has run out still finds
    // a counter to lower.
    const auto pending = std::make_shared<int>(0);
    const auto barrier = [this, pending](TBusKind kind, const QString& service, const QString& path,
                                         const QString& interface) {
        // Counted before the bus is asked for, so the sum is right whether the callback comes at
        // once or later. Both callbacks lower it again.
        ++*pending;
        WithBus(
            kind, this,
            [this, pending, service, path, interface](QDBusConnection bus) {
                auto* watcher = new QDBusPendingCallWatcher(
                    bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                                 QStringLiteral("Barrier"))),
                    this);
                // Emitted for an error reply as well, so a failed call does not keep the wait
                // going.
                connect(watcher, &QDBusPendingCallWatcher::finished, this, [pending, watcher] {
                    --*pending;
                    watcher->deleteLater();
                });
            },
            [pending] { --*pending; });
    };
    if (portal_) {
        barrier(TBusKind::Session, QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Inhibit"));
    }
    if (logind_) {
        barrier(TBusKind::System, QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"));
    }
    // Waits by running the event loop, which the fakes need too, as they answer from this same
    // thread. With no fake running the count is 0 already.
    QTRY_COMPARE(*pending, 0);
}

void TestDesktopInhibit::heldWhileACountdownRuns_data() {
    QTest::addColumn<TServices>("services");
    QTest::newRow("portal and logind") << TServices::PortalAndLogind;
    QTest::newRow("logind alone") << TServices::LogindOnly;
    QTest::newRow("no service") << TServices::NoService;
    QTest::newRow("no bus") << TServices::NoBus;
}

void TestDesktopInhibit::heldWhileACountdownRuns() {
    QFETCH(TServices, services);
    if (services == TServices::NoBus) {
        // Set before the first start, as the buses are still unasked then and the address is only
        // read when connecting.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zovudaz-test-no-bus");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zovudaz-test-no-bus");
    } else {
        StartServices(services == TServices::PortalAndLogind, services != TServices::NoService);
    }
    // Summed over both fakes, so 1 means a single inhibitor in all and not one from each.
    const auto open = [this] {
        return (portal_ ? portal_->Open() : 0) + (logind_ ? logind_->Open() : 0);
    };
    // The portal is preferred where both run; logind is the fallback.
    const TKeepAwake::THeld expected =
        services == TServices::PortalAndLogind ? TKeepAwake::THeld::Portal
        : services == TServices::LogindOnly    ? TKeepAwake::THeld::Logind
                                               : TKeepAwake::THeld::None;

    // Nothing is asked before a countdown.
    QCOMPARE(BusStatus(TBusKind::Session), TBusStatus::Unasked);
    QCOMPARE(BusStatus(TBusKind::System), TBusStatus::Unasked);

    StartTea();
    if (expected == TKeepAwake::THeld::None) {
        // The askings come to nothing; the countdown goes on as before.
        QTRY_VERIFY(BusStatus(TBusKind::Session) != TBusStatus::Connecting &&
                    BusStatus(TBusKind::System) != TBusStatus::Connecting);
        // Held is None before any answer too, so the comparison below means something only once
        // the asking has ended.
        QTRY_VERIFY(!KeepAwake()->Asking());
        QCOMPARE(KeepAwake()->Held(), TKeepAwake::THeld::None);
    } else {
        QTRY_COMPARE(KeepAwake()->Held(), expected);
        QCOMPARE(open(), 1);
    }
    if (expected == TKeepAwake::THeld::Portal) {
        QCOMPARE(portal_->Calls.size(), std::size_t{1});
        QCOMPARE(portal_->Calls[0].Window, QString());
        QCOMPARE(portal_->Calls[0].Flags, 8u);
        QCOMPARE(portal_->Calls[0].Options.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("Minuterie en cours"));
        // A portal that answers leaves logind unasked.
        QCOMPARE(logind_->Calls, 0);
    }
    if (expected == TKeepAwake::THeld::Logind) {
        QCOMPARE(logind_->Arguments,
                 (QStringList{"idle", "Zovudaz", "Minuterie en cours", "block"}));
    }

    // A restart during the countdown keeps the inhibitor it has.
    Boot->AdvanceMs(20000);
    // 180 s less 20 s leaves 160 s, shown as 02:40.
    Form1->Timer1->CatchUp();
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("02:40"));
    Form1->Image1Click(Form1->Image1);
    // Each click is followed by a round trip, so that a release or a second asking it caused would
    // have reached the fakes before they are counted.
    RoundTrip();
    Form1->Image3Click(Form1->Image3);
    RoundTrip();
    QCOMPARE(KeepAwake()->Held(), expected);
    QCOMPARE(open(), expected == TKeepAwake::THeld::None ? 0 : 1);
    const int calls =
        (portal_ ? static_cast<int>(portal_->Calls.size()) : 0) + (logind_ ? logind_->Calls : 0);

    // Released at the finish, taken again at the next start, one at a time.
    Finish();
    QCOMPARE(KeepAwake()->Held(), TKeepAwake::THeld::None);
    // Held changes with the finish itself, but the release still has to travel over the bus, hence
    // the wait here.
    QTRY_COMPARE(open(), 0);
    StartTea();
    QTRY_COMPARE(KeepAwake()->Held(), expected);
    QCOMPARE(open(), expected == TKeepAwake::THeld::None ? 0 : 1);
    if (expected != TKeepAwake::THeld::None) {
        const int after = (portal_ ? static_cast<int>(portal_->Calls.size()) : 0) +
                          (logind_ ? logind_->Calls : 0);
        // One new asking for the new countdown: with the portal, the total goes from 1 to 2.
        QCOMPARE(after, calls + 1);
    }
    Finish();
    QTRY_COMPARE(open(), 0);
    QCOMPARE(program_->Recorder->Texts(), QStringList());
}

void TestDesktopInhibit::anAnswerAfterTheFinishIsReleasedAtOnce() {
    StartServices(true, true);
    portal_->HoldAnswers = true;
    StartTea();
    // Makes sure the call is already with the portal when the countdown finishes.
    QTRY_COMPARE(portal_->Held.size(), std::size_t{1});
    Finish();
    portal_->AnswerHeld();
    QTRY_COMPARE(portal_->Requests.size(), std::size_t{1});
    QTRY_COMPARE(portal_->Open(), 0);
    QCOMPARE(KeepAwake()->Held(), TKeepAwake::THeld::None);

    // A start while the answer is on its way takes that answer, and asks no second time.
    StartTea();
    // Held back again, as HoldAnswers is still set. This is the second call in all; the start
    // after the next Finish must not add a third.
    QTRY_COMPARE(portal_->Held.size(), std::size_t{1});
    Finish();
    StartTea();
    portal_->AnswerHeld();
    QTRY_COMPARE(KeepAwake()->Held(), TKeepAwake::THeld::Portal);
    // Lets any further asking arrive before the calls are counted.
    RoundTrip();
    QCOMPARE(portal_->Calls.size(), std::size_t{2});
    QCOMPARE(portal_->Open(), 1);
}

// A portal that takes the call and never answers: logind is asked once the portal's time is up,
// not after the 25 s that D-Bus would wait; a late answer of the portal is given back at once.
void TestDesktopInhibit::aPortalThatNeverAnswersGivesWayToLogind() {
    StartServices(true, true);
    portal_->HoldAnswers = true;
    constexpr std::chrono::milliseconds bound(300);
    // Set before the start, so that it applies to this asking.
    KeepAwake()->SetPortalBound(bound);
    QElapsedTimer clock;
    clock.start();
    StartTea();
    QTRY_COMPARE(portal_->Held.size(), std::size_t{1});
    QTRY_COMPARE_WITH_TIMEOUT(KeepAwake()->Held(), TKeepAwake::THeld::Logind, 5000);
    // Measured in real time, not by the manual clock. The limit is 270 ms, nine tenths of the
    // bound, as a timer may fire slightly early.
    QVERIFY2(clock.elapsed() >= bound.count() * 9 / 10,
             qPrintable(QStringLiteral("logind asked after %1 ms").arg(clock.elapsed())));
    QCOMPARE(logind_->Calls, 1);
    QCOMPARE(logind_->Open(), 1);

    portal_->AnswerHeld();
    // The late answer creates a request that only the program can close, while logind's lock must
    // stay the one in force.
    QTRY_COMPARE(portal_->Requests.size(), std::size_t{1});
    QTRY_COMPARE(portal_->Open(), 0);
    QCOMPARE(KeepAwake()->Held(), TKeepAwake::THeld::Logind);
    QCOMPARE(logind_->Open(), 1);
    QCOMPARE(portal_->Calls.size(), std::size_t{1});

    Finish();
    QTRY_COMPARE(logind_->Open(), 0);
    QCOMPARE(program_->Recorder->Texts(), QStringList());
}

void TestDesktopInhibit::releasedAtQuit() {
    StartServices(false, true);
    StartTea();
    QTRY_COMPARE(KeepAwake()->Held(), TKeepAwake::THeld::Logind);
    QCOMPARE(logind_->Open(), 1);
    // The countdown is still running, so the release can only come from the destruction. Form1
    // must not be used after this; the fake is asked instead.
    program_.reset(); // the windows are destroyed as at the program's end
    QTRY_COMPARE(logind_->Open(), 0);
}

void TestDesktopInhibit::aResumeFinishesAPassedCountdownAtOnce() {
    StartServices(false, true);
    StartTea();
    QTRY_COMPARE(KeepAwake()->Held(), TKeepAwake::THeld::Logind);
    Boot->AdvanceMs(30000);
    Form1->Timer1->CatchUp();
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("02:30"));

    // A sleep of ten minutes: the beat's own firing is up to a second away, logind's word that
    // the sleep has ended catches it up at once.
    Boot->AdvanceMs(10 * 60 * 1000);
    // The existing connection, found by its name. The signal has to come from the one that owns
    // the login1 service name, as a receiver may match on the sender.
    const QDBusConnection bus(QStringLiteral("fake-logind"));
    QDBusMessage resumed = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    // PrepareForSleep carries true before a sleep and false after it.
    resumed << false;
    bus.send(resumed);
    // Advancing the clock fires nothing by itself; 150 s were left and 600 s have passed, so the
    // signal only has to trigger the catching up. The wait is kept shorter than the beat's second.
    QTRY_VERIFY_WITH_TIMEOUT(!Form1->Timer1->Enabled(), 500);
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:00"));
    QCOMPARE(Form1->Label2->FontColor(), clRed);
    QCOMPARE(Form1->Label1->FontColor(), clRed);
    QCOMPARE(Form1->CGauge1->Progress(), 100);
    QCOMPARE(Form1->CGauge1->ForeColor(), clRed);
    QVERIFY(Form1->MediaPlayer1->Playing());
    // A finish reached through the signal gives up the lock like any other.
    QTRY_COMPARE(logind_->Open(), 0);
}

// The moc file is included below because classes with Q_OBJECT are defined in this source file and
// not in a header.
QTEST_MAIN(TestDesktopInhibit)
#include "tst_powerservices.moc"
