// Any text: ParseWholeNumber gives exactly what an independent reading of its rules gives, or
// fails with EConvertError naming the whole text; nothing else may escape. Every value comes
// back from its decimal and hexadecimal texts.

#include "engine/Exceptions.h"
#include "engine/Numbers.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: '%s'\n", what, text.c_str());
    std::abort();
}

// The empty text passes, so callers check for it first. Taking each char as unsigned keeps bytes
// from 0x80 up positive when they reach pred.
bool AllOf(std::string_view s, int (*pred)(int)) {
    for (unsigned char c : s) {
        if (pred(c) == 0) {
            return false;
        }
    }
    return true;
}

int IsDecimal(int c) {
    return c >= '0' && c <= '9';
}
int IsHex(int c) {
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The last digit stays, so "000" becomes "0" and the length checks in Reference count only digits
// that matter.
std::string_view WithoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

// The rules read anew, with the standard library's conversion.
std::optional<std::int32_t> Reference(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    s.remove_prefix(first);
    // A text that starts with one of these is settled inside the loop and is never tried as
    // decimal. A sign before a prefix is refused: "-$5" matches none here and then fails the
    // decimal check on '$'.
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (s.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string_view digits = s.substr(prefix.size());
        if (digits.empty() || !AllOf(digits, IsHex)) {
            return std::nullopt;
        }
        digits = WithoutLeadingZeros(digits);
        // Eight hexadecimal digits fill 32 bits, so the conversion below cannot overflow and its
        // result needs no check.
        if (digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        // The bits are kept as they are: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(v);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !AllOf(s, IsDecimal)) {
        return std::nullopt;
    }
    s = WithoutLeadingZeros(s);
    // Ten digits hold every 32-bit value, and the largest such text, 9999999999, still fits the
    // 64-bit v.
    if (s.size() > 10) {
        return std::nullopt;
    }
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, 10);
    // Negated in 64 bits, because the 2147483648 of "-2147483648" does not fit in 32.
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

// Turns the expected failure into an empty result that can be compared with Reference. Any other
// exception passes through and ends the run.
std::optional<std::int32_t> Parse(const std::string& text) {
    try {
        return ParseWholeNumber(text);
    } catch (const EConvertError& e) {
        if (e.Message() != "'" + text + "' n'est pas une valeur entière correcte") {
            Fail("wrong failure message", e.Message());
        }
        return std::nullopt;
    }
}

void ExpectValue(const std::string& text, std::int32_t v) {
    const auto got = Parse(text);
    if (!got || *got != v) {
        Fail("does not read back", text);
    }
}

// Negative values go through hexadecimal as their 32-bit pattern: -1 is tried as "$FFFFFFFF" and "
// 0xffffffff".
void RoundTrip(std::int32_t v) {
    ExpectValue(DecimalText(v), v);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(v));
    ExpectValue(hex, v);
    std::snprintf(hex, sizeof hex, "  0x%08x", static_cast<std::uint32_t>(v));
    ExpectValue(hex, v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto got = Parse(text);
    if (got != Reference(text)) {
        Fail("differs from the rules", text);
    }
    if (got) {
        RoundTrip(*got);
    }
    // The first four bytes also serve directly as a value, whether or not the text parsed, so the
    // whole range is reached.
    if (size >= 4) {
        std::int32_t v = 0;
        std::memcpy(&v, data, sizeof v);
        RoundTrip(v);
    }
    return 0;
}
