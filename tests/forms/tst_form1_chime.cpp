// The main window's finish when the sound output refuses or never answers, with the output faked
// on a manual boot clock and a fake notification server on a private session bus: the window
// answers at once, the chime plays as soon as an output answers within 10 s, and otherwise the
// failure box says why and the finish's notification is sent again so that the desktop can make
// a sound of its own.

#include "FakeNotifications.h"
#include "FakeSoundOutput.h"
#include "ProgramFixture.h"

#include "forms/Unit1.h"
#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/DesktopServices.h"

#include <QDBusConnection>
#include <QtTest>

#include <memory>

using namespace zovudaz_test;

class TestDesktopChime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void finishWithAnOutputThatRefusesOrNeverAnswers_data();
    void finishWithAnOutputThatRefusesOrNeverAnswers();

private:
    QDBusConnection fake_{QString()};
    TFakeNotifications notifications_;
    std::unique_ptr<TProgram> program_;
    std::unique_ptr<QWidget> elsewhere_;
};

void TestDesktopChime::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "run under with-private-buses.sh");
    fake_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakes"));
    QVERIFY(fake_.isConnected());
    QVERIFY(
        fake_.registerObject(QLatin1String(TFinishNotifier::Path), &notifications_,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(fake_.registerService(QLatin1String(TFinishNotifier::Service)));
}

void TestDesktopChime::cleanupTestCase() {
    fake_.unregisterService(QLatin1String(TFinishNotifier::Service));
    QDBusConnection::disconnectFromBus(QStringLiteral("fakes"));
}

void TestDesktopChime::init() {
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Folder.Write("Zovudaz.ini",
                                   SettingsFile({"11", "6", "3", "10", "1", "10", "40"}, "2")));
    QVERIFY(program_->Show());
    notifications_.Notices.clear();
}

void TestDesktopChime::cleanup() {
    elsewhere_.reset();
    program_.reset();
    ResetDesktopBuses();
}

void TestDesktopChime::finishWithAnOutputThatRefusesOrNeverAnswers_data() {
    QTest::addColumn<QString>("script"); // what the output does from when on (ms after the finish)
    QTest::addColumn<bool>("elsewhere"); // another window is the active one at the finish
    QTest::addColumn<int>("startsAt");   // -1: never
    QTest::addColumn<QString>("box");    // empty: none
    const QString refused =
        QStringLiteral("Le carillon n'a pas pu sonner : aucune sortie son n'est disponible.");
    const QString silent = QStringLiteral(
        "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes.");
    QTest::newRow("opens, seen elsewhere") << "0:o" << true << 0 << QString();
    QTest::newRow("refuses then opens after 3 s, seen elsewhere")
        << "0:r 3000:o" << true << 3000 << QString();
    QTest::newRow("refuses, seen elsewhere") << "0:r" << true << -1 << refused;
    QTest::newRow("never answers, seen elsewhere") << "0:s" << true << -1 << silent;
    QTest::newRow("never answers then answers at 7 s, seen elsewhere")
        << "0:s 7000:o" << true << 7000 << QString();
    QTest::newRow("refuses, the window active") << "0:r" << false << -1 << refused;
}

void TestDesktopChime::finishWithAnOutputThatRefusesOrNeverAnswers() {
    QFETCH(QString, script);
    QFETCH(bool, elsewhere);
    QFETCH(int, startsAt);
    QFETCH(QString, box);
    TInstalledClock<TManualBootClock> boot;
    auto output = std::make_shared<TFakeSoundOutput>();
    Form1->MediaPlayer1->SetOutput(output);
    if (elsewhere) {
        elsewhere_ = std::make_unique<QWidget>();
        elsewhere_->resize(100, 100);
        elsewhere_->show();
        elsewhere_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(elsewhere_.get()));
    } else {
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    QStringList boxesAt;
    program_->Recorder->OnShow = [&](const TFailureRecorder::TBox&) {
        boxesAt << QString::number(Form1->MediaPlayer1->Playing());
    };

    Form1->Image3Click(Form1->Image3);
    for (int second = 1; second < 60; ++second) {
        Form1->Timer1Timer(Form1->Timer1);
    }
    TFinishRun run;
    RunFinish(
        *Form1->MediaPlayer1, *output, boot, script, 11000,
        [] {
            Form1->Timer1Timer(Form1->Timer1);
            // Red at once, whatever the output does.
            QCOMPARE(Form1->Label2->FontColor(), clRed);
            QCOMPARE(Form1->Label1->FontColor(), clRed);
        },
        [elsewhere] {
            // The notification is up before the clock moves on.
            if (elsewhere) {
                QTRY_VERIFY(Form1->Desktop->Notifier->Id() != 0);
            }
        },
        run);
    QVERIFY2(run.LongestWait < 50, qPrintable(QStringLiteral("%1 ms").arg(run.LongestWait)));
    QCOMPARE(run.StartedAt, startsAt);
    QCOMPARE(run.FailedAt, box.isEmpty() ? -1 : 10000);
    QCOMPARE(program_->Recorder->Texts(), box.isEmpty() ? QStringList() : QStringList{box});
    // When the box comes, the player has stopped waiting.
    QCOMPARE(boxesAt, box.isEmpty() ? QStringList() : QStringList{QStringLiteral("0")});
    QCOMPARE(Form1->Label2->FontColor(), clRed);

    // The notification at the finish; when the chime could not sound, the same again in its
    // place, without asking the server to keep quiet.
    const int expected = !elsewhere ? 0 : box.isEmpty() ? 1 : 2;
    QTRY_COMPARE(notifications_.Notices.size(), expected);
    QTest::qWait(150); // nothing more comes
    QCOMPARE(notifications_.Notices.size(), expected);
    if (expected > 0) {
        const TFakeNotifications::TNotice first = notifications_.Notices.first();
        QCOMPARE(first.Replaces, 0u);
        QCOMPARE(first.Hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        QCOMPARE(first.Body, QStringLiteral("Thé: 1mn, Début: 14:05:09 - Fin: 14:06:09"));
    }
    if (expected > 1) {
        const TFakeNotifications::TNotice again = notifications_.Notices.last();
        QCOMPARE(again.Replaces, notifications_.NextId);
        QVERIFY(!again.Hints.contains(QStringLiteral("suppress-sound")));
        QCOMPARE(again.Hints.value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(again.Hints.value(QStringLiteral("desktop-entry")),
                 QVariant(QStringLiteral("io.github.ravi.Zovudaz")));
        QCOMPARE(again.Summary, notifications_.Notices.first().Summary);
        QCOMPARE(again.Body, notifications_.Notices.first().Body);
    }
    output->Release();
}

QTEST_MAIN(TestDesktopChime)
#include "tst_form1_chime.moc"
