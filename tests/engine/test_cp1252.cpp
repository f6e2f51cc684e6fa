#include "engine/Cp1252.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Cp1252, EveryByteHasACharacterAndComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80\x8A\x9C\x9F\xA0\xE9\xFF"), "€Šœ\u0178\u00A0éÿ");
}

TEST(Cp1252, TextsOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1252("Thé: 3 €"), "Th\xE9: 3 \x80");
    EXPECT_EQ(Utf8ToCp1252("中"), "?");
    EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x8D\xB3"), "?");    // a four-byte character
    EXPECT_EQ(Utf8ToCp1252("\xC2\x80"), "?");            // U+0080: 0x80 is the euro sign
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");              // cut short
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");           // overlong
    EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80"), "???");      // a surrogate
    EXPECT_EQ(Utf8ToCp1252("\xF4\x90\x80\x80"), "????"); // above U+10FFFF
    EXPECT_EQ(Utf8ToCp1252("\xE9t\xE9"), "?t?");         // single bytes, not UTF-8
}

} // namespace
