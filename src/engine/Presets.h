#pragma once
// The eight presets of the bar, their vocabulary and the cap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class TPresetKey : std::size_t {
    HardBoiledEgg,
    MediumBoiledEgg,
    SoftBoiledEgg,
    Rice,
    Tea,
    Spaghetti,
    Galette,
    Custom,
};

constexpr std::size_t PresetCount = 8;
constexpr std::size_t CookingPresetCount = 7; // all but Custom

struct TPreset {
    TPresetKey Key;
    std::int32_t Minutes;        // cooking presets only
    std::int32_t DefaultMinutes; // cooking presets only
    std::string HoverLabel;      // "Oeuf dur: "
    std::string SummaryLabel;    // "Oeuf Dur: "
    std::string OptionsLabel;    // "Oeuf dur"
    std::string Picture;         // resource name of the 32 x 32 picture, e.g. "hard-boiled-egg"
};

// The largest number of minutes a preset holds; a countdown lasts 1..59 minutes.
constexpr std::int32_t MaxMinutes = 59;

// The cap: above 59 becomes 59, anything else stays.
constexpr std::int32_t Cap(std::int32_t v) {
    return v > MaxMinutes ? MaxMinutes : v;
}

class TPresets {
public:
    TPresets();

    const TPreset& operator[](TPresetKey key) const { return entries_[Index(key)]; }
    const std::array<TPreset, PresetCount>& Entries() const { return entries_; }

    // Stores the minutes of a cooking preset as given (no cap): loads store first, cap later.
    // Custom holds its time as text (MinutesText); a call for it changes nothing.
    void SetMinutes(TPresetKey key, std::int32_t minutes);
    // Applies the cap to all seven cooking presets, in table order.
    void CapAll();

    // The custom time, exactly as typed or read; never converted when stored.
    const std::string& MinutesText() const { return minutesText_; }
    // Stores it and tells the listener (the custom-time dialog's field), if any, every time.
    // A store made by the listener itself, while it is being told, is kept but not told again.
    void SetMinutesText(const std::string& text);
    // One listener; a new one replaces the old. Pass {} to clear.
    void OnMinutesTextChanged(std::function<void(const std::string&)> listener);

    // "Oeuf dur: 11 minutes", or "Divers..." for Custom.
    std::string HoverText(TPresetKey key) const;

    static constexpr std::size_t Index(TPresetKey key) { return static_cast<std::size_t>(key); }

private:
    std::array<TPreset, PresetCount> entries_;
    std::string minutesText_ = "2";
    std::function<void(const std::string&)> listener_;
    bool notifying_ = false;
};
