/*
 * Checks the countdown in two layers: a table drives the ClockView function directly, then a
 * fixture starts, ticks and toggles a TCountdown. The fixture's manual clock supplies the time
 * stamped at a start, while progress comes from explicit calls to Tick, one per counted second, so
 * no test waits in real time. Suites parameterised by minutes cover the refused lengths and
 * complete runs of the accepted ones. Each test gets a new fixture, so counters and clock reads
 * start afresh.
 */
#include "TestSupport.h"
#include "engine/Clock.h"
#include "engine/Countdown.h"
#include "engine/Exceptions.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

// ---- the clock view

struct TViewCase {
    // Becomes the last part of the test's name through the lambda given to the instantiation, so
    // it must be unique in the table and hold only letters, digits and underscores.
    const char* Name;
    // Total is the countdown's length in minutes; Minutes and Seconds are the time already
    // elapsed, not the time left.
    std::int32_t Total, Minutes, Seconds;
    const char* Remaining;
    const char* Elapsed;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const TViewCase& c, std::ostream* os) {
    *os << c.Name;
}

class ClockViewTable : public ::testing::TestWithParam<TViewCase> {};

TEST_P(ClockViewTable, ShowsBothModes) {
    const TViewCase& c = GetParam();
    // The last argument picks the mode: false counts down. With 3 minutes and 51 seconds elapsed,
    // 180 - 51 = 129 seconds are left, hence "02:09".
    const TClockView remaining = ClockView(c.Total, c.Minutes, c.Seconds, false);
    EXPECT_EQ(remaining.ClockText, c.Remaining);
    EXPECT_EQ(remaining.SignText, "-");
    const TClockView elapsed = ClockView(c.Total, c.Minutes, c.Seconds, true);
    EXPECT_EQ(elapsed.ClockText, c.Elapsed);
    EXPECT_EQ(elapsed.SignText, "");
}

