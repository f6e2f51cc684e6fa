/*
 * Checks the preset table: its labels and built-in minutes, the cap on cooking times, and the
 * custom time with its listener. Cooking presets hold numbers that are stored as given and cut to
 * 59 only by CapAll, while the custom preset holds free text. Storing that text tells one
 * listener, and the later tests fix what happens when the listener stores again, replaces itself
 * or throws.
 */
#include "engine/Exceptions.h"
#include "engine/Presets.h"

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
    // Not compared for Custom, whose row carries 0.
    int Default;
    const char* Picture;
    const char* HoverText; // with the built-in minutes
};

// googletest finds this overload by argument lookup and uses it to name the row in its output.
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
    // The custom time lives in MinutesText, so its numeric fields are left out of the comparison.
    if (c.Key != TPresetKey::Custom) {
        EXPECT_EQ(p.DefaultMinutes, c.Default);
        EXPECT_EQ(p.Minutes, c.Default);
    }
    EXPECT_EQ(presets.HoverText(c.Key), c.HoverText);
}

// The labels of one preset differ on purpose in small ways that must be kept: "Oeuf dur: " on
// hover is "Oeuf Dur: " in the summary, and the galette has a shorter options label.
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
        // Index must give the position in Entries, so that lookup by key and a walk through the
        // array meet the same preset.
        EXPECT_EQ(TPresets::Index(presets.Entries()[i].Key), i);
    }
    EXPECT_EQ(presets.MinutesText(), "2");
}

TEST(Presets, MinutesAreStoredWithoutALowerBound) {
    TPresets presets;
    presets.SetMinutes(TPresetKey::Tea, 0);
    presets.SetMinutes(TPresetKey::Rice, -5);
    presets.SetMinutes(TPresetKey::Galette, 1000);
    // The cap works from above only: 1000 becomes 59, while 0 and -5 pass through unchanged.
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
    // Capping touches the current minutes, not the built-in value.
    EXPECT_EQ(presets[TPresetKey::HardBoiledEgg].DefaultMinutes, 11);
}

TEST(Presets, CustomHoldsItsTimeAsText) {
    TPresets presets;
    // A number stored under Custom must not reach the text, which keeps its initial "2", nor the
    // hover text, which shows no minutes.
    presets.SetMinutes(TPresetKey::Custom, 30);
    EXPECT_EQ(presets.MinutesText(), "2");
    EXPECT_EQ(presets.HoverText(TPresetKey::Custom), "Divers...");
}

TEST(Presets, TheCap) {
    // Cap is usable in constant expressions, so a wrong result stops the build rather than the
    // test run.
    static_assert(Cap(60) == 59 && Cap(1000) == 59 && Cap(INT_MAX) == 59);
    static_assert(Cap(59) == 59 && Cap(1) == 1 && Cap(0) == 0 && Cap(-5) == -5);
    static_assert(Cap(INT_MIN) == INT_MIN);
}

// ---- the custom time and its listener

TEST(Presets, MinutesTextIsStoredUncheckedAndToldEachTime) {
    TPresets presets;
    std::vector<std::string> told;
    presets.OnMinutesTextChanged([&](const std::string& t) { told.push_back(t); });
    // The repeated "30" shows that an equal text is announced again, and "abc" and "75" that
    // nothing is parsed or capped on the way in.
    for (const char* text : {"30", "30", "", "abc", "75", " 007"}) {
        presets.SetMinutesText(text);
        EXPECT_EQ(presets.MinutesText(), text);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"30", "30", "", "abc", "75", " 007"}));

    // An empty function removes the listener; the text is still stored, but the count of told
    // texts stays at six.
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
        // The text passed in is "3", so this stores "30" from inside the call. That inner store
        // must not call the listener again, or the text would grow without end.
        ++calls;
        presets.SetMinutesText(t + "0");
    });
    presets.SetMinutesText("3");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(presets.MinutesText(), "30");
    // The second store shows that the echo is held back only while the listener runs: it is told
    // again and the result is "40".
    presets.SetMinutesText("4");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(presets.MinutesText(), "40");
}

TEST(Presets, AListenerMayReplaceItselfWhileTold) {
    TPresets presets;
    int later = 0;
    presets.OnMinutesTextChanged([&](const std::string&) {
        // Assigning a new function destroys the old one, so the listener being run has to outlive
        // its own replacement. The new one is first told of the next store, hence a count of 1
        // after two stores.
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
    // The exception passes through to the caller, and the text is already stored by then.
    EXPECT_THROW(presets.SetMinutesText("8"), EAbort);
    EXPECT_EQ(presets.MinutesText(), "8");
    // Whatever blocks the echo must be released on an exception too; otherwise this store would be
    // silent and throw nothing.
    EXPECT_THROW(presets.SetMinutesText("9"), EAbort);
    EXPECT_EQ(calls, 2) << "the listener must be told again after a failure";
}

} // namespace
