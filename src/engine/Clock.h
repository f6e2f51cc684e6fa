#pragma once
// The two clocks the program reads, and the one way a test puts its own in their place.
//
// - The local clock (TLocalClock): the time of day that a countdown's start and end are stamped
//   with, and the user's long time format.
// - The boot clock: CLOCK_BOOTTIME, which keeps counting while the machine sleeps and does not
//   move when the wall clock is set. The one-second beat is measured on it.
//
// The program reads the system's clocks unless a TInstalledClock lives. A TInstalledClock is
// itself the clock that it installs, so the clock cannot end before it has been taken out again:
// when it ends, the clock that it replaced (in the end the system's own) is back.

#include "engine/TimeText.h"

#include <cstdint>
#include <type_traits>
#include <utility>

// The local clock, behind a seam that tests replace.
class TLocalClock {
public:
    virtual ~TLocalClock() = default;
    // Milliseconds since local midnight, 0..86399999.
    virtual std::int32_t MillisecondsOfDay() const = 0;
    // The user's long time format at the moment of the call.
    virtual TTimeFormat LongTimeFormat() const = 0;
};

// The real local clock and the user's locale.
class TSystemClock final : public TLocalClock {
public:
    std::int32_t MillisecondsOfDay() const override;
    TTimeFormat LongTimeFormat() const override;
};

const TLocalClock& SystemClock();

// The boot clock, behind the same seam.
class TBootClock {
public:
    virtual ~TBootClock() = default;
    // Nanoseconds since an origin of the clock's own, sleep included; never goes back.
    virtual std::int64_t Nanoseconds() const = 0;
};

// CLOCK_BOOTTIME.
class TSystemBootClock final : public TBootClock {
public:
    std::int64_t Nanoseconds() const override;
};

const TBootClock& SystemBootClock();

// The clocks in use: an installed one, or the system's.
const TLocalClock& LocalClock();
const TBootClock& BootClock();

namespace clock_detail {
template <class TInterface> inline const TInterface* Installed = nullptr;
// A clock taken out while a later one is still installed: the later one would be left reading a
// clock that no longer exists.
[[noreturn]] void TakenOutOfOrder();
} // namespace clock_detail

// A clock of type C (a TLocalClock or a TBootClock), installed in place of the system's for as
// long as this object lives (C must not be final). Installs nest, and must end in the reverse
// order.
//   TInstalledClock<TManualClock> clock;   clock.Set(9, 0, 0);
template <class C> class TInstalledClock final : public C {
    using TInterface =
        std::conditional_t<std::is_base_of_v<TLocalClock, C>, TLocalClock, TBootClock>;
    static_assert(std::is_base_of_v<TInterface, C>, "a TLocalClock or a TBootClock");

public:
    template <class... TArgs>
    explicit TInstalledClock(TArgs&&... args)
        : C(std::forward<TArgs>(args)...),
          previous_(std::exchange(clock_detail::Installed<TInterface>,
                                  static_cast<const TInterface*>(this))) {}
    ~TInstalledClock() override {
        if (clock_detail::Installed<TInterface> != this) {
            clock_detail::TakenOutOfOrder();
        }
        clock_detail::Installed<TInterface> = previous_;
    }
    TInstalledClock(const TInstalledClock&) = delete;
    TInstalledClock& operator=(const TInstalledClock&) = delete;

private:
    const TInterface* previous_;
};
