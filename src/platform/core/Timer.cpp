#include "platform/core/Timer.h"

#include "engine/Clock.h"
#include "engine/Exceptions.h"
#include "platform/core/Guard.h"

#include <QAbstractEventDispatcher>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

TTimer::TTimer(QObject* parent, const QString& name) : QObject(parent) {
    setObjectName(name);
}

TTimer::~TTimer() {
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_ || milliseconds <= 0) {
        return;
    }
    interval_ = milliseconds;
    if (enabled_) {
        Start();
    }
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return; // a running timer keeps its beat
    }
    if (enabled) {
        Start();
    } else {
        enabled_ = false;
        Disarm();
    }
    Q_EMIT EnabledChanged(enabled_);
}

int TTimer::RemainingTime() const {
    if (!enabled_) {
        return -1;
    }
    const std::int64_t left = BeatAt(nextBeat_) - BootClock().Nanoseconds();
    return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

void TTimer::CatchUp() {
    // The beat number is read afresh after every tick: a tick's handler may stop the timer, start
    // it anew, or let a failure box's own loop deliver the next beats meanwhile.
    while (enabled_) {
        const std::int64_t now = BootClock().Nanoseconds();
        if (BeatAt(nextBeat_) > now) {
            Arm(now);
            return;
        }
        ++nextBeat_;
        // Armed before the handler runs, so that the beat goes on under a failure box.
        Arm(now);
        if (OnTimer) {
            Guarded(this, [this] { OnTimer(this); });
        }
    }
}

void TTimer::Start() {
    if (fd_ < 0) {
        // A thread without an event loop cannot watch the timer, and the system may have no
        // descriptor left.
        if (QAbstractEventDispatcher::instance() == nullptr) {
            throw EOutOfResources();
        }
        fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0) {
            throw EOutOfResources();
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            while (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
            }
            Guarded(this, [this] { CatchUp(); });
        });
    }
    anchor_ = BootClock().Nanoseconds();
    nextBeat_ = 1;
    Arm(anchor_);
    enabled_ = true;
}

void TTimer::Arm(std::int64_t now) {
    // To the nanosecond (a zero would disarm the timer), never more than one interval, however
    // the boot clock has moved.
    const std::int64_t left = std::clamp<std::int64_t>(
        BeatAt(nextBeat_) - now, 1, static_cast<std::int64_t>(interval_) * 1000000);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(left / 1000000000);
    due.it_value.tv_nsec = static_cast<long>(left % 1000000000);
    timerfd_settime(fd_, 0, &due, nullptr);
}

void TTimer::Disarm() {
    if (fd_ >= 0) {
        const itimerspec off{};
        timerfd_settime(fd_, 0, &off, nullptr);
    }
}

std::int64_t TTimer::BeatAt(std::int64_t beat) const {
    return anchor_ + beat * static_cast<std::int64_t>(interval_) * 1000000;
}
