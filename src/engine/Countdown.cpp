/*
 * Runs a countdown by counting elapsed time up, one second per tick, and turns the counters into
 * display texts. A start takes one clock stamp and builds the start, end and summary texts from
 * it; ticks then move just the elapsed counters. The remaining time is worked out from those
 * counters when a view is asked for, so switching the display mode leaves the count untouched.
 */
#include "engine/Countdown.h"

#include "engine/Clock.h"
#include "engine/Exceptions.h"
#include "engine/Numbers.h"
#include "engine/Presets.h"

namespace {

// Two digits for 0..9 ("07"), plain decimal otherwise.
std::string ClockNumber(std::int32_t v) {
    std::string text = DecimalText(v);
    if (v >= 0 && v <= 9) {
        text.insert(text.begin(), '0');
    }
    return text;
}

std::int64_t ElapsedTotal(std::int32_t minutes, std::int32_t seconds) {
    return static_cast<std::int64_t>(minutes) * 60 + seconds;
}

} // namespace

TClockView ClockView(std::int32_t TotalMinutes, std::int32_t ElapsedMinutes,
                     std::int32_t ElapsedSeconds, bool ShowElapsed) {
    if (ShowElapsed) {
        return {ClockNumber(ElapsedMinutes) + ":" + ClockNumber(ElapsedSeconds), ""};
    }
    // With 3 minutes in total and 1:05 elapsed, 180 - 65 leaves 115 seconds, shown as "01:55".
    const std::int64_t remaining =
        static_cast<std::int64_t>(TotalMinutes) * 60 - ElapsedTotal(ElapsedMinutes, ElapsedSeconds);
    return {ClockNumber(static_cast<std::int32_t>(remaining / 60)) + ":" +
                ClockNumber(static_cast<std::int32_t>(remaining % 60)),
            "-"};
}

TStartStamp StampStart(const std::string& SummaryLabel, std::int32_t Minutes,
                       const TLocalClock& clock) {
    std::int32_t ms = clock.MillisecondsOfDay();
    // Clamped so that StartTime, a fraction of a day, stays at least 0 and below 1.
    if (ms < 0) {
        ms = 0;
    } else if (ms >= MSecsPerDay) {
        ms = MSecsPerDay - 1;
    }
    const TTimeFormat format = clock.LongTimeFormat();

    TStartStamp stamp;
    stamp.StartTime = static_cast<TDateTime>(ms) / MSecsPerDay;
    stamp.StartTimeText = TimeText(stamp.StartTime, format);
    const TDateTime duration = ReadTime("00:" + DecimalText(Minutes) + ":00");
    // Not wrapped at midnight: 23:58 plus 3 minutes gives an EndTime just above 1.
    stamp.EndTime = stamp.StartTime + duration;
    stamp.SummaryText = SummaryLabel + DecimalText(Minutes) + "mn, Début: " + stamp.StartTimeText +
                        " - Fin: " + TimeText(stamp.EndTime, format);
    return stamp;
}

void TCountdown::Start(std::int32_t Minutes, const std::string& summaryLabel) {
    if (Minutes < 1 || Minutes > MaxMinutes) {
        throw EConvertError::BadDuration(Minutes);
    }
    // Stamped first, so that nothing changes should the stamp fail.
    TStartStamp stamp = StampStart(summaryLabel, Minutes, LocalClock());
    // ShowElapsed is left alone, so the chosen display mode carries over to the new countdown.
    ElapsedSeconds = 0;
    ElapsedMinutes = 0;
    TotalMinutes = Minutes;
    StartTime = stamp.StartTime;
    StartTimeText = std::move(stamp.StartTimeText);
    EndTime = stamp.EndTime;
    SummaryText = std::move(stamp.SummaryText);
    SummaryLabel = summaryLabel;
}

TTickResult TCountdown::Tick() {
    TTickResult result;
    if (TotalMinutes < 1 || ElapsedMinutes >= TotalMinutes) {
        // No countdown runs (none started yet, or it has finished): nothing moves.
        result.Percent = TotalMinutes >= 1 ? 100 : 0;
        return result;
    }
    ++ElapsedSeconds;
    if (ElapsedSeconds >= 60) {
        ++ElapsedMinutes;
        ElapsedSeconds = 0;
    }
    // Multiplied before dividing, or integer division would give 0 until the end: 162 of 180
    // seconds is 16200 / 180 = 90.
    result.Percent = static_cast<std::int32_t>(ElapsedTotal(ElapsedMinutes, ElapsedSeconds) * 100 /
                                               (static_cast<std::int64_t>(TotalMinutes) * 60));
    // Can hold for several ticks in a row: with 3 minutes, at both 162 and 163 seconds.
    result.Warning = result.Percent == 90;
    // True for one tick per countdown, since the check at the top returns early afterwards.
    result.Finished = ElapsedMinutes == TotalMinutes;
    return result;
}

void TCountdown::ToggleDisplay() {
    ShowElapsed = !ShowElapsed;
}
