#include "Clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

std::int64_t TSystemBootClock::Nanoseconds() const {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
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
    std::abort();
}
