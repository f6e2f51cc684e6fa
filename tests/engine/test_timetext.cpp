/*
 * Checks that a time of day becomes the right text under a given format, that the format is read
 * correctly from locale patterns, and that durations and start stamps come out right. Times are
 * fractions of a day, so 0.5 is noon and 1.0 or more lies past midnight. The groups build on each
 * other: TimeText is tested with hand-made formats, then renders the formats read from real
 * locales and checks the texts of StampStart. The locale tests share the process environment:
 * LOCPATH must be set before a locale is loaded, and a test skips when a locale it requires cannot
 * be loaded.
 */
#include "TestSupport.h"
#include "engine/Countdown.h"
#include "engine/Exceptions.h"
#include "engine/TimeText.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <locale.h>

namespace {

// Divides the milliseconds since midnight by the 86400000 in a day: 12:00:00 is 43200000 ms and
// gives 0.5. The divisor is a double, so the fraction is kept.
TDateTime DayFraction(int h, int m, int s, int ms = 0) {
    return TManualClock::At(h, m, s, ms) / 86400000.0;
}

// The default-constructed format must stay two-digit 24-hour time with colons. It is also the
// expected fallback for unusable patterns and locales, so changing the struct's defaults changes
// what those tests demand.
TTimeFormat French() {
    return TTimeFormat{};
}

// The two bools and the marker texts are positional, so a swapped pair still compiles.
TTimeFormat Make(bool zero, const std::string& sep, bool twelve, const std::string& am,
                 const std::string& pm, bool markerFirst) {
    TTimeFormat f;
    f.LeadingZeroHours = zero;
    f.Separator = sep;
    f.TwelveHour = twelve;
    f.AmText = am;
    f.PmText = pm;
    f.MarkerFirst = markerFirst;
    return f;
}

// US English as a desktop shows it: "3:04:05 PM".
TTimeFormat UsEnglish() {
    // The hour has no leading zero here, while the en_US locale case below expects one because its
    // pattern pads the hour with %I. The two formats are not interchangeable.
    return Make(false, ":", true, "AM", "PM", false);
}
// Marker first, as Korean or Taiwanese desktops write it: "오후 3:04:05".
TTimeFormat Korean() {
    return Make(false, ":", true, "오전", "오후", true);
}
// Another separator and no leading zero, 24 hours: "9.05.07".
TTimeFormat Dotted() {
    // The marker texts stay empty because a 24-hour format shows none.
    return Make(false, ".", false, "", "", false);
}

// Spells out the fields for failure messages, with quotes around the texts so that an empty or
// blank one can be seen.
std::string Describe(const TTimeFormat& f) {
    return std::string("{zero=") + (f.LeadingZeroHours ? "1" : "0") + " sep='" + f.Separator +
           "' twelve=" + (f.TwelveHour ? "1" : "0") + " am='" + f.AmText + "' pm='" + f.PmText +
           "' first=" + (f.MarkerFirst ? "1" : "0") + "}";
}

// ---- formatting from a description

struct TFormatCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // just ASCII letters, digits and underscores, or GoogleTest rejects it.
    const char* Name;
    TTimeFormat Format;
    TDateTime Value;
    const char* Expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as the type. Without it, a failure would print the struct as raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) {
    *os << c.Name;
}

