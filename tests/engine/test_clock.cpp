// The clocks: the one installed for a test is in use for its lifetime and nests, and the
// system's boot clock keeps up with the monotonic clock.

#include "ManualClock.h"
#include "engine/Clock.h"
#include "engine/Countdown.h"

#include <ctime>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(InstalledClock, IsInUseForItsLifetimeAndNests) {
    EXPECT_EQ(&LocalClock(), &SystemClock());
    EXPECT_EQ(&BootClock(), &SystemBootClock());
    {
        TInstalledClock<TManualClock> outer;
        TInstalledClock<TManualBootClock> boot;
        boot.Ns = 42;
        EXPECT_EQ(&LocalClock(), &outer);
        EXPECT_EQ(BootClock().Nanoseconds(), 42);
        {
            TInstalledClock<TManualClock> inner;
            inner.Milliseconds = TManualClock::At(9, 0, 0);
            TCountdown countdown;
            countdown.Start(1, "Divers: ");
            EXPECT_EQ(countdown.StartTimeText, "09:00:00");
        }
        EXPECT_EQ(&LocalClock(), &outer);
    }
    // The system's clocks are back.
    EXPECT_EQ(&LocalClock(), &SystemClock());
    EXPECT_EQ(&BootClock(), &SystemBootClock());
}

TEST(InstalledClockDeathTest, TakenOutBeforeALaterOneStops) {
    EXPECT_DEATH(
        {
            auto first = std::make_unique<TInstalledClock<TManualClock>>();
            TInstalledClock<TManualClock> second;
            first.reset();
        },
        "taken out while a later one");
}

TEST(SystemBootClock, KeepsUpWithTheMonotonicClock) {
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const std::int64_t boot = SystemBootClock().Nanoseconds();
    // Boot time is monotonic time plus the time spent asleep.
    EXPECT_GE(boot + 1000000, static_cast<std::int64_t>(mono.tv_sec) * 1000000000 + mono.tv_nsec);
}
} // namespace
