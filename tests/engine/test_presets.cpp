#include "Exceptions.h"
#include "Presets.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

// ---- the vocabulary

struct TVocabularyCase {
    TPresetKey Key;
    const char* Hover;
    const char* Summary;
    const char* Options;
    int Default;
    const char* Picture;
    const char* HoverText; // with the built-in minutes
};

void PrintTo(const TVocabularyCase& c, std::ostream* os) {
    *os << c.Options;
}

class PresetVocabulary : public ::testing::TestWithParam<TVocabularyCase> {};

TEST_P(PresetVocabulary, IsExact) {
    const TVocabularyCase& c = GetParam();
    const TPresets presets;
    const TPreset& p = presets[c.Key];
    EXPECT_EQ(p.Key, c.Key);
    EXPECT_EQ(p.HoverLabel, c.Hover);
    EXPECT_EQ(p.SummaryLabel, c.Summary);
    EXPECT_EQ(p.OptionsLabel, c.Options);
    EXPECT_EQ(p.Picture, c.Picture);
    if (c.Key != TPresetKey::Custom) {
        EXPECT_EQ(p.DefaultMinutes, c.Default);
        EXPECT_EQ(p.Minutes, c.Default);
    }
    EXPECT_EQ(presets.HoverText(c.Key), c.HoverText);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetVocabulary,
    ::testing::Values(
        TVocabularyCase{TPresetKey::HardBoiledEgg, "Oeuf dur: ", "Oeuf Dur: ", "Oeuf dur", 11,
                        "hard-boiled-egg", "Oeuf dur: 11 minutes"},
        TVocabularyCase{TPresetKey::MediumBoiledEgg, "Oeuf Mollet: ", "Oeuf Mollet: ",
                        "Oeuf Mollet", 6, "medium-boiled-egg", "Oeuf Mollet: 6 minutes"},
        TVocabularyCase{TPresetKey::SoftBoiledEgg, "Oeuf à la Coque: ", "Oeuf à la coque: ",
                        "Oeuf à la Coque", 3, "soft-boiled-egg", "Oeuf à la Coque: 3 minutes"},
        TVocabularyCase{TPresetKey::Rice, "Riz: ", "Riz: ", "Riz", 10, "rice", "Riz: 10 minutes"},
        TVocabularyCase{TPresetKey::Tea, "Thé: ", "Thé: ", "Thé", 3, "tea", "Thé: 3 minutes"},
        TVocabularyCase{TPresetKey::Spaghetti, "Spaghetti: ", "Spaghetti: ", "Spaghetti", 10,
                        "spaghetti", "Spaghetti: 10 minutes"},
        TVocabularyCase{TPresetKey::Galette, "Galette des Rois: ", "Galette des Rois: ", "Galette",
                        40, "galette", "Galette des Rois: 40 minutes"},
        TVocabularyCase{TPresetKey::Custom, "Divers...", "Divers: ", "Divers...", 0, "custom",
                        "Divers..."}));

TEST(Presets, EntriesFollowTheBarOrderAndCustomStartsAtTwo) {
    const TPresets presets;
    for (std::size_t i = 0; i < PresetCount; ++i) {
        EXPECT_EQ(TPresets::Index(presets.Entries()[i].Key), i);
    }
    EXPECT_EQ(presets.MinutesText(), "2");
}

TEST(Presets, MinutesAreStoredWithoutALowerBound) {
    TPresets presets;
    presets.SetMinutes(TPresetKey::Tea, 0);
    presets.SetMinutes(TPresetKey::Rice, -5);
    presets.SetMinutes(TPresetKey::Galette, 1000);
    presets.CapAll();
    EXPECT_EQ(presets.HoverText(TPresetKey::Tea), "Thé: 0 minutes");
    EXPECT_EQ(presets.HoverText(TPresetKey::Rice), "Riz: -5 minutes");
    EXPECT_EQ(presets.HoverText(TPresetKey::Galette), "Galette des Rois: 59 minutes");
}

TEST(Presets, StoringCapsNothingUntilCapAll) {
    TPresets presets;
    presets.SetMinutes(TPresetKey::HardBoiledEgg, 75);
    EXPECT_EQ(presets[TPresetKey::HardBoiledEgg].Minutes, 75);
    presets.CapAll();
    EXPECT_EQ(presets[TPresetKey::HardBoiledEgg].Minutes, 59);
    EXPECT_EQ(presets[TPresetKey::HardBoiledEgg].DefaultMinutes, 11);
}

