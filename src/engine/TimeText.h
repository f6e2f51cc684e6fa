#pragma once
// Times of day and their text in the user's long time format.

#include <cstdint>
#include <string>

// A time of day is a number of days whose fraction is the time (0.5 is noon).
using TDateTime = double;

// Milliseconds in a day; one minute is 1/1440 of a day.
inline constexpr std::int32_t MSecsPerDay = 86400000;

// The user's long time format, as read from the locale's LC_TIME.
struct TTimeFormat {
    bool LeadingZeroHours = true; // "09" rather than "9"
    std::string Separator = ":";
    bool TwelveHour = false;
    std::string AmText;       // morning marker, 12-hour clocks only
    std::string PmText;       // afternoon marker
    bool MarkerFirst = false; // "PM 3:04:05" rather than "3:04:05 PM"

    bool operator==(const TTimeFormat&) const = default;
};

// Reads the long time format of the named locale ("" = the user's LC_TIME from the
// environment). Falls back to two-digit 24-hour "HH:MM:SS" when the locale cannot be had.
TTimeFormat ReadTimeFormat(const std::string& localeName = "");

// Interprets the strftime-like patterns of nl_langinfo(T_FMT) / T_FMT_AMPM. Exposed for tests.
TTimeFormat TimeFormatFromPatterns(const std::string& tFmt, const std::string& tFmtAmPm,
                                   const std::string& am, const std::string& pm);

// The time-of-day part of `value` in the given format, to the nearest millisecond, shown in
// whole seconds (the milliseconds are dropped).
std::string TimeText(TDateTime value, const TTimeFormat& format);

// Reads "h:m:s" (each a decimal number; hours 0..23, minutes and seconds 0..59, nothing else
// in the text) as a fraction of a day. Fails with EConvertError "'<text>' n'est pas une heure
// correcte".
TDateTime ReadTime(const std::string& text);