class TimeTextTable : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(TimeTextTable, Formats) {
    EXPECT_EQ(TimeText(GetParam().Value, GetParam().Format), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    TimeText, TimeTextTable,
    ::testing::Values(
        TFormatCase{"French_afternoon", French(), DayFraction(14, 5, 9), "14:05:09"},
        TFormatCase{"French_morning", French(), DayFraction(9, 5, 7), "09:05:07"},
        TFormatCase{"French_midnight", French(), 0.0, "00:00:00"},
        TFormatCase{"French_lastSecond", French(), DayFraction(23, 59, 59, 999), "23:59:59"},
        TFormatCase{"French_millisecondsDropped", French(), DayFraction(14, 5, 9, 999), "14:05:09"},
        TFormatCase{"French_nearestMillisecond", French(), 9999.6 / 86400000.0, "00:00:10"},
        TFormatCase{"French_nextMorning", French(), 1.0 + DayFraction(0, 10, 30), "00:10:30"},
        TFormatCase{"French_wholeDaysDropped", French(), 3.5, "12:00:00"},
        TFormatCase{"Us_afternoon", UsEnglish(), DayFraction(15, 4, 5), "3:04:05 PM"},
        TFormatCase{"Us_midnight", UsEnglish(), DayFraction(0, 4, 5), "12:04:05 AM"},
        TFormatCase{"Us_noon", UsEnglish(), DayFraction(12, 0, 0), "12:00:00 PM"},
        TFormatCase{"Us_beforeNoon", UsEnglish(), DayFraction(11, 59, 59), "11:59:59 AM"},
        TFormatCase{"Us_late", UsEnglish(), DayFraction(23, 0, 1), "11:00:01 PM"},
        TFormatCase{"Us_leadingZero", Make(true, ":", true, "AM", "PM", false),
                    DayFraction(15, 4, 5), "03:04:05 PM"},
        TFormatCase{"Korean_afternoon", Korean(), DayFraction(15, 4, 5), "오후 3:04:05"},
        TFormatCase{"Korean_morning", Korean(), DayFraction(9, 5, 7), "오전 9:05:07"},
        TFormatCase{"Dotted_morning", Dotted(), DayFraction(9, 5, 7), "9.05.07"},
        TFormatCase{"Dotted_evening", Dotted(), DayFraction(21, 5, 7), "21.05.07"},
        TFormatCase{"Dotted_midnight", Dotted(), DayFraction(0, 0, 0), "0.00.00"},
        TFormatCase{"NoMarkerTexts", Make(true, ":", true, "", "", false), DayFraction(15, 4, 5),
                    "03:04:05"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TimeText, ValuesThatAreNoTimeDoNotFail) {
    // NaN and infinity hold no time of day, so they must come out as midnight instead of failing.
    EXPECT_EQ(TimeText(std::numeric_limits<double>::quiet_NaN(), French()), "00:00:00");
    EXPECT_EQ(TimeText(std::numeric_limits<double>::infinity(), French()), "00:00:00");
    // Neighbouring doubles of this size lie far more than a day apart, so no particular time can
    // be expected. The length alone is checked: eight characters, as in hh:mm:ss.
    EXPECT_EQ(TimeText(1e300, French()).size(), 8u);
    // A negative value counts back from midnight: a quarter day before it is 18:00:00, not
    // 06:00:00.
    EXPECT_EQ(TimeText(-0.25, French()), "18:00:00");
}

// ---- reading the locale's patterns into a description

struct TPatternCase {
    const char* Name;
    // A strftime-style pattern; this is the one that decides between 12 and 24 hours.
    const char* TFmt;
    // The pattern that %r stands for. It may be empty or refer to itself, and both must still end
    // in a usable 12-hour format.
    const char* TFmtAmPm;
    const char* Am;
    const char* Pm;
    TTimeFormat Expected;
};

void PrintTo(const TPatternCase& c, std::ostream* os) {
    *os << c.Name;
}

class TimePatterns : public ::testing::TestWithParam<TPatternCase> {};

TEST_P(TimePatterns, AreDescribed) {
    const TPatternCase& c = GetParam();
    // The patterns are passed in as plain strings, so these cases need no installed locale.
    const TTimeFormat f = TimeFormatFromPatterns(c.TFmt, c.TFmtAmPm, c.Am, c.Pm);
    EXPECT_EQ(f, c.Expected) << Describe(f) << " instead of " << Describe(c.Expected);
}

// %l and %k drop the leading zero, and the 0 flag in %0k brings it back. Words such as 時, or two
// different separators, give a colon, while "%H.%M.%S" would keep its dot and %% counts as a
// percent sign. %P turns AM into am. A marker in a 24-hour pattern is ignored, and a 12-hour
// pattern without one leaves both marker texts empty. A pattern with no hour, a lone trailing
// percent or a reference to itself gives the default format.
INSTANTIATE_TEST_SUITE_P(
    TimeText, TimePatterns,
    ::testing::Values(TPatternCase{"French", "%T", "", "", "", French()},
                      TPatternCase{"Spelt", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", French()},
                      TPatternCase{"UsEnglish", "%r", "%I:%M:%S %p", "AM", "PM",
                                   Make(true, ":", true, "AM", "PM", false)},
                      TPatternCase{"NoPaddingFlag", "%-I:%M:%S %p", "", "AM", "PM", UsEnglish()},
                      TPatternCase{"SpacePadded12", "%l:%M:%S %p", "", "AM", "PM", UsEnglish()},
                      TPatternCase{"SpacePadded24", "%k.%M.%S", "", "", "", Dotted()},
                      TPatternCase{"ZeroFlagOnK", "%0k:%M:%S", "", "", "", French()},
                      TPatternCase{"AltDigits", "%OH:%OM:%OS", "", "", "", French()},
                      TPatternCase{"MarkerFirst", "%p %I:%M:%S", "", "AM", "PM",
                                   Make(true, ":", true, "AM", "PM", true)},
                      TPatternCase{"Telugu", "%p%I.%M.%S %Z", "%p%I.%M.%S %Z", "ఉ.", "సా.",
                                   Make(true, ".", true, "ఉ.", "సా.", true)},
                      TPatternCase{"HongKong", "%p %I時%M分%S秒 %Z", "%p %I:%M:%S", "上午", "下午",
                                   Make(true, ":", true, "上午", "下午", true)},
                      TPatternCase{"KoreanWords", "%H시 %M분 %S초", "%p %I시 %M분 %S초", "오전",
                                   "오후", French()},
                      TPatternCase{"TwoSeparators", "%H.%M:%S", "", "", "", French()},
                      TPatternCase{"NoSeconds", "%H.%M", "", "", "",
                                   Make(true, ".", false, "", "", false)},
                      TPatternCase{"LowerMarker", "%I:%M:%S %P", "", "AM", "PM",
                                   Make(true, ":", true, "am", "pm", false)},
                      TPatternCase{"MarkerIn24Hours", "%H:%M:%S %p", "", "AM", "PM", French()},
                      TPatternCase{"TwelveWithoutMarker", "%I:%M:%S", "", "AM", "PM",
                                   Make(true, ":", true, "", "", false)},
                      TPatternCase{"Empty", "", "", "", "", French()},
                      TPatternCase{"NoHours", "%M:%S", "", "", "", French()},
                      TPatternCase{"DanglingPercent", "%H:%M:%", "", "", "", French()},
                      TPatternCase{"PercentLiteral", "%H%%%M%%%S", "", "", "",
                                   Make(true, "%", false, "", "", false)},
                      TPatternCase{"AmPmPatternMissing", "%r", "", "AM", "PM",
                                   Make(true, ":", true, "AM", "PM", false)},
                      TPatternCase{"AmPmPatternRefersToItself", "%r", "%r", "AM", "PM",
                                   Make(true, ":", true, "AM", "PM", false)},
                      TPatternCase{"SelfReference", "%X", "", "", "", French()}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- reading the installed or generated locales

// The locales that the test command generates into a private folder.
class LocaleTimeFormat : public ::testing::Test {
protected:
    // Runs before the first test of each suite built on this fixture, because the C library looks
    // at LOCPATH when it loads a locale. An inherited LOCPATH is replaced, and the new value stays
    // for the rest of the process. If the test variable is absent or empty, LOCPATH is left alone.
    static void SetUpTestSuite() {
        const char* path = std::getenv("ZOVUDAZ_TEST_LOCPATH");
        if (path != nullptr && path[0] != '\0') {
            ::setenv("LOCPATH", path, 1);
        }
    }

    // Everything a test of this fixture loads comes from LOCPATH.
    TLocaleLoadLeakIgnored ignoreLocaleLoads;

    // Tries to load the locale, since that is what the tests need. Both the time and the character
    // set data must load, so a locale with just one of them counts as absent.
    static bool Have(const char* name) {
        locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        if (loc == static_cast<locale_t>(0)) {
            return false;
        }
        // The handle was needed just for the answer; keeping it would leak it.
        freelocale(loc);
        return true;
    }
};

// A macro, because GTEST_SKIP returns from the function it stands in and so must expand in the
// test body itself. It calls Have, so it works in tests whose fixture derives from
// LocaleTimeFormat.
#define REQUIRE_LOCALE(name)                                                                       \
    if (!Have(name))                                                                               \
    GTEST_SKIP() << "the locale " << name                                                          \
                 << " is neither installed nor generated (scripts/test.sh generates it with "      \
                    "localedef into ZOVUDAZ_TEST_LOCPATH)"

struct TLocaleCase {
    const char* Name;
    const char* Locale;
    TTimeFormat Expected;
    const char* Afternoon; // 15:04:05
};

void PrintTo(const TLocaleCase& c, std::ostream* os) {
    *os << c.Name;
}

// Takes WithParamInterface instead of TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class LocaleTable : public LocaleTimeFormat, public ::testing::WithParamInterface<TLocaleCase> {};

TEST_P(LocaleTable, IsRead) {
    const TLocaleCase& c = GetParam();
    // Must come before the read: a locale that cannot be loaded yields the default format, which
    // would pass the French case without testing anything and fail the Telugu one.
    REQUIRE_LOCALE(c.Locale);
    const TTimeFormat f = ReadTimeFormat(c.Locale);
    EXPECT_EQ(f, c.Expected) << Describe(f);
    EXPECT_EQ(TimeText(DayFraction(15, 4, 5), f), c.Afternoon);
}

// The expected markers are UTF-8 for the ISO-8859-7 locale too, so its texts must have been
// converted on reading. The "C" locale is built in and needs no generating.
INSTANTIATE_TEST_SUITE_P(
    TimeText, LocaleTable,
    ::testing::Values(TLocaleCase{"French", "fr_FR.UTF-8", French(), "15:04:05"},
                      TLocaleCase{"German", "de_DE.UTF-8", French(), "15:04:05"},
                      TLocaleCase{"UsEnglish", "en_US.UTF-8",
                                  Make(true, ":", true, "AM", "PM", false), "03:04:05 PM"},
                      TLocaleCase{"HongKong", "zh_HK.UTF-8",
                                  Make(true, ":", true, "上午", "下午", true), "下午 03:04:05"},
                      TLocaleCase{"Telugu", "te_IN.UTF-8", Make(true, ".", true, "ఉ.", "సా.", true),
                                  "సా. 03.04.05"},
                      // A single-byte locale: its markers come in its own character set. It is
                      // the tests' own (locales/el_ZZ): the systems' Greek is 12-hour on some
                      // releases and 24-hour on others.
                      TLocaleCase{"GreekIso", "el_ZZ.ISO-8859-7",
                                  Make(true, ":", true, "πμ", "μμ", false), "03:04:05 μμ"},
                      TLocaleCase{"Posix", "C", French(), "15:04:05"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The table's 15:04:05 cannot show the hour's leading zero in 24-hour text; 09:05:07 can.
TEST_F(LocaleTimeFormat, FrenchGivesTwoDigit24HourTime) {
    REQUIRE_LOCALE("fr_FR.UTF-8");
    const TTimeFormat f = ReadTimeFormat("fr_FR.UTF-8");
    EXPECT_EQ(TimeText(DayFraction(9, 5, 7), f), "09:05:07");
    EXPECT_EQ(TimeText(DayFraction(23, 50, 30), f), "23:50:30");
}

// A null pointer means the variable is absent, an empty string that it is present but empty. The
// two are separate cases.
struct TEnvCase {
    const char* Name;
    const char* LcAll;
    const char* LcTime;
    const char* Lang;
    // Enough to tell which variable won, as en_US gives 12 hours and fr_FR gives 24.
    bool TwelveHour;
};

void PrintTo(const TEnvCase& c, std::ostream* os) {
    *os << c.Name;
}

class LocaleFromEnvironment : public LocaleTimeFormat,
                              public ::testing::WithParamInterface<TEnvCase> {};

// The user's LC_TIME: LC_ALL first, then LC_TIME, then LANG.
TEST_P(LocaleFromEnvironment, FollowsThePosixOrder) {
    // Both locales are needed in each case: a missing en_US would fall back to 24 hours and look
    // like a wrong order of variables.
    REQUIRE_LOCALE("fr_FR.UTF-8");
    REQUIRE_LOCALE("en_US.UTF-8");
    const TEnvCase& c = GetParam();
    // Null must be tested first, since building a std::string from a null pointer is undefined.
    auto value = [](const char* v) {
        return v == nullptr ? std::nullopt : std::optional<std::string>(v);
    };
    // These are named objects so that the settings last until the end of the test and cover both
    // reads below.
    TScopedEnv all("LC_ALL", value(c.LcAll));
    TScopedEnv time("LC_TIME", value(c.LcTime));
    TScopedEnv lang("LANG", value(c.Lang));
    EXPECT_EQ(ReadTimeFormat().TwelveHour, c.TwelveHour);
    // The system clock must arrive at the same choice as the direct read.
    EXPECT_EQ(SystemClock().LongTimeFormat().TwelveHour, c.TwelveHour);
}

// In LcTimeOverLang, LC_ALL is absent, so LC_TIME's en_US beats LANG's fr_FR and the result is
// 12-hour. An empty LC_ALL is passed over in the same way. With nothing set, 24-hour time results.
INSTANTIATE_TEST_SUITE_P(
    TimeText, LocaleFromEnvironment,
    ::testing::Values(TEnvCase{"LcAllWins", "en_US.UTF-8", "fr_FR.UTF-8", "fr_FR.UTF-8", true},
                      TEnvCase{"LcTimeOverLang", nullptr, "en_US.UTF-8", "fr_FR.UTF-8", true},
                      TEnvCase{"LangAlone", nullptr, nullptr, "en_US.UTF-8", true},
                      TEnvCase{"FrenchLang", nullptr, nullptr, "fr_FR.UTF-8", false},
                      TEnvCase{"EmptyLcAllIgnored", "", "en_US.UTF-8", nullptr, true},
                      TEnvCase{"Nothing", nullptr, nullptr, nullptr, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LocaleTimeFormat, ALocaleThatCannotBeHadGivesTwoDigit24HourTime) {
    EXPECT_EQ(ReadTimeFormat("xx_NOWHERE.UTF-8"), French());
    // LC_ALL outranks the other two variables, so they need not be cleared here.
    TScopedEnv all("LC_ALL", std::string("xx_NOWHERE.UTF-8"));
    EXPECT_EQ(ReadTimeFormat(), French());
}

// ---- reading a duration as a time

struct TReadCase {
    const char* Text;
    int Seconds; // -1: refused
};

// The quotes make leading and trailing blanks visible, which matter in these cases.
void PrintTo(const TReadCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class ReadTimeTable : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ReadTimeTable, ReadsOrRefuses) {
    const TReadCase& c = GetParam();
    if (c.Seconds >= 0) {
        // The result is a fraction of a day: "00:59:00" is 3540 / 86400.0. The tolerance leaves
        // room for a few rounding steps near 1.0 and is far below a millisecond, about 1.2e-8 of a
        // day.
        EXPECT_NEAR(ReadTime(c.Text), c.Seconds / 86400.0, 1e-15);
        return;
    }
    try {
        ReadTime(c.Text);
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "'" << c.Text << "' was read";
    } catch (const EConvertError& e) {
        // The message must quote the refused text unchanged, blanks included.
        EXPECT_EQ(e.Message(), "'" + std::string(c.Text) + "' n'est pas une heure correcte");
    }
}

// Leading zeros are accepted: "007:07:07" is 7 * 3600 + 7 * 60 + 7 = 25627. A field out of range
// is refused, not carried over, so "00:60:00" is not one hour. Signs, blanks, empty fields and
// anything but three fields are refused too, as is a number too long for an int.
INSTANTIATE_TEST_SUITE_P(ReadTime, ReadTimeTable,
                         ::testing::Values(TReadCase{"00:1:00", 60}, TReadCase{"00:59:00", 3540},
                                           TReadCase{"00:11:00", 660}, TReadCase{"23:59:59", 86399},
                                           TReadCase{"0:0:0", 0}, TReadCase{"007:07:07", 25627},
                                           TReadCase{"00:60:00", -1}, TReadCase{"00:-1:00", -1},
                                           TReadCase{"00:-2147483648:00", -1},
                                           TReadCase{"24:00:00", -1}, TReadCase{"00:00:60", -1},
                                           TReadCase{"00:99999999999999999999:00", -1},
                                           TReadCase{"00:01", -1}, TReadCase{"00:01:00 ", -1},
                                           TReadCase{" 00:01:00", -1}, TReadCase{"00::00", -1},
                                           TReadCase{"00:01:00:00", -1}, TReadCase{"", -1},
                                           TReadCase{"a:b:c", -1}, TReadCase{"00:+5:00", -1}));

// ---- the start stamp and the summary line

struct TStampCase {
    const char* Name;
    // Carries its own colon and blank, because the minutes follow it directly: "Riz: " and 59 give
    // "Riz: 59mn".
    const char* Label;
    int Minutes;
    // Milliseconds since midnight, as the manual clock holds them.
    std::int32_t Clock;
    TTimeFormat Format;
    const char* Summary;
    bool CrossesMidnight;
};

void PrintTo(const TStampCase& c, std::ostream* os) {
    *os << c.Name;
}

class StampTable : public ::testing::TestWithParam<TStampCase> {};

TEST_P(StampTable, BuildsTheSummaryLine) {
    const TStampCase& c = GetParam();
    TManualClock clock;
    clock.Milliseconds = c.Clock;
    clock.Format = c.Format;
    const TStartStamp s = StampStart(c.Label, c.Minutes, clock);
    // Start and end must come from a single reading; with two, the clock could tick in between and
    // the times would no longer be the given minutes apart.
    EXPECT_EQ(clock.Reads, 1);
    EXPECT_EQ(s.SummaryText, c.Summary);
    // The stamp keeps the milliseconds; they are dropped in the texts alone.
    EXPECT_DOUBLE_EQ(s.StartTime, c.Clock / 86400000.0);
    EXPECT_NEAR(s.EndTime, s.StartTime + c.Minutes / 1440.0, 1e-12);
    // The end time is not wrapped at midnight. From 23:50:30, 20 minutes lead to 87030 / 86400,
    // about 1.0073, which still shows as 00:10:30.
    EXPECT_EQ(s.EndTime >= 1.0, c.CrossesMidnight);
    EXPECT_EQ(s.StartTimeText, TimeText(s.StartTime, c.Format));
}

// For LastMillisecond, 23:59:59.999 plus 59 minutes is 24:58:59.999, shown as 00:58:59. Across
// noon the marker is chosen for each text separately, so the start says AM and the end PM.
INSTANTIATE_TEST_SUITE_P(
    StampStart, StampTable,
    ::testing::Values(
        TStampCase{"HardBoiled", "Oeuf Dur: ", 11, TManualClock::At(14, 5, 9), French(),
                   "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09", false},
        TStampCase{"Tea", "Thé: ", 3, TManualClock::At(14, 5, 9), French(),
                   "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09", false},
        TStampCase{"Longest", "Divers: ", 59, TManualClock::At(14, 5, 9), French(),
                   "Divers: 59mn, Début: 14:05:09 - Fin: 15:04:09", false},
        TStampCase{"Shortest", "Divers: ", 1, TManualClock::At(14, 5, 9), French(),
                   "Divers: 1mn, Début: 14:05:09 - Fin: 14:06:09", false},
        TStampCase{"Midnight", "Divers: ", 20, TManualClock::At(23, 50, 30), French(),
                   "Divers: 20mn, Début: 23:50:30 - Fin: 00:10:30", true},
        TStampCase{"MillisecondsDropped", "Oeuf Dur: ", 11, TManualClock::At(14, 5, 9, 999),
                   French(), "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09", false},
        TStampCase{"LastMillisecond", "Riz: ", 59, TManualClock::At(23, 59, 59, 999), French(),
                   "Riz: 59mn, Début: 23:59:59 - Fin: 00:58:59", true},
        TStampCase{"UsEnglish", "Thé: ", 3, TManualClock::At(15, 4, 5), UsEnglish(),
                   "Thé: 3mn, Début: 3:04:05 PM - Fin: 3:07:05 PM", false},
        TStampCase{"UsEnglishAcrossNoon", "Riz: ", 10, TManualClock::At(11, 55, 0), UsEnglish(),
                   "Riz: 10mn, Début: 11:55:00 AM - Fin: 12:05:00 PM", false}),
    [](const auto& info) { return std::string(info.param.Name); });

class StampRefusal : public ::testing::TestWithParam<int> {};

// Start refuses these first; the stamp alone still cannot form the end time.
TEST_P(StampRefusal, CannotFormTheEndTime) {
    TManualClock clock;
    try {
        StampStart("Divers: ", GetParam(), clock);
        FAIL() << GetParam() << " minutes were stamped";
    } catch (const EConvertError& e) {
        // The minutes appear as the middle field of an hour-minute-second text, so 60 fails just
        // as "00:60:00" does in ReadTime, with the same wording.
        EXPECT_EQ(e.Message(),
                  "'00:" + std::to_string(GetParam()) + ":00' n'est pas une heure correcte");
    }
}

// 60 is the first value too large and -1 the first too small. The int limits must be written out
// in full in the message, without overflow.
INSTANTIATE_TEST_SUITE_P(StampStart, StampRefusal,
                         ::testing::Values(60, -1, 100, INT_MIN, INT_MAX));

// Over a whole day, the start text is the clock's whole second and the end text shows the same
// seconds: no floating-point error may round a time into the next second.
TEST(StampStart, SecondsSurviveTheArithmeticAllDayLong) {
    TManualClock clock;
    // A step of 997 ms shifts the part within the second each time, so the roughly 86,660 rounds
    // meet many different fractions. The last addition gives 86400020, well within the int32
    // range.
    for (std::int32_t ms = 0, i = 0; ms < 86400000; ms += 997, ++i) {
        clock.Milliseconds = ms;
        // Cycles through 1 to 59, the durations that can be stamped.
        const int minutes = i % 59 + 1;
        const TStartStamp s = StampStart("Divers: ", minutes, clock);
        const int sec = ms / 1000;
        char expected[16];
        // The expected text comes from integer arithmetic alone, so it cannot share a rounding
        // error with the code under test.
        std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60,
                      sec % 60);
        // ASSERT stops at the first mismatch; EXPECT could report tens of thousands of them.
        ASSERT_EQ(s.StartTimeText, expected) << "at " << ms << " ms";
        // Wraps past midnight: 86399 + 59 * 60 = 89939, which leaves 3539 and reads 00:58:59.
        const int end = (sec + minutes * 60) % 86400;
        std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", end / 3600, end / 60 % 60,
                      end % 60);
        ASSERT_EQ(TimeText(s.EndTime, clock.Format), expected) << "at " << ms << " ms";
    }
}

// ---- the real clock

TEST(SystemClock, GivesTheLocalTimeOfDay) {
    timespec now{};
    // The reference is taken before the tested clock is read, so that reading is normally the
    // later of the two.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Whole seconds only, so the tested value may be up to 999 ms ahead even at the same instant.
    const long long expected = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000;
    const std::int32_t ms = SystemClock().MillisecondsOfDay();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 86400000);
    // Within two seconds, or across midnight.
    const long long diff = std::llabs(ms - expected);
    // If midnight falls between the readings, 86399000 against 5 differs by 86398995, which the
    // second condition accepts.
    EXPECT_TRUE(diff < 2000 || diff > 86400000 - 2000) << ms << " against " << expected;
}

} // namespace
