/*
 * Reads the kernel's wall and boot clocks and hands out whichever clock is in use. LocalClock and
 * BootClock look up the installed pointer at every call, so a clock put in or taken out takes
 * effect on the next read.
 */
#include "engine/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::int32_t TSystemClock::MillisecondsOfDay() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second
    const long long ms = local.tm_hour * 3600000LL + local.tm_min * 60000LL + seconds * 1000LL +
                         now.tv_nsec / 1000000;
    return static_cast<std::int32_t>(ms < MSecsPerDay ? ms : MSecsPerDay - 1);
}

TTimeFormat TSystemClock::LongTimeFormat() const {
    return ReadTimeFormat();
}

const TLocalClock& SystemClock() {
    // Built on the first call and kept until exit, so the returned reference stays usable.
    static const TSystemClock clock;
    return clock;
}

std::int64_t TSystemBootClock::Nanoseconds() const {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // Widened before multiplying, so the product is computed in 64 bits whatever the width of
    // tv_sec.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const TBootClock& SystemBootClock() {
    static const TSystemBootClock clock;
    return clock;
}

const TLocalClock& LocalClock() {
    const TLocalClock* installed = clock_detail::Installed<TLocalClock>;
    return installed != nullptr ? *installed : SystemClock();
}

const TBootClock& BootClock() {
    const TBootClock* installed = clock_detail::Installed<TBootClock>;
    return installed != nullptr ? *installed : SystemBootClock();
}

void clock_detail::TakenOutOfOrder() {
    std::fputs("Zovudaz: a clock was taken out while a later one was still installed\n", stderr);
    // The caller is a destructor, which cannot let an exception out, so the process ends here.
    std::abort();
}
