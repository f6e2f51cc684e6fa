/*
 * Works out how a locale writes the time of day, formats a fraction of a day that way, and reads
 * strict "h:m:s" text back into a fraction. A format is made in stages: the locale's patterns are
 * fetched, split into tokens, and searched for the first hour, the first marker and the separator;
 * whatever cannot be used leaves the default in place. Formatting needs only the resulting
 * structure, not the locale. Reading ignores the format and accepts only colons, so text shown
 * with a marker or another separator does not read back.
 */
#include "engine/TimeText.h"

#include "engine/Exceptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <vector>

namespace {

// ---- reading the locale's time patterns

enum class TFieldKind { Hour24, Hour12, Minute, Second, Marker, MarkerLower };

// One piece of a pattern, either a field or literal text. Kind means nothing unless IsField is
// set.
struct TToken {
    bool IsField = false;
    TFieldKind Kind = TFieldKind::Minute;
    bool ZeroPadded = true; // hour fields only
    std::string Literal;    // literal text, when not a field
};

// Stands in for %r when the locale gives no 12-hour pattern, or when that pattern itself contains
// %r. It holds no %r, so the recursion in Tokenize ends here.
constexpr const char* DefaultAmPmPattern = "%I:%M:%S %p";

void AddLiteral(std::vector<TToken>& tokens, const std::string& text) {
    if (text.empty()) {
        return;
    }
    // Tokenize feeds literals one character at a time; merging them makes ", " a single token
    // instead of two.
    if (!tokens.empty() && !tokens.back().IsField) {
        tokens.back().Literal += text;
        return;
    }
    TToken t;
    t.Literal = text;
    tokens.push_back(std::move(t));
}

void AddField(std::vector<TToken>& tokens, TFieldKind kind, bool zeroPadded = true) {
    TToken t;
    t.IsField = true;
    t.Kind = kind;
    t.ZeroPadded = zeroPadded;
    tokens.push_back(std::move(t));
}

// Splits a strftime-like pattern into literal text and the fields a time of day is made of.
// Conversions that do not belong to a time of day (%Z, %z, ...) are left out.
void Tokenize(const std::string& pattern, const std::string& amPmPattern, int depth,
              std::vector<TToken>& tokens) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%') {
            AddLiteral(tokens, std::string(1, c));
            ++i;
            continue;
        }
        ++i;
        // GNU flags, a field width, and the E / O modifiers.
        char flag = 0;
        // Of several flags the last one counts: "%-0H" is zero-padded.
        while (i < pattern.size() && std::strchr("_-0^#", pattern[i]) != nullptr) {
            flag = pattern[i];
            ++i;
        }
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
            ++i;
        }
        if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) {
            ++i;
        }
        // The pattern ended inside a conversion, as in "10%"; the unfinished part is dropped.
        if (i >= pattern.size()) {
            break;
        }
        const char conv = pattern[i];
        ++i;
        // Both '-' and '_' give an unpadded hour, so the space that '_' asks for in strftime is
        // not produced. "%-H" gives 9, "%0l" gives 09, and "%k" without a flag gives 9.
        auto hourPadding = [flag](bool zeroByDefault) {
            if (flag == '-' || flag == '_') {
                return false;
            }
            if (flag == '0') {
                return true;
            }
            return zeroByDefault;
        };
        switch (conv) {
        case 'H':
            AddField(tokens, TFieldKind::Hour24, hourPadding(true));
            break;
        case 'k':
            AddField(tokens, TFieldKind::Hour24, hourPadding(false));
            break;
        case 'I':
            AddField(tokens, TFieldKind::Hour12, hourPadding(true));
            break;
        case 'l':
            AddField(tokens, TFieldKind::Hour12, hourPadding(false));
            break;
        case 'M':
            AddField(tokens, TFieldKind::Minute);
            break;
        case 'S':
            AddField(tokens, TFieldKind::Second);
            break;
        case 'p':
            AddField(tokens, TFieldKind::Marker);
            break;
        case 'P':
            AddField(tokens, TFieldKind::MarkerLower);
            break;
        case 'T':
            AddField(tokens, TFieldKind::Hour24);
            AddLiteral(tokens, ":");
            AddField(tokens, TFieldKind::Minute);
            AddLiteral(tokens, ":");
            AddField(tokens, TFieldKind::Second);
            break;
        case 'R':
            AddField(tokens, TFieldKind::Hour24);
            AddLiteral(tokens, ":");
            AddField(tokens, TFieldKind::Minute);
            break;
        case 'r':
            // The locale's 12-hour pattern; it must not refer to itself again.
            Tokenize(depth == 0 && !amPmPattern.empty() ? amPmPattern : DefaultAmPmPattern, "",
                     depth + 1, tokens);
            break;
        case '%':
            AddLiteral(tokens, "%");
            break;
        case 'n':
            AddLiteral(tokens, "\n");
            break;
        case 't':
            AddLiteral(tokens, "\t");
            break;
        default:
            // %X would be the pattern itself; %Z, %z and the date fields have no place here.
            break;
        }
    }
}

