// The countdown outside the window, against small fake services on a private session bus: the
// task-bar entry's progress (a recorder of the launcher-entry signals) and the notification at
// the finish (a fake notification server), driven through the main window's tick; and nothing at
// all, and no failure, without a bus or a service.

#include "FakeNotifications.h"
#include "ProgramFixture.h"

#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace zovudaz_test;

namespace {

const QString Tea = QStringLiteral("Thé: 1mn, Début: 14:05:09 - Fin: 14:06:09");

// Every launcher-entry signal on the bus, with the path it came from.
class TLauncherRecorder : public QObject {
    Q_OBJECT
public:
    struct TUpdate {
        QString Path;
        QString AppUri;
        QVariantMap Properties;
    };
    QList<TUpdate> Updates;

    QList<double> Progress() const {
        QList<double> values;
        for (const TUpdate& update : Updates) {
            if (update.Properties.contains(QStringLiteral("progress"))) {
                values.append(update.Properties.value(QStringLiteral("progress")).toDouble());
            }
        }
        return values;
    }
    QVariantMap Last() const {
        return Updates.isEmpty() ? QVariantMap() : Updates.last().Properties;
    }

public Q_SLOTS:
    void Update(const QString& appUri, const QVariantMap& properties, const QDBusMessage& message) {
        Updates.append({message.path(), appUri, properties});
    }
};

void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
        Form1->Timer1Timer(Form1->Timer1);
    }
}

// The fakes' own connection on the bus.
QString fakes;

// Waits until the fakes have had whatever the program sent so far, for checks that nothing came:
// a ping from the program's connection to the fakes' comes back after everything sent before it
// has reached them, and their slots have run by the time the answer is taken. The answer also
// comes after whatever the pinged connection sent the program before. Without a bus nothing can
// have been sent.
void Settle(const QString& peer = fakes) {
    bool done = false;
    QObject context;
    WithBus(
        TBusKind::Session, &context,
        [&done, &context, &peer](QDBusConnection bus) {
            const QDBusMessage ping = QDBusMessage::createMethodCall(
                peer, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                QStringLiteral("Ping"));
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ping), &context);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context,
                             [&done] { done = true; });
        },
        [&done] { done = true; });
    QTRY_VERIFY(done);
}

// The program's unique name on the session bus.
QString ProgramOnTheBus() {
    QString name;
    QObject context;
    WithBus(TBusKind::Session, &context,
            [&name](QDBusConnection bus) { name = bus.baseService(); });
    return name;
}

// A signal of the notification server's interface, sent from `from` to everyone or, when `to`
// is given, to that connection alone.
bool SendServerSignal(QDBusConnection& from, const QString& to, const char* member,
                      const QVariantList& arguments) {
    const QString path = QLatin1String(TFinishNotifier::Path);
    const QString interface = QLatin1String(TFinishNotifier::Service);
    QDBusMessage message =
        to.isEmpty()
            ? QDBusMessage::createSignal(path, interface, QLatin1String(member))
            : QDBusMessage::createTargetedSignal(to, path, interface, QLatin1String(member));
    message.setArguments(arguments);
    return from.send(message);
}

} // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void progressOfACountdown_data();
    void progressOfACountdown();
    void finishSeenAtOnceAsksForNothing();
    void notificationAtAFinishElsewhere_data();
    void notificationAtAFinishElsewhere();
    void theBodyIsEscapedForMarkup();
    void newStartWithdrawsItAndClearsUrgent();
    void withdrawnBeforeItIsUp_data();
    void withdrawnBeforeItIsUp();
    void defaultActionBringsTheWindowBack_data();
    void defaultActionBringsTheWindowBack();
    void closedByTheServerIsNoChoice_data();
    void closedByTheServerIsNoChoice();
    void anotherSenderIsNotHeard_data();
    void anotherSenderIsNotHeard();
    void quittingLeavesNothingBehind();
    void nothingFailsWithoutABusOrAService_data();
    void nothingFailsWithoutABusOrAService();

private:
    // Another window of the program is the active one.
    void LookElsewhere();
    void FinishOneMinuteTea();

    QDBusConnection fake_{QString()};
    TFakeNotifications notifications_;
    TLauncherRecorder recorder_;
    std::unique_ptr<TProgram> program_;
    std::unique_ptr<QWidget> elsewhere_;
};

