// Any time patterns and marker texts (the four parts of the input, split at NUL bytes), and any
// value: the description is whole and the time text is formed without failing.

#include "engine/TimeText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TDateTime value = 0.5;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    std::string parts[4];
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part < 3) {
            ++part;
        } else {
            parts[part] += static_cast<char>(data[i]);
        }
    }
    const TTimeFormat f = TimeFormatFromPatterns(parts[0], parts[1], parts[2], parts[3]);
    if (f.Separator.empty()) {
        Fail("no separator");
    }
    if (!f.TwelveHour && (!f.AmText.empty() || !f.PmText.empty() || f.MarkerFirst)) {
        Fail("markers on a 24-hour clock");
    }
    // At least one digit of hours, two of minutes, two of seconds, the separator twice.
    if (TimeText(value, f).size() < 2 * f.Separator.size() + 5) {
        Fail("time text too short");
    }
    const TTimeFormat french;
    const std::string plain = TimeText(value, french);
    if (plain.size() != 8 || plain[2] != ':' || plain[5] != ':') {
        Fail("two-digit 24-hour text is not HH:MM:SS");
    }
    return 0;
}