// A separator is kept only when it is punctuation: the Korean or Chinese patterns put unit
// words between the numbers ("15시 04분 05초"), which a single separator cannot say.
bool IsPlainSeparator(const std::string& s) {
    // Spaces and marks such as "." pass; " h " fails because of its letter, and an empty text
    // fails too, so that the digits never run together.
    if (s.empty()) {
        return false;
    }
    for (unsigned char c : s) {
        if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
            (c >= 'a' && c <= 'z') || c < 0x20) {
            return false;
        }
    }
    return true;
}

std::string AsciiLower(std::string s) {
    for (char& c : s) {
        // Bytes from 0x80 up are left alone, which keeps UTF-8 sequences whole whatever the
        // process locale.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

bool IsUtf8Codeset(const char* codeset) {
    // An unknown codeset counts as UTF-8, so ToUtf8 never hands a null name to iconv_open.
    if (codeset == nullptr) {
        return true;
    }
    std::string c = AsciiLower(codeset);
    return c == "utf-8" || c == "utf8";
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// The locale's marker text in UTF-8, whatever the locale's own character set.
std::optional<std::string> ToUtf8(const std::string& text, const char* codeset) {
    if (IsAscii(text) || IsUtf8Codeset(codeset)) {
        return text;
    }
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in = text;
    // A UTF-8 character takes at most four bytes; 6 bytes of input get 28 bytes of room.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A partly converted marker is given up altogether; the caller then replaces both markers.
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // outLeft is the room not used, so the difference is the number of bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

std::string EnvironmentTimeLocale() {
    // The usual POSIX precedence: the first variable that is set and not empty decides.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "C";
}

// ---- formatting

std::string TwoDigits(int v) {
    // Holds for 0 to 99 only: 7 gives "07", while 100 would give a first character that is no
    // digit.
    std::string s;
    s += static_cast<char>('0' + v / 10);
    s += static_cast<char>('0' + v % 10);
    return s;
}

} // namespace

TTimeFormat TimeFormatFromPatterns(const std::string& tFmt, const std::string& tFmtAmPm,
                                   const std::string& am, const std::string& pm) {
    std::vector<TToken> tokens;
    Tokenize(tFmt, tFmtAmPm, 0, tokens);

    TTimeFormat format; // two-digit 24-hour "HH:MM:SS" unless the pattern says otherwise
    std::optional<std::size_t> hour;
    std::optional<std::size_t> marker;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].IsField) {
            continue;
        }
        const TFieldKind k = tokens[i].Kind;
        if ((k == TFieldKind::Hour24 || k == TFieldKind::Hour12) && !hour) {
            hour = i;
        }
        if ((k == TFieldKind::Marker || k == TFieldKind::MarkerLower) && !marker) {
            marker = i;
        }
    }
    // Without an hour the pattern says nothing usable, and the defaults stand.
    if (!hour) {
        return format;
    }
    const TToken& h = tokens[*hour];
    format.LeadingZeroHours = h.ZeroPadded;
    format.TwelveHour = h.Kind == TFieldKind::Hour12;
    // A marker in a 24-hour pattern is ignored. A 12-hour pattern without one keeps empty texts,
    // and TimeText then adds nothing.
    if (format.TwelveHour && marker) {
        const bool lower = tokens[*marker].Kind == TFieldKind::MarkerLower;
        format.AmText = lower ? AsciiLower(am) : am;
        format.PmText = lower ? AsciiLower(pm) : pm;
        // Token positions decide: in "%p %I:%M:%S" the marker is token 0 and the hour token 2, so
        // the marker comes first.
        format.MarkerFirst = *marker < *hour;
    }

    // The separator: the literal text between hours and minutes, which must be the one between
    // minutes and seconds too when the pattern has seconds.
    std::string first;
    std::string second;
    bool minuteSeen = false;
    bool secondSeen = false;
    // Literals before the minute go to first, those after it to second. Any field other than the
    // expected minute ends the walk, so a marker right after the hour leaves the default
    // separator.
    for (std::size_t i = *hour + 1; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (!t.IsField) {
            (minuteSeen ? second : first) += t.Literal;
            continue;
        }
        if (!minuteSeen && t.Kind == TFieldKind::Minute) {
            minuteSeen = true;
            continue;
        }
        if (minuteSeen && t.Kind == TFieldKind::Second) {
            secondSeen = true;
        }
        break;
    }
    // "%H.%M.%S" gives ".", and so does "%H.%M", where second is not compared. "%H:%M.%S" has two
    // different separators and keeps the default ":".
    if (minuteSeen && IsPlainSeparator(first) && (!secondSeen || second == first)) {
        format.Separator = first;
    }
    return format;
}

