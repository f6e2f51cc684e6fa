/*
 * Turns 32-bit integers into decimal text and parses typed text strictly: the whole string must be
 * consumed or EConvertError is thrown. The parser skips leading spaces, picks hexadecimal or
 * decimal from the prefix, then accumulates in 64 bits so that overflow is caught before
 * narrowing.
 */
#include "engine/Numbers.h"

#include "engine/Exceptions.h"

std::string DecimalText(std::int32_t value) {
    return std::to_string(value);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::int32_t ParseWholeNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // Quotes the text as it was given, leading spaces included.
    const auto fail = [&text]() { return EConvertError::NotWholeNumber(text); };

    // Hexadecimal: "$", "x", "X", "0x" or "0X", then hex digits; all 32 bits, two's complement.
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (hex) {
        // A prefix with no digit after it, such as "$", is refused.
        if (i >= text.size()) {
            throw fail();
        }
        std::uint64_t v = 0;
        for (; i < text.size(); ++i) {
            const int d = HexValue(text[i]);
            if (d < 0) {
                throw fail();
            }
            v = v * 16 + static_cast<std::uint64_t>(d);
            // Tested after each digit, so v cannot wrap however long the text; leading zeros are
            // harmless.
            if (v > 0xFFFFFFFFu) {
                throw fail();
            }
        }
        // The bit pattern is kept, so "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    // Decimal: an optional sign, then digits, between -2147483648 and 2147483647.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches empty text, spaces alone and a lone sign.
    if (i >= text.size()) {
        throw fail();
    }
    std::uint64_t v = 0;
    // The negative side reaches one further, which lets "-2147483648" through.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            throw fail();
        }
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (v > limit) {
            throw fail();
        }
    }
    if (negative) {
        // Negated in 64 bits, because 2147483648 itself does not fit in 32 signed bits.
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
    }
    return static_cast<std::int32_t>(v);
}