INSTANTIATE_TEST_SUITE_P(ClockView, ClockViewTable,
                         ::testing::Values(
                             // A 3-minute countdown, tick by tick.
                             TViewCase{"Three_tick1", 3, 0, 1, "02:59", "00:01"},
                             TViewCase{"Three_tick9", 3, 0, 9, "02:51", "00:09"},
                             TViewCase{"Three_tick10", 3, 0, 10, "02:50", "00:10"},
                             TViewCase{"Three_tick50", 3, 0, 50, "02:10", "00:50"},
                             TViewCase{"Three_tick51", 3, 0, 51, "02:09", "00:51"},
                             TViewCase{"Three_tick59", 3, 0, 59, "02:01", "00:59"},
                             TViewCase{"Three_tick60", 3, 1, 0, "02:00", "01:00"},
                             TViewCase{"Three_tick61", 3, 1, 1, "01:59", "01:01"},
                             TViewCase{"Three_tick179", 3, 2, 59, "00:01", "02:59"},
                             TViewCase{"Three_tick180", 3, 3, 0, "00:00", "03:00"},
                             // Before any countdown, after finishes, the longest.
                             TViewCase{"Idle", 0, 0, 0, "00:00", "00:00"},
                             TViewCase{"ElevenJustStarted", 11, 0, 0, "11:00", "00:00"},
                             TViewCase{"ElevenFinished", 11, 11, 0, "00:00", "11:00"},
                             TViewCase{"FiveFinished", 5, 5, 0, "00:00", "05:00"},
                             TViewCase{"FiftyNineFirstTick", 59, 0, 1, "58:59", "00:01"},
                             TViewCase{"FiftyNineLastTick", 59, 58, 59, "00:01", "58:59"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- the countdown

class CountdownTest : public ::testing::Test {
protected:
    // Declared before the countdown, so it is installed before the countdown is built and taken
    // out only after the countdown is destroyed.
    TInstalledClock<TManualClock> clock;
    TCountdown countdown;

    // Ticks n times and gives every result.
    std::vector<TTickResult> TickTimes(int n) {
        // Entry i holds tick i + 1, so tick 54 is at index 53. Callers that use back() must pass
        // an n of at least 1.
        std::vector<TTickResult> results;
        for (int i = 0; i < n; ++i) {
            results.push_back(countdown.Tick());
        }
        return results;
    }
};

TEST_F(CountdownTest, StartsIdle) {
    EXPECT_EQ(countdown.ElapsedSeconds, 0);
    EXPECT_EQ(countdown.ElapsedMinutes, 0);
    EXPECT_EQ(countdown.TotalMinutes, 0);
    EXPECT_EQ(countdown.StartTimeText, "");
    EXPECT_EQ(countdown.SummaryText, "");
    EXPECT_EQ(countdown.StartTime, 0.0);
    EXPECT_EQ(countdown.EndTime, 0.0);
    EXPECT_FALSE(countdown.ShowElapsed);
    EXPECT_EQ(countdown.View().ClockText, "00:00");
    EXPECT_EQ(countdown.View().SignText, "-");
}

TEST_F(CountdownTest, StartStampsTheCountdownReadingTheClockOnce) {
    countdown.Start(11, "Oeuf Dur: ");
    // Start and end must come from one reading; with two, the second could change in between and
    // the summary would no longer span exactly 11 minutes.
    EXPECT_EQ(clock.Reads, 1);
    EXPECT_EQ(countdown.TotalMinutes, 11);
    EXPECT_EQ(countdown.StartTimeText, "14:05:09");
    EXPECT_EQ(countdown.SummaryText, "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09");
    // The stamps are in days: a day has 86400000 milliseconds, and in the next check 1440 minutes.
    EXPECT_DOUBLE_EQ(countdown.StartTime, TManualClock::At(14, 5, 9) / 86400000.0);
    // Adding fractions of a day may round, so a difference of 1e-12 day, about 86 nanoseconds, is
    // let through.
    EXPECT_NEAR(countdown.EndTime, countdown.StartTime + 11.0 / 1440, 1e-12);
    EXPECT_EQ(countdown.View().ClockText, "11:00");
}

TEST_F(CountdownTest, StartDuringARunRestartsFromFullLengthInTheSameMode) {
    countdown.Start(3, "Thé: ");
    countdown.ToggleDisplay();
    // 170 of 180 ticks is 94%, beyond the warning at 90%, so the restart has both progress and a
    // past warning to clear.
    TickTimes(170); // warned by now
    clock.Milliseconds = TManualClock::At(9, 0, 0);
    countdown.Start(10, "Riz: ");
    EXPECT_EQ(countdown.ElapsedSeconds, 0);
    EXPECT_EQ(countdown.ElapsedMinutes, 0);
    EXPECT_EQ(countdown.TotalMinutes, 10);
    EXPECT_TRUE(countdown.ShowElapsed);
    EXPECT_EQ(countdown.SummaryText, "Riz: 10mn, Début: 09:00:00 - Fin: 09:10:00");
    const TTickResult first = countdown.Tick();
    // The new length counts: 1 tick of 600 truncates to 0%.
    EXPECT_EQ(first.Percent, 0);
    EXPECT_FALSE(first.Warning);
    // The elapsed mode survived the restart; the remaining mode would show "09:59" here.
    EXPECT_EQ(countdown.View().ClockText, "00:01");
}

TEST_F(CountdownTest, StartAfterAFinishRunsAgain) {
    countdown.Start(1, "Divers: ");
    // Stops the test if the first run did not finish, since the second start would then be a
    // restart during a run.
    ASSERT_TRUE(TickTimes(60).back().Finished);
    countdown.Start(1, "Divers: ");
    EXPECT_EQ(countdown.View().ClockText, "01:00");
    const auto results = TickTimes(60);
    EXPECT_TRUE(results.back().Finished);
    EXPECT_EQ(results.back().Percent, 100);
}

// A count outside 1..59 is refused before anything changes: the running countdown goes on.
class CountdownRefusal : public CountdownTest, public ::testing::WithParamInterface<int> {};

TEST_P(CountdownRefusal, LeavesTheRunningCountdownUntouched) {
    clock.Milliseconds = TManualClock::At(8, 0, 0);
    countdown.Start(3, "Thé: ");
    countdown.ToggleDisplay();
    // 100 ticks are 1 minute 40 seconds, so both counters are nonzero and a reset of either would
    // be noticed.
    TickTimes(100);
    // A copy by value, which later changes to the running countdown do not reach.
    const TCountdown before = countdown;
    // Another time of day, so that a stamp renewed by the refused start would differ from the
    // saved one.
    clock.Milliseconds = TManualClock::At(9, 30, 0);
    // The accepted start has read the clock already; from here on any read belongs to the refused
    // one.
    clock.Reads = 0;

    try {
        countdown.Start(GetParam(), "Oeuf dur: ");
        // Reached only if Start returned without throwing; FAIL also leaves the test at once.
        FAIL() << "a count of " << GetParam() << " was started";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  "Durée incorrecte : " + std::to_string(GetParam()) + " minutes (de 1 à 59)");
    }
    EXPECT_EQ(clock.Reads, 0);
    EXPECT_EQ(countdown.ElapsedSeconds, before.ElapsedSeconds);
    EXPECT_EQ(countdown.ElapsedMinutes, before.ElapsedMinutes);
    EXPECT_EQ(countdown.TotalMinutes, 3);
    EXPECT_EQ(countdown.StartTimeText, before.StartTimeText);
    EXPECT_EQ(countdown.SummaryText, before.SummaryText);
    EXPECT_EQ(countdown.StartTime, before.StartTime);
    EXPECT_EQ(countdown.EndTime, before.EndTime);
    EXPECT_EQ(countdown.ShowElapsed, before.ShowElapsed);
    // ... and still finishes on its own 180th tick.
    const auto results = TickTimes(80);
    // 100 ticks before the refusal and 80 after it make the 180 of a 3-minute run.
    EXPECT_TRUE(results.back().Finished);
}

// 0 and 60 lie just outside the accepted range; the two extremes would overflow an int if
// multiplied by 60 before being checked.
INSTANTIATE_TEST_SUITE_P(Countdown, CountdownRefusal,
                         ::testing::Values(0, -1, -5, 60, 75, 1000, INT_MIN, INT_MAX));

TEST_F(CountdownTest, RefusalBeforeAnyCountdownLeavesItIdle) {
    EXPECT_THROW(countdown.Start(0, "Thé: "), EConvertError);
    EXPECT_EQ(countdown.TotalMinutes, 0);
    EXPECT_EQ(countdown.SummaryText, "");
    // The refusal has to come before the clock is read, not merely before the result is stored.
    EXPECT_EQ(clock.Reads, 0);
}

// Every length runs its 60 x N ticks: the counters keep their invariants, the percentage never
// goes down, the warning comes exactly when the percentage is 90, the finish on the last tick.
class CountdownRun : public CountdownTest, public ::testing::WithParamInterface<int> {};

TEST_P(CountdownRun, TicksToTheFinish) {
    const int total = GetParam();
    countdown.Start(total, "Divers: ");
    int previous = 0;
    int warnings = 0;
    for (int tick = 1; tick <= total * 60; ++tick) {
        const TTickResult r = countdown.Tick();
        const int elapsed = countdown.ElapsedMinutes * 60 + countdown.ElapsedSeconds;
        // ASSERT rather than EXPECT: the first wrong tick ends the run, instead of repeating the
        // failure for up to 3540 ticks.
        ASSERT_EQ(elapsed, tick);
        ASSERT_GE(countdown.ElapsedSeconds, 0);
        ASSERT_LE(countdown.ElapsedSeconds, 59);
        // Integer division truncates: in a 1-minute run tick 53 gives 5300 / 60 = 88 and tick 54
        // gives 90, so some percentages are skipped.
        ASSERT_EQ(r.Percent, tick * 100 / (total * 60)) << "tick " << tick;
        ASSERT_GE(r.Percent, previous);
        // The warning lasts as long as the percentage stays at 90, which grows with the length:
        // one tick for 1 minute, 36 ticks (3186 to 3221) for 59 minutes.
        ASSERT_EQ(r.Warning, r.Percent == 90) << "tick " << tick;
        ASSERT_EQ(r.Finished, tick == total * 60) << "tick " << tick;
        // 54 x N of 60 x N ticks is exactly 90% for every N, so no length can jump over the
        // warning.
        if (tick == 54 * total) {
            ASSERT_TRUE(r.Warning) << "the first warning comes at 54 x N seconds";
        }
        warnings += r.Warning ? 1 : 0;
        previous = r.Percent;
    }
    EXPECT_GE(warnings, 1);
    EXPECT_EQ(countdown.ElapsedMinutes, total);
    EXPECT_EQ(countdown.ElapsedSeconds, 0);
    EXPECT_EQ(previous, 100);
    EXPECT_EQ(countdown.View().ClockText, "00:00");
}

// Range leaves out its end, so this runs 1 to 59.
INSTANTIATE_TEST_SUITE_P(Countdown, CountdownRun, ::testing::Range(1, 60));

TEST_F(CountdownTest, OneMinuteWarnsOnTick54Alone) {
    countdown.Start(1, "Divers: ");
    const auto r = TickTimes(60);
    for (int tick = 1; tick <= 60; ++tick) {
        // Tick 55 already gives 5500 / 60 = 91, so the warning has a single tick.
        EXPECT_EQ(r[tick - 1].Warning, tick == 54) << "tick " << tick;
    }
    EXPECT_EQ(r[53].Percent, 90);
    EXPECT_EQ(r[59].Percent, 100);
    EXPECT_TRUE(r[59].Finished);
}

TEST_F(CountdownTest, ThreeMinutesWarnOnTicks162And163) {
    countdown.Start(3, "Thé: ");
    const auto r = TickTimes(180);
    for (int tick = 1; tick <= 180; ++tick) {
        // 16200 / 180 is 90 and 16300 / 180 truncates to 90, while tick 161 gives 89 and tick 164
        // gives 91.
        EXPECT_EQ(r[tick - 1].Warning, tick == 162 || tick == 163) << "tick " << tick;
    }
    EXPECT_EQ(r[161].Percent, 90);
    EXPECT_EQ(r[162].Percent, 90);
    EXPECT_EQ(r[163].Percent, 91);
    EXPECT_TRUE(r[179].Finished);
}

TEST_F(CountdownTest, FirstTickShowsTheTrueRemainingTime) {
    countdown.Start(11, "Oeuf Dur: ");
    countdown.Tick();
    EXPECT_EQ(countdown.View().ClockText, "10:59");
    EXPECT_EQ(countdown.View().SignText, "-");
}

TEST_F(CountdownTest, TickWithNoCountdownRunningMovesNothing) {
    // The total is 0 here, so a percentage worked out by plain division would divide by zero; 0 is
    // expected instead.
    const TTickResult idle = countdown.Tick();
    EXPECT_EQ(idle.Percent, 0);
    EXPECT_FALSE(idle.Warning);
    EXPECT_FALSE(idle.Finished);
    EXPECT_EQ(countdown.ElapsedSeconds, 0);

    countdown.Start(1, "Divers: ");
    TickTimes(60);
    // The 61st tick of a 60-tick run: counting on would give 101%, so the counters and the
    // percentage must stay where the finish left them.
    const TTickResult after = countdown.Tick();
    EXPECT_EQ(after.Percent, 100);
    EXPECT_FALSE(after.Finished) << "a second chime";
    EXPECT_EQ(countdown.ElapsedMinutes, 1);
    EXPECT_EQ(countdown.ElapsedSeconds, 0);
    EXPECT_EQ(countdown.View().ClockText, "00:00");
}

TEST_F(CountdownTest, ToggleBeforeAnyCountdownOnlySwitchesTheSign) {
    countdown.ToggleDisplay();
    EXPECT_TRUE(countdown.ShowElapsed);
    EXPECT_EQ(countdown.View().ClockText, "00:00");
    EXPECT_EQ(countdown.View().SignText, "");
    countdown.ToggleDisplay();
    EXPECT_FALSE(countdown.ShowElapsed);
    EXPECT_EQ(countdown.View().ClockText, "00:00");
    EXPECT_EQ(countdown.View().SignText, "-");
}

TEST_F(CountdownTest, ToggleAfterAFinishShowsTheWholeLength) {
    countdown.Start(11, "Oeuf Dur: ");
    // 11 x 60 ticks, exactly to the finish.
    TickTimes(660);
    const std::string summary = countdown.SummaryText;
    countdown.ToggleDisplay();
    EXPECT_EQ(countdown.View().ClockText, "11:00");
    EXPECT_EQ(countdown.View().SignText, "");
    countdown.ToggleDisplay();
    EXPECT_EQ(countdown.View().ClockText, "00:00");
    EXPECT_EQ(countdown.View().SignText, "-");
    // Toggling changes only what is shown; the counters and the summary stay as the finish left
    // them.
    EXPECT_EQ(countdown.ElapsedMinutes, 11);
    EXPECT_EQ(countdown.SummaryText, summary);
}

TEST_F(CountdownTest, ToggleMidRunKeepsTheCounters) {
    countdown.Start(3, "Thé: ");
    TickTimes(51);
    EXPECT_EQ(countdown.View().ClockText, "02:09");
    countdown.ToggleDisplay();
    // The same 51 seconds seen from the other side: 02:09 left and 00:51 elapsed add up to 3
    // minutes.
    EXPECT_EQ(countdown.View().ClockText, "00:51");
    EXPECT_EQ(countdown.ElapsedSeconds, 51);
    EXPECT_EQ(countdown.ElapsedMinutes, 0);
}

} // namespace
