// The timer's beat on the boot clock: its start, its rhythm, catching up after stalls and sleeps,
// no drift, and its failures reaching the failure box.

#include "ProgramFixture.h"
#include "engine/Clock.h"
#include "engine/Countdown.h"
#include "engine/Exceptions.h"
#include "platform/core/Timer.h"
#include "platform/shell/Application.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace zovudaz_test;

class TestTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void timerStartsDisabledAtOneSecond();
    void enablingARunningTimerKeepsItsRhythm();
    void timerCatchesUpAfterAStall_data();
    void timerCatchesUpAfterAStall();
    void timerKeepsItsBeatWithoutDrift();
    void timerCatchesUpOnItsOwnFiring();
    void timerBeatGoesOnUnderAFailureBox();
    void timerThatCannotStartFails();
    void timerHandlerFailureReachesTheBox();

private:
    std::unique_ptr<TApplication> application_;
};

void TestTimer::initTestCase() {
    application_ = std::make_unique<TApplication>();
    Application->Initialize();
    Application->Title = QStringLiteral("Zovudaz");
}

void TestTimer::cleanupTestCase() {
    application_.reset();
}

void TestTimer::timerStartsDisabledAtOneSecond() {
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    QCOMPARE(timer.objectName(), QStringLiteral("Timer1"));
    QVERIFY(!timer.Enabled());
    QCOMPARE(timer.Interval(), 1000);
    timer.SetEnabled(true);
    QVERIFY(timer.Enabled());
    timer.SetEnabled(false);
    QVERIFY(!timer.Enabled());
    QCOMPARE(timer.RemainingTime(), -1);
}

void TestTimer::enablingARunningTimerKeepsItsRhythm() {
    TInstalledClock<TManualBootClock> clock;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    QSignalSpy changes(&timer, &TTimer::EnabledChanged);
    int ticks = 0;
    timer.OnTimer = [&](QObject*) { ++ticks; };
    timer.SetEnabled(true);
    clock.AdvanceMs(150);
    timer.SetEnabled(true);
    QCOMPARE(timer.RemainingTime(), 850);
    QCOMPARE(changes.count(), 1);

    // Three beats later the phase is the same.
    clock.AdvanceMs(3000);
    timer.CatchUp();
    QCOMPARE(ticks, 3);
    QCOMPARE(timer.RemainingTime(), 850);

    // From the stopped state, the first tick is one whole interval away.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    QCOMPARE(timer.RemainingTime(), 1000);
    QCOMPARE(changes.count(), 3);
    clock.AdvanceMs(999.9);
    timer.CatchUp();
    QCOMPARE(ticks, 3);
    clock.AdvanceMs(0.1);
    timer.CatchUp();
    QCOMPARE(ticks, 4);
}

// A countdown driven by the timer as the main window drives it: one Tick per beat, the timer
// stopped on the finish.
struct TCountdownRun {
    TCountdown Countdown;
    int Ticks = 0;
    int Warnings = 0;
    int Finishes = 0;
    int TicksAfterFinish = 0;

    explicit TCountdownRun(TTimer& timer, int minutes) {
        Countdown.Start(minutes, "Divers: ");
        timer.OnTimer = [this, &timer](QObject*) {
            if (Finishes > 0) {
                ++TicksAfterFinish;
            }
            const TTickResult tick = Countdown.Tick();
            ++Ticks;
            Warnings += tick.Warning ? 1 : 0;
            if (tick.Finished) {
                ++Finishes;
                timer.SetEnabled(false);
            }
        };
        timer.SetEnabled(true);
    }
};

void TestTimer::timerCatchesUpAfterAStall_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("stallFrom"); // seconds after the start
    QTest::addColumn<double>("stallTo");
    QTest::addColumn<int>("warnings");
    QTest::newRow("none") << 1 << 0.0 << 0.0 << 1;
    QTest::newRow("0.4 s across a beat") << 1 << 9.8 << 10.2 << 1;
    QTest::newRow("1 s") << 1 << 9.5 << 10.5 << 1;
    QTest::newRow("8 s at the 10th second") << 1 << 10.0004 << 18.0004 << 1;
    QTest::newRow("past the end") << 1 << 30.0 << 600.0 << 1;
    QTest::newRow("ending on the last beat") << 1 << 30.0 << 60.0 << 1;
    QTest::newRow("3 min, across the 90 % second") << 3 << 161.5 << 175.0 << 2;
    QTest::newRow("3 min, within the 90 % second") << 3 << 162.2 << 162.9 << 2;
    QTest::newRow("3 min, past the end from the 90 % second") << 3 << 162.5 << 4000.0 << 2;
}

