#pragma once
// The one countdown of the program: its counters, the tick, the clock texts and the summary.

#include "engine/Clock.h"
#include "engine/TimeText.h"

#include <cstdint>
#include <string>

struct TTickResult {
    std::int32_t Percent = 0; // 0..100, truncated
    bool Warning = false;     // Percent is exactly 90
    bool Finished = false;    // this tick made ElapsedMinutes reach TotalMinutes
};

struct TClockView {
    std::string ClockText; // "mm:ss"
    std::string SignText;  // "-" in remaining mode, "" in elapsed mode
};

// The clock's two texts for the given counters and display mode.
TClockView ClockView(std::int32_t TotalMinutes, std::int32_t ElapsedMinutes,
                     std::int32_t ElapsedSeconds, bool ShowElapsed);

// What a start is stamped with.
struct TStartStamp {
    TDateTime StartTime = 0.0;
    std::string StartTimeText;
    TDateTime EndTime = 0.0;
    std::string SummaryText;
};

// Reads the clock once, to the millisecond, and builds the summary line, such as
// "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09". Fails with EConvertError
// "'00:N:00' n'est pas une heure correcte" when the minutes cannot form a time (N < 0 or N > 59).
TStartStamp StampStart(const std::string& SummaryLabel, std::int32_t Minutes,
                       const TLocalClock& clock);

class TCountdown {
public:
    // Starts a countdown of 1..59 minutes, stamped with the local clock in use (LocalClock()). A
    // count outside 1..59 is refused before any field changes, with EConvertError "Durée incorrecte
    // : N minutes (de 1 à 59)".
    void Start(std::int32_t Minutes, const std::string& summaryLabel);
    // One second more. A tick while no countdown runs (none started yet, or finished) moves
    // nothing and reports Percent 0 or 100, with neither warning nor finish.
    TTickResult Tick();
    void ToggleDisplay();

    // The clock view of the counters as they stand.
    TClockView View() const {
        return ClockView(TotalMinutes, ElapsedMinutes, ElapsedSeconds, ShowElapsed);
    }

    std::int32_t ElapsedSeconds = 0;
    std::int32_t ElapsedMinutes = 0;
    std::int32_t TotalMinutes = 0;
    std::string StartTimeText;
    std::string SummaryText;
    // The label the summary begins with ("Thé: ").
    std::string SummaryLabel;
    TDateTime StartTime = 0.0;
    TDateTime EndTime = 0.0;
    bool ShowElapsed = false;
};