TEST(Presets, CustomHoldsItsTimeAsText) {
    TPresets presets;
    presets.SetMinutes(TPresetKey::Custom, 30);
    EXPECT_EQ(presets.MinutesText(), "2");
    EXPECT_EQ(presets.HoverText(TPresetKey::Custom), "Divers...");
}

TEST(Presets, TheCap) {
    static_assert(Cap(60) == 59 && Cap(1000) == 59 && Cap(INT_MAX) == 59);
    static_assert(Cap(59) == 59 && Cap(1) == 1 && Cap(0) == 0 && Cap(-5) == -5);
    static_assert(Cap(INT_MIN) == INT_MIN);
}

// ---- the custom time and its listener

TEST(Presets, MinutesTextIsStoredUncheckedAndToldEachTime) {
    TPresets presets;
    std::vector<std::string> told;
    presets.OnMinutesTextChanged([&](const std::string& t) { told.push_back(t); });
    for (const char* text : {"30", "30", "", "abc", "75", " 007"}) {
        presets.SetMinutesText(text);
        EXPECT_EQ(presets.MinutesText(), text);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"30", "30", "", "abc", "75", " 007"}));

    presets.OnMinutesTextChanged({});
    presets.SetMinutesText("5");
    EXPECT_EQ(told.size(), 6u);
    EXPECT_EQ(presets.MinutesText(), "5");
}

TEST(Presets, ANewListenerReplacesTheOld) {
    TPresets presets;
    int first = 0;
    int second = 0;
    presets.OnMinutesTextChanged([&](const std::string&) { ++first; });
    presets.OnMinutesTextChanged([&](const std::string&) { ++second; });
    presets.SetMinutesText("4");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// A field bound both ways stores what it is told: no endless echo, and its store is kept.
TEST(Presets, AStoreFromTheListenerIsKeptButNotEchoed) {
    TPresets presets;
    int calls = 0;
    presets.OnMinutesTextChanged([&](const std::string& t) {
        ++calls;
        presets.SetMinutesText(t + "0");
    });
    presets.SetMinutesText("3");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(presets.MinutesText(), "30");
    presets.SetMinutesText("4");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(presets.MinutesText(), "40");
}

TEST(Presets, AListenerMayReplaceItselfWhileTold) {
    TPresets presets;
    int later = 0;
    presets.OnMinutesTextChanged([&](const std::string&) {
        presets.OnMinutesTextChanged([&](const std::string&) { ++later; });
    });
    presets.SetMinutesText("1");
    presets.SetMinutesText("2");
    EXPECT_EQ(later, 1);
}

TEST(Presets, AListenerThatFailsLeavesTheTextStored) {
    TPresets presets;
    int calls = 0;
    presets.OnMinutesTextChanged([&](const std::string&) {
        ++calls;
        throw EAbort();
    });
    EXPECT_THROW(presets.SetMinutesText("8"), EAbort);
    EXPECT_EQ(presets.MinutesText(), "8");
    EXPECT_THROW(presets.SetMinutesText("9"), EAbort);
    EXPECT_EQ(calls, 2) << "the listener must be told again after a failure";
}

// ---- decimal text

TEST(DecimalText, HasASignOnlyWhenNegativeAndNoLeadingZeros) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(7), "7");
    EXPECT_EQ(DecimalText(42), "42");
    EXPECT_EQ(DecimalText(-5), "-5");
    EXPECT_EQ(DecimalText(INT_MAX), "2147483647");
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
        FAIL() << "'" << text << "' gave " << v;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + text + "' n'est pas une valeur entière correcte");
    }
}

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
    for (std::int64_t v = INT_MIN; v <= INT_MAX; v += 2654435761 / 7) {
        values.push_back(static_cast<std::int32_t>(v));
    }
    for (const std::int32_t v : values) {
        ASSERT_EQ(ParseWholeNumber(DecimalText(v)), v);
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(v));
        ASSERT_EQ(ParseWholeNumber(hex), v) << hex;
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<std::uint32_t>(v));
        ASSERT_EQ(ParseWholeNumber(hex), v) << hex;
    }
}

} // namespace