void TestTimer::timerCatchesUpAfterAStall() {
    QFETCH(int, minutes);
    QFETCH(double, stallFrom);
    QFETCH(double, stallTo);
    QFETCH(int, warnings);
    TInstalledClock<TManualBootClock> clock;
    const std::int64_t start = clock.Ns;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    TCountdownRun run(timer, minutes);

    // The loop runs 0.3 ms after each beat, except during the stall: it runs again at its end.
    const int beats = minutes * 60;
    std::vector<double> firings;
    for (int beat = 1; beat <= beats + 3; ++beat) {
        double at = beat + 0.0003;
        if (at > stallFrom && at < stallTo) {
            at = stallTo;
        }
        if (firings.empty() || at > firings.back()) {
            firings.push_back(at);
        }
    }
    for (const double at : firings) {
        clock.Ns = start + static_cast<std::int64_t>(at * 1e9);
        timer.CatchUp();
        // The ticks are those of the time gone by, until the finish.
        const int due = std::min(static_cast<int>(at), beats);
        QCOMPARE(run.Ticks, due);
        QCOMPARE(timer.Enabled(), due < beats);
    }
    QCOMPARE(run.Warnings, warnings);
    QCOMPARE(run.Finishes, 1);
    QCOMPARE(run.TicksAfterFinish, 0);
    QCOMPARE(QString::fromStdString(run.Countdown.View().ClockText), QStringLiteral("00:00"));
}

void TestTimer::timerKeepsItsBeatWithoutDrift() {
    // 59 minutes of beats, each firing 0.7 ms late, as the event loop would be armed by the
    // timer: a timer that counted its interval from each firing would end 2.5 s late.
    TInstalledClock<TManualBootClock> clock;
    const std::int64_t start = clock.Ns;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    TCountdownRun run(timer, 59);
    std::int64_t worstNs = 0;
    const TNotifyEvent tick = timer.OnTimer;
    timer.OnTimer = [&](QObject* sender) {
        const std::int64_t beatAt = start + static_cast<std::int64_t>(run.Ticks + 1) * 1000000000;
        worstNs = std::max(worstNs, clock.Ns - beatAt);
        QVERIFY(clock.Ns >= beatAt);
        tick(sender);
    };
    while (timer.Enabled()) {
        clock.AdvanceMs(timer.RemainingTime() + 0.7);
        timer.CatchUp();
    }
    QCOMPARE(run.Ticks, 3540);
    QCOMPARE(run.Finishes, 1);
    QVERIFY2(worstNs < 2000000, qPrintable(QString::number(worstNs)));
}

void TestTimer::timerCatchesUpOnItsOwnFiring() {
    // Without anyone calling CatchUp: the timer is armed for one interval at most, and its firing
    // delivers the beats that the boot clock says have passed.
    TInstalledClock<TManualBootClock> clock;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    timer.SetInterval(40);
    int ticks = 0;
    timer.OnTimer = [&](QObject*) { ++ticks; };
    timer.SetEnabled(true);
    clock.AdvanceMs(8 * 40 + 5);
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 8, 2000);
    QCOMPARE(timer.RemainingTime(), 35);
    timer.SetEnabled(false);
}

void TestTimer::timerBeatGoesOnUnderAFailureBox() {
    // A failure box runs its own loop: the beats that come due meanwhile are delivered there, and
    // the catching up that was under way goes on after it without delivering any twice.
    TFailureRecorder recorder;
    TInstalledClock<TManualBootClock> clock;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    std::vector<int> beats;
    int beat = 0;
    timer.OnTimer = [&](QObject*) {
        beats.push_back(++beat);
        if (beat == 2) {
            throw EMCIDeviceError::NoDeviceOpen();
        }
    };
    recorder.OnShow = [&](const TFailureRecorder::TBox&) {
        timer.CatchUp(); // what the box's loop does when the armed timer fires
    };
    timer.SetEnabled(true);
    clock.AdvanceMs(5000);
    timer.CatchUp();
    QCOMPARE(beats, (std::vector<int>{1, 2, 3, 4, 5}));
    QCOMPARE(recorder.Texts(), QStringList{"Aucun périphérique MCI ouvert."});
}

void TestTimer::timerThatCannotStartFails() {
    // A thread without an event loop has no timers to give.
    bool failed = false;
    bool enabledAfter = true;
    std::thread worker([&] {
        TTimer timer(nullptr, QStringLiteral("Timer1"));
        try {
            timer.SetEnabled(true);
        } catch (const EOutOfResources& failure) {
            failed = failure.Message() == "Pas assez de timers disponibles";
        }
        enabledAfter = timer.Enabled();
    });
    worker.join();
    QVERIFY(failed);
    QVERIFY(!enabledAfter);
}

void TestTimer::timerHandlerFailureReachesTheBox() {
    TFailureRecorder recorder;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    timer.SetInterval(1);
    int ticks = 0;
    timer.OnTimer = [&](QObject* sender) {
        QCOMPARE(sender, &timer);
        ++ticks;
        if (ticks == 1) {
            throw EMCIDeviceError::NoDeviceOpen();
        }
    };
    timer.SetEnabled(true);
    QTRY_VERIFY(ticks >= 2); // the timer goes on after the failure
    timer.SetEnabled(false);
    QCOMPARE(recorder.Texts(), QStringList{"Aucun périphérique MCI ouvert."});
}

QTEST_MAIN(TestTimer)
#include "tst_timer.moc"