void TestDesktopServices::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "run under with-private-buses.sh");
    fake_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakes"));
    QVERIFY(fake_.isConnected());
    fakes = fake_.baseService();
    QVERIFY(
        fake_.registerObject(QLatin1String(TFinishNotifier::Path), &notifications_,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(fake_.registerService(QLatin1String(TFinishNotifier::Service)));
    QVERIFY(fake_.connect(QString(), QString(), QLatin1String(TLauncherEntry::Interface),
                          QStringLiteral("Update"), &recorder_,
                          SLOT(Update(QString, QVariantMap, QDBusMessage))));
}

void TestDesktopServices::init() {
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Folder.Write("Zovudaz.ini",
                                   SettingsFile({"11", "6", "3", "10", "1", "10", "40"}, "2")));
    QVERIFY(program_->Show());
    QCOMPARE(program_->Recorder->Texts(), QStringList());
    notifications_.Notices.clear();
    notifications_.Closed.clear();
    notifications_.Name = QStringLiteral("fake");
    notifications_.NameAsked = 0;
    recorder_.Updates.clear();
}

void TestDesktopServices::cleanup() {
    elsewhere_.reset();
    program_.reset();
    ResetDesktopBuses();
}

void TestDesktopServices::cleanupTestCase() {
    fake_.unregisterService(QLatin1String(TFinishNotifier::Service));
    QDBusConnection::disconnectFromBus(QStringLiteral("fakes"));
}

void TestDesktopServices::LookElsewhere() {
    elsewhere_ = std::make_unique<QWidget>();
    elsewhere_->resize(100, 100);
    elsewhere_->show();
    elsewhere_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere_.get()));
    QVERIFY(!Form1->isActiveWindow());
}

void TestDesktopServices::FinishOneMinuteTea() {
    Form1->Image3Click(Form1->Image3);
    Ticks(60);
    QVERIFY(!Form1->Timer1->Enabled());
}

// ------------------------------------------------------------------------- the task-bar entry

void TestDesktopServices::progressOfACountdown_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("ninety"); // the tick at 90 %
    QTest::newRow("1 minute: a new percentage at every tick") << 1 << 54;
    QTest::newRow("3 minutes: about one tick in two") << 3 << 162;
}

void TestDesktopServices::progressOfACountdown() {
    QFETCH(int, minutes);
    QFETCH(int, ninety);
    const int seconds = minutes * 60;
    Presets.SetMinutes(TPresetKey::Tea, minutes);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Settle();
    QCOMPARE(recorder_.Updates.size(), 0); // nothing while idle
    LookElsewhere();

    Form1->Image3Click(Form1->Image3);
    Ticks(ninety - 1);
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("progress")),
                 QVariant(((ninety - 1) * 100 / seconds) / 100.0));
    Ticks(1);
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("progress")), QVariant(0.9));
    Ticks(seconds - ninety);
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("urgent")), QVariant(true));

    // 0 at the start, then each percentage once, rising, and 1 at the finish.
    QList<double> expected{0.0};
    for (int second = 1; second < seconds; ++second) {
        const double value = (second * 100 / seconds) / 100.0;
        if (value != expected.last()) {
            expected.append(value);
        }
    }
    expected.append(1.0);
    QCOMPARE(recorder_.Progress(), expected);
    for (const TLauncherRecorder::TUpdate& update : recorder_.Updates) {
        QCOMPARE(update.AppUri, QStringLiteral("application://io.github.ravi.Zovudaz.desktop"));
        QVERIFY(update.Path.startsWith(QStringLiteral("/com/canonical/unity/launcherentry/")));
        QCOMPARE(update.Path, recorder_.Updates.first().Path);
        QCOMPARE(update.Properties.value(QStringLiteral("progress-visible")), QVariant(true));
        QCOMPARE(update.Properties.value(QStringLiteral("progress")).metaType(),
                 QMetaType::fromType<double>());
    }
    QCOMPARE(recorder_.Updates.first().Properties.value(QStringLiteral("urgent")), QVariant());

    // Seen: the entry stops asking for attention and goes back to its idle look, once.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTRY_COMPARE(recorder_.Updates.size(), expected.size() + 1);
    QCOMPARE(recorder_.Last(), (QVariantMap{{"urgent", false}, {"progress-visible", false}}));
    elsewhere_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere_.get()));
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Settle();
    QCOMPARE(recorder_.Updates.size(), expected.size() + 1);
}

