#pragma once

#include "platform/core/Events.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <memory>

// The one-second timer, on a beat that follows real time. Enabling it from the stopped state
// anchors the beat to the boot clock (BootClock(): CLOCK_BOOTTIME, which counts on while the
// machine sleeps and ignores changes of the wall clock); beat n falls at anchor + n intervals, so
// no error builds up. Enabling it while it runs changes nothing: the next tick comes one interval
// after the previous one. When the event loop gets to run late (a stall, a suspend, a long
// handler), every beat that has passed is delivered at once, in order, one OnTimer each, until one
// of them stops the timer. A timer that cannot be started fails with EOutOfResources.
//
// Qt's timers run on CLOCK_MONOTONIC, which stops while the machine sleeps, and count in whole
// milliseconds. The beat is a timer of the kernel's on CLOCK_BOOTTIME instead (a timerfd, watched
// by the event loop), armed to the nanosecond for the time to the next beat alone (at most one
// interval); each firing reads the boot clock. A sleep counts on such a timer, so the beats that a
// suspend let pass come as soon as the machine runs again.
class TTimer : public QObject {
    Q_OBJECT
public:
    TTimer(QObject* parent, const QString& name);
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval() const { return interval_; }
    // A change while running anchors the beat anew; a value below 1 is ignored.
    void SetInterval(int milliseconds);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Milliseconds to the next beat on the boot clock (0 when it is overdue), -1 when stopped.
    int RemainingTime() const;

    // Delivers every beat that has passed by now on the boot clock, and arms the timer for the
    // next one. Nothing happens when no beat is due or the timer is stopped.
    void CatchUp();

    TNotifyEvent OnTimer;

Q_SIGNALS:
    // The timer was started or stopped (not sent for an enable while it runs).
    void EnabledChanged(bool enabled);

private:
    void Start();
    void Arm(std::int64_t now);
    void Disarm();
    std::int64_t BeatAt(std::int64_t beat) const;

    // The kernel's timer, made at the first start.
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int interval_ = 1000;
    bool enabled_ = false;
    // The boot clock's reading at the start, and the number of the next beat to deliver.
    std::int64_t anchor_ = 0;
    std::int64_t nextBeat_ = 1;
};