TTimeFormat ReadTimeFormat(const std::string& localeName) {
    const std::string name = localeName.empty() ? EnvironmentTimeLocale() : localeName;
    // One name serves both categories, so CODESET describes the character set in which the AM and
    // PM texts are written.
    locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return TTimeFormat{};
    }
    // Copied into strings because the returned pointers belong to the locale, which is freed
    // below; codeset too must be used before that.
    const std::string tFmt = nl_langinfo_l(T_FMT, loc);
    const std::string tFmtAmPm = nl_langinfo_l(T_FMT_AMPM, loc);
    const char* codeset = nl_langinfo_l(CODESET, loc);
    auto am = ToUtf8(nl_langinfo_l(AM_STR, loc), codeset);
    auto pm = ToUtf8(nl_langinfo_l(PM_STR, loc), codeset);
    freelocale(loc);
    // Both are replaced even if only one failed, so the two markers never come from different
    // sources.
    if (!am || !pm) {
        am = "AM";
        pm = "PM";
    }
    return TimeFormatFromPatterns(tFmt, tFmtAmPm, *am, *pm);
}

std::string TimeText(TDateTime value, const TTimeFormat& format) {
    // To the nearest millisecond, whole days dropped.
    long long ms = 0;
    // NaN and the infinities keep ms at 0 and show as midnight.
    if (std::isfinite(value)) {
        const double scaled = std::fmod(value, 1.0) * MSecsPerDay;
        // The second remainder matters when a value just under a whole day rounds up to 86400000,
        // which would otherwise show as hour 24.
        ms = std::llround(scaled) % MSecsPerDay;
        // fmod keeps the sign: -0.25 gives -21600000, and adding a day makes 64800000, which is
        // 18:00:00.
        if (ms < 0) {
            ms += MSecsPerDay;
        }
    }
    // Dropping the milliseconds only after rounding keeps a value a hair under 660000 ms at 11
    // minutes instead of 10:59.
    const int totalSeconds = static_cast<int>(ms / 1000);
    int hours = totalSeconds / 3600;
    const int minutes = totalSeconds / 60 % 60;
    const int seconds = totalSeconds % 60;
    // Taken before the hour is reduced, since 15 becomes 3 below and the marker could no longer be
    // told.
    const bool afternoon = hours >= 12;
    if (format.TwelveHour) {
        // Midnight and noon both become 0 and then 12; 13 becomes 1.
        hours %= 12;
        if (hours == 0) {
            hours = 12;
        }
    }
    std::string text =
        format.LeadingZeroHours || hours >= 10 ? TwoDigits(hours) : std::string(1, '0' + hours);
    text += format.Separator;
    text += TwoDigits(minutes);
    text += format.Separator;
    text += TwoDigits(seconds);
    if (format.TwelveHour) {
        const std::string& marker = afternoon ? format.PmText : format.AmText;
        if (!marker.empty()) {
            text = format.MarkerFirst ? marker + " " + text : text + " " + marker;
        }
    }
    return text;
}

TDateTime ReadTime(const std::string& text) {
    int parts[3] = {0, 0, 0};
    const int limits[3] = {23, 59, 59};
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            if (i >= text.size() || text[i] != ':') {
                throw EConvertError::NotTime(text);
            }
            ++i;
        }
        const std::size_t begin = i;
        long long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Once past its limit v stops growing, so a digit run of any length cannot overflow:
            // for hours "9999" stops at 99 and is refused. Leading zeros do no harm, "0007" is 7.
            if (v <= limits[p]) {
                v = v * 10 + (text[i] - '0');
            }
            ++i;
        }
        // A part without digits, as in "1::2", is refused; so are signs and spaces, which are not
        // digits.
        if (i == begin || v > limits[p]) {
            throw EConvertError::NotTime(text);
        }
        parts[p] = static_cast<int>(v);
    }
    if (i != text.size()) {
        throw EConvertError::NotTime(text);
    }
    // Summed in milliseconds and divided once: "12:00:00" is 43200000 / 86400000 = 0.5.
    return (parts[0] * 3600000.0 + parts[1] * 60000.0 + parts[2] * 1000.0) / MSecsPerDay;
}