void TestDesktopServices::finishSeenAtOnceAsksForNothing() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    FinishOneMinuteTea();
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("progress")), QVariant(1.0));
    QCOMPARE(recorder_.Last().value(QStringLiteral("urgent")), QVariant(false));
    QCOMPARE(recorder_.Last().value(QStringLiteral("progress-visible")), QVariant(false));
    Settle();
    QCOMPARE(notifications_.Notices.size(), 0);
}

// --------------------------------------------------------------------------- the notification

void TestDesktopServices::notificationAtAFinishElsewhere_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("a server that reports the choice")
        << QStringLiteral("fake") << QStringList{"default", "Afficher"};
    // Given no default action, GNOME Shell brings the sender's window back itself.
    QTest::newRow("GNOME Shell: no default action")
        << QStringLiteral("gnome-shell") << QStringList();
}

void TestDesktopServices::notificationAtAFinishElsewhere() {
    QFETCH(QString, server);
    QFETCH(QStringList, actions);
    notifications_.Name = server;
    LookElsewhere();
    Form1->Image3Click(Form1->Image3);
    Ticks(59);
    Settle();
    QCOMPARE(notifications_.Notices.size(), 0);
    Ticks(1);
    QTRY_COMPARE(notifications_.Notices.size(), 1);
    const TFakeNotifications::TNotice notice = notifications_.Notices.first();
    QCOMPARE(notice.App, QStringLiteral("Zovudaz"));
    QCOMPARE(notice.Replaces, 0u);
    QCOMPARE(notice.Icon, QStringLiteral("io.github.ravi.Zovudaz"));
    QCOMPARE(notice.Summary, QStringLiteral("C'est prêt !"));
    QCOMPARE(notice.Body, Tea);
    QCOMPARE(notice.Actions, actions);
    QCOMPARE(notice.Hints.value(QStringLiteral("urgency")).metaType(),
             QMetaType::fromType<uchar>());
    QCOMPARE(notice.Hints.value(QStringLiteral("urgency")).toInt(), 2);
    QCOMPARE(notice.Hints.value(QStringLiteral("desktop-entry")),
             QVariant(QStringLiteral("io.github.ravi.Zovudaz")));
    QCOMPARE(notice.Hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    QCOMPARE(notice.Hints.size(), 3);
    QCOMPARE(notice.Timeout, 0);
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
    const uint id = Form1->Desktop->Notifier->Id();
    QCOMPARE(Form1->Desktop->Notifier->ServerName(), server);

    // Once only.
    Settle();
    QCOMPARE(notifications_.Notices.size(), 1);
    QCOMPARE(program_->Recorder->Texts(), QStringList());

    // Seen: withdrawn.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTRY_COMPARE(notifications_.Closed, QList<uint>{id});
    QTRY_COMPARE(Form1->Desktop->Notifier->Id(), 0u);
    QCOMPARE(recorder_.Last().value(QStringLiteral("urgent")), QVariant(false));
    // Nothing is left to withdraw at the next activation.
    elsewhere_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere_.get()));
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Settle();
    QCOMPARE(notifications_.Closed.size(), 1);
}

// Servers may read the body as markup: a text with markup's characters shows as it is.
void TestDesktopServices::theBodyIsEscapedForMarkup() {
    Form1->Desktop->Notifier->Notify(QStringLiteral("Thé <b>3</b> & \"lait\""));
    QTRY_COMPARE(notifications_.Notices.size(), 1);
    QCOMPARE(notifications_.Notices.first().Body,
             QStringLiteral("Thé &lt;b&gt;3&lt;/b&gt; &amp; &quot;lait&quot;"));
    QCOMPARE(notifications_.Notices.first().Summary, QStringLiteral("C'est prêt !"));
}

