#pragma once
// The clocks the tests set, installed with TInstalledClock: a local clock and a boot clock that
// stand still where the test puts them.

#include "engine/Clock.h"
#include "engine/TimeText.h"

#include <cstdint>

// A local clock at 14:05:09.000 until the test moves it, with the French long time format; it
// counts how often it was read.
class TManualClock : public TLocalClock {
public:
    static constexpr std::int32_t At(int hours, int minutes, int seconds, int milliseconds = 0) {
        return ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    }

    void Set(int hours, int minutes, int seconds, int milliseconds = 0) {
        Milliseconds = At(hours, minutes, seconds, milliseconds);
    }
    std::int32_t MillisecondsOfDay() const override {
        ++Reads;
        return Milliseconds;
    }
    TTimeFormat LongTimeFormat() const override { return Format; }

    std::int32_t Milliseconds = At(14, 5, 9);
    TTimeFormat Format{}; // French: two-digit 24-hour "HH:MM:SS"
    mutable int Reads = 0;
};

// A boot clock that stands still where the test puts it.
class TManualBootClock : public TBootClock {
public:
    // Some time after boot, not on a whole second.
    std::int64_t Ns = 5000123456789;

    void AdvanceMs(double milliseconds) { Ns += static_cast<std::int64_t>(milliseconds * 1e6); }
    std::int64_t Nanoseconds() const override { return Ns; }
};
