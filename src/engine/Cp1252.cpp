/*
 * Converts between single bytes and UTF-8 by way of code points. Bytes below 0x80 and from 0xA0 up
 * equal their code points, so only the 32 in between need the table, indexed one way and searched
 * the other. Neither direction fails: decoding covers every byte, and encoding puts '?' for what
 * it cannot express.
 */
#include "engine/Cp1252.h"

#include <cstddef>

namespace {

// 0x80..0x9F; the five bytes the code page leaves undefined stand for the control characters of
// the same number, so that every byte has a character and comes back unchanged.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are the longest form needed, as no table entry or byte value reaches 0x10000. For
// example 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte for a character, or '?' when the code page has none.
char Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    // A control character in 0x80..0x9F matches only where the table holds it under its own
    // number: 0x81 gives byte 0x81, but 0x80 gives '?'.
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

} // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Unsigned, since a plain char may be negative from 0x80 up and would miss the range test and
    // the table index.
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b <= 0x9F) {
            AppendUtf8(out, HighControls[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed sequence gives one character; anything else is one '?' per byte.
        std::size_t length = 0;
        char32_t c = 0;
        char32_t min = 0;
        // Lead bytes that fit no branch keep length 0 and are rejected below: stray continuation
        // bytes, C0 and C1 (overlong by nature), and F5 upwards (beyond 0x10FFFF).
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            min = 0x10000;
        }
        // The length is checked against the end first, so the loop never reads past the text.
        bool ok = length != 0 && i + length <= n;
        for (std::size_t k = 1; ok && k < length; ++k) {
            const unsigned char cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (cont & 0x3F);
            }
        }
        // Refuses values written longer than needed (E0 80 80 decodes to 0, below 0x800), those
        // past the Unicode limit, and surrogates.
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            out += '?';
            // Only the lead byte is skipped, so what follows is examined afresh: E2 then "A" gives
            // "?A".
            ++i;
            continue;
        }
        // A valid character the code page lacks costs one '?' for its whole sequence.
        out += Cp1252Byte(c);
        i += length;
    }
    return out;
}