void TestDesktopServices::newStartWithdrawsItAndClearsUrgent() {
    LookElsewhere();
    FinishOneMinuteTea();
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
    const uint id = Form1->Desktop->Notifier->Id();
    const qsizetype updates = recorder_.Updates.size();

    Form1->Image3Click(Form1->Image3);
    QTRY_COMPARE(notifications_.Closed, QList<uint>{id});
    QTRY_COMPARE(recorder_.Updates.size(), updates + 1);
    QCOMPARE(recorder_.Last(),
             (QVariantMap{{"progress", 0.0}, {"progress-visible", true}, {"urgent", false}}));
    // The second finish has a notification of its own; the server's name was asked once.
    Ticks(60);
    QTRY_COMPARE(notifications_.Notices.size(), 2);
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() > id);
    QCOMPARE(notifications_.NameAsked, 1);
}

void TestDesktopServices::withdrawnBeforeItIsUp_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("before the bus is reached: never sent") << false;
    QTest::newRow("before the server answered: closed on its answer") << true;
}

void TestDesktopServices::withdrawnBeforeItIsUp() {
    QFETCH(bool, connected);
    LookElsewhere();
    Form1->Image3Click(Form1->Image3);
    if (connected) {
        QTRY_COMPARE(recorder_.Updates.size(), 1);
        QTRY_COMPARE(Form1->Desktop->Notifier->ServerName(), QStringLiteral("fake"));
    }
    Ticks(60);
    // A new start in the same breath.
    Form1->Image3Click(Form1->Image3);
    if (connected) {
        QTRY_COMPARE(notifications_.Closed.size(), 1);
        QCOMPARE(notifications_.Notices.size(), 1);
        QCOMPARE(notifications_.Closed.first(), notifications_.NextId);
    } else {
        // Everything the task-bar entry was sent is in.
        QTRY_COMPARE(
            recorder_.Last(),
            (QVariantMap{{"progress", 0.0}, {"progress-visible", true}, {"urgent", false}}));
    }
    Settle();
    QCOMPARE(notifications_.Notices.size(), connected ? 1 : 0);
    QCOMPARE(Form1->Desktop->Notifier->Id(), 0u);
}

void TestDesktopServices::defaultActionBringsTheWindowBack_data() {
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("targeted");
    QTest::newRow("behind another window") << false << false;
    QTest::newRow("the server's signals sent to the program alone") << false << true;
    QTest::newRow("minimised") << true << false;
}

void TestDesktopServices::defaultActionBringsTheWindowBack() {
    QFETCH(bool, minimised);
    QFETCH(bool, targeted);
    LookElsewhere();
    if (minimised) {
        Form1->showMinimized();
        QTRY_VERIFY(Form1->isMinimized());
    }
    FinishOneMinuteTea();
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
    const uint id = Form1->Desktop->Notifier->Id();

    // Servers send their signals to everyone or, as most do, to the client alone.
    const QString program = ProgramOnTheBus();
    QVERIFY(!program.isEmpty());
    auto signal = [&](const char* member, const QVariantList& arguments) {
        QVERIFY(SendServerSignal(fake_, targeted ? program : QString(), member, arguments));
    };

    // Another action, or another notification, does nothing.
    signal("ActionInvoked", {id, QStringLiteral("other")});
    signal("ActionInvoked", {id + 100, QStringLiteral("default")});
    Settle();
    QVERIFY(!Form1->isActiveWindow());

    signal("ActivationToken", {id, QStringLiteral("token")});
    signal("ActionInvoked", {id, QStringLiteral("default")});
    QTRY_VERIFY(Form1->isActiveWindow());
    QVERIFY(!Form1->isMinimized());
    QTRY_COMPARE(notifications_.Closed, QList<uint>{id});
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("urgent")), QVariant(false));
    // The token is for Wayland alone: it is not left in the environment here.
    QVERIFY(qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN"));
}

void TestDesktopServices::closedByTheServerIsNoChoice_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("a server that reports the choice") << QStringLiteral("fake");
    QTest::newRow("GNOME Shell, which closes it when it is chosen")
        << QStringLiteral("gnome-shell");
}

