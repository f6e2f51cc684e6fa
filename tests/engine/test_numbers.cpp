/*
 * Checks the two directions between whole numbers and text: DecimalText, and ParseWholeNumber,
 * which takes decimal and hexadecimal forms. Two tables fix the border of what the parser accepts,
 * one with values and one with texts that must raise EConvertError. A last test joins both
 * directions by writing values across the 32-bit range as text and parsing them back.
 */
#include "engine/Exceptions.h"
#include "engine/Numbers.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

// ---- decimal text

TEST(DecimalText, HasASignOnlyWhenNegativeAndNoLeadingZeros) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(7), "7");
    EXPECT_EQ(DecimalText(42), "42");
    EXPECT_EQ(DecimalText(-5), "-5");
    EXPECT_EQ(DecimalText(INT_MAX), "2147483647");
    // The smallest value has no positive counterpart in 32 bits, so a conversion that simply
    // negates its argument would overflow here.
    EXPECT_EQ(DecimalText(INT_MIN), "-2147483648");
}

// ---- text to whole number

struct TParseCase {
    const char* Text;
    std::int32_t Value;
};

void PrintTo(const TParseCase& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class ParseAccepted : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseAccepted, GivesTheValue) {
    EXPECT_EQ(ParseWholeNumber(GetParam().Text), GetParam().Value);
}

// Hexadecimal digits give the 32-bit pattern, so $3B is 3 * 16 + 11 = 59, $80000000 is INT_MIN and
// $FFFFFFFF is -1. Leading zeros do not count towards the range, however many there are. Leading
// spaces may stand before a sign or a prefix.
INSTANTIATE_TEST_SUITE_P(
    ParseWholeNumber, ParseAccepted,
    ::testing::Values(TParseCase{"007", 7}, TParseCase{" 12", 12}, TParseCase{"+5", 5},
                      TParseCase{"-0", 0}, TParseCase{"$3B", 59}, TParseCase{"0x3b", 59},
                      TParseCase{"x3B", 59}, TParseCase{"X3b", 59}, TParseCase{"0X3B", 59},
                      TParseCase{"0", 0}, TParseCase{"-5", -5}, TParseCase{"   -12", -12},
                      TParseCase{"  +0", 0}, TParseCase{"0x0", 0},
                      TParseCase{"2147483647", INT_MAX}, TParseCase{"-2147483648", INT_MIN},
                      TParseCase{"+2147483647", INT_MAX}, TParseCase{"$7FFFFFFF", INT_MAX},
                      TParseCase{"$80000000", INT_MIN}, TParseCase{"$FFFFFFFF", -1},
                      TParseCase{"0xfffffffe", -2}, TParseCase{"$000000000000003b", 59},
                      TParseCase{"0000000000000000000000000042", 42},
                      TParseCase{"-0000000000002147483648", INT_MIN}));

class ParseRefused : public ::testing::TestWithParam<std::string> {};

TEST_P(ParseRefused, NamesTheWholeText) {
    const std::string& text = GetParam();
    try {
        const std::int32_t v = ParseWholeNumber(text);
        // The parser returned instead of throwing; the value it gave is shown to tell which rule
        // let the text through.
        FAIL() << "'" << text << "' gave " << v;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + text + "' n'est pas une valeur entière correcte");
    }
}

// Decimal stops at the signed range, so 2147483648 is refused although $80000000 is accepted;
// hexadecimal stops at 32 bits, so $100000000 is refused. A sign and a hexadecimal prefix never go
// together. The texts with a NUL pass their length, as a plain literal would end at the NUL, and
// the split literals keep the digit 5 out of the escape before it.
INSTANTIATE_TEST_SUITE_P(ParseWholeNumber, ParseRefused,
                         ::testing::Values(
                             // trailing text, blanks included
                             "12 ", "8 ", "1.5", "1,5", "5\n", "5\r", "12abc", "1e3",
                             // sign and prefix rules
                             "- 5", "-$5", "+$5", "-0x5", "--5", "+-5", "0x-5", "$-5", "$ 5",
                             "0x 5", "00x5", "0b1",
                             // nothing to read
                             "", " ", "     ", "+", "-", "$", "x", "X", "0x", "0X", "  $",
                             // only the space is a blank
                             "\t5", "\n5",
                             "\xC2\xA0"
                             "5",
                             // not digits
                             "abc", "$G", "0xg", "١", "５",
                             // out of range
                             "2147483648", "-2147483649", "99999999999999999999",
                             "-99999999999999999999", "$100000000", "0x1FFFFFFFF",
                             "$FFFFFFFFFFFFFFFFFFFF", std::string("5\0", 2),
                             std::string("\0"
                                         "5",
                                         2)));

TEST(ParseWholeNumber, EmptyTextMessageStartsWithTwoApostrophes) {
    try {
        ParseWholeNumber("");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'' n'est pas une valeur entière correcte");
    }
}

// Every value comes back from its decimal text, and from its hexadecimal text as two's
// complement.
TEST(ParseWholeNumber, ReadsBackDecimalAndHexadecimalText) {
    std::vector<std::int32_t> values = {INT_MIN, INT_MIN + 1, -1,          0,      1,
                                        59,      60,          INT_MAX - 1, INT_MAX};
    // The counter has 64 bits because the step from the last value passes INT_MAX: with a step of
    // 379205108 it goes from 2023772540 to 2402977648, which ends the loop.
    for (std::int64_t v = INT_MIN; v <= INT_MAX; v += 2654435761 / 7) {
        values.push_back(static_cast<std::int32_t>(v));
    }
    for (const std::int32_t v : values) {
        ASSERT_EQ(ParseWholeNumber(DecimalText(v)), v);
        // The longest text, such as 0xffffffff, takes ten characters and the final NUL.
        char hex[16];
        // The cast to unsigned gives the two's complement pattern: -1 is written as $FFFFFFFF and
        // must be read back as -1.
        std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(v));
        ASSERT_EQ(ParseWholeNumber(hex), v) << hex;
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<std::uint32_t>(v));
        ASSERT_EQ(ParseWholeNumber(hex), v) << hex;
    }
}

} // namespace