// "Dismissed" (reason 2) is what the close button sends too: the window stays where it is and
// the task-bar entry asks on; only the window's coming to the front ends that.
void TestDesktopServices::closedByTheServerIsNoChoice() {
    QFETCH(QString, server);
    notifications_.Name = server;
    LookElsewhere();
    FinishOneMinuteTea();
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
    const uint id = Form1->Desktop->Notifier->Id();
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("urgent")), QVariant(true));
    const qsizetype updates = recorder_.Updates.size();

    QVERIFY(SendServerSignal(fake_, ProgramOnTheBus(), "NotificationClosed", {id, 2u}));
    QTRY_COMPARE(Form1->Desktop->Notifier->Id(), 0u);
    Settle();
    QVERIFY(!Form1->isActiveWindow());
    QCOMPARE(recorder_.Updates.size(), updates);

    // The shell then brings the window back: the entry's mark goes; nothing is left to close.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTRY_COMPARE(recorder_.Last(), (QVariantMap{{"urgent", false}, {"progress-visible", false}}));
    Settle();
    QCOMPARE(notifications_.Closed, QList<uint>());
}

void TestDesktopServices::anotherSenderIsNotHeard_data() {
    QTest::addColumn<bool>("targeted");
    QTest::newRow("signals to everyone") << false;
    QTest::newRow("signals to the program alone") << true;
}

// Any program on the bus can send signals with the server's path and interface: only the server
// that showed the notification may choose or close it.
void TestDesktopServices::anotherSenderIsNotHeard() {
    QFETCH(bool, targeted);
    LookElsewhere();
    FinishOneMinuteTea();
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
    const uint id = Form1->Desktop->Notifier->Id();

    const QString to = targeted ? ProgramOnTheBus() : QString();
    QVERIFY(!targeted || !to.isEmpty());
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    const auto disconnect =
        qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("stranger")); });
    QVERIFY(stranger.isConnected());

    QVERIFY(SendServerSignal(stranger, to, "ActionInvoked", {id, QStringLiteral("default")}));
    QVERIFY(SendServerSignal(stranger, to, "NotificationClosed", {id, 2u}));
    Settle(stranger.baseService());
    QVERIFY(!Form1->isActiveWindow());
    QCOMPARE(Form1->Desktop->Notifier->Id(), id);

    // The server itself is heard.
    QVERIFY(SendServerSignal(fake_, to, "ActionInvoked", {id, QStringLiteral("default")}));
    QTRY_VERIFY(Form1->isActiveWindow());
    QTRY_COMPARE(notifications_.Closed, QList<uint>{id});
}

void TestDesktopServices::quittingLeavesNothingBehind() {
    LookElsewhere();
    FinishOneMinuteTea();
    QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
    const uint id = Form1->Desktop->Notifier->Id();
    QTRY_COMPARE(recorder_.Last().value(QStringLiteral("urgent")), QVariant(true));
    program_.reset();
    QTRY_COMPARE(notifications_.Closed, QList<uint>{id});
    QTRY_COMPARE(recorder_.Last(), (QVariantMap{{"progress-visible", false}, {"urgent", false}}));
}

// ------------------------------------------------------------------------- without the desktop

void TestDesktopServices::nothingFailsWithoutABusOrAService_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<bool>("service");
    QTest::newRow("no bus at that address")
        << QByteArray("unix:path=/nonexistent/zovudaz-no-bus") << false << true;
    QTest::newRow("no address at all") << QByteArray() << true << true;
    QTest::newRow("a bus without a notification server") << QByteArray() << false << false;
}

void TestDesktopServices::nothingFailsWithoutABusOrAService() {
    QFETCH(QByteArray, address);
    QFETCH(bool, unset);
    QFETCH(bool, service);
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime; // holds no bus socket
    if (unset) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    } else if (!address.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    if (!service) {
        QVERIFY(fake_.unregisterService(QLatin1String(TFinishNotifier::Service)));
    }
    ResetDesktopBuses();

    LookElsewhere();
    FinishOneMinuteTea();
    Form1->Image3Click(Form1->Image3);
    Ticks(60);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Settle();

    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (!service) {
        QVERIFY(fake_.registerService(QLatin1String(TFinishNotifier::Service)));
    }
    QCOMPARE(program_->Recorder->Texts(), QStringList());
    QCOMPARE(Form1->Label2->FontColor(), clRed); // the countdowns ran as ever
    QCOMPARE(notifications_.Notices.size(), 0);
    QCOMPARE(Form1->Desktop->Notifier->Id(), 0u);
    // The task-bar entry needs no service: on a bus it is sent all the same.
    QCOMPARE(recorder_.Updates.isEmpty(), address.size() > 0 || unset);
}

QTEST_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
