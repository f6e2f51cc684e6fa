#include "engine/Presets.h"

#include "engine/Numbers.h"

#include <utility>

TPresets::TPresets()
    : entries_{{
          {TPresetKey::HardBoiledEgg, 11, 11, "Oeuf dur: ", "Oeuf Dur: ", "Oeuf dur",
           "hard-boiled-egg"},
          {TPresetKey::MediumBoiledEgg, 6, 6, "Oeuf Mollet: ", "Oeuf Mollet: ", "Oeuf Mollet",
           "medium-boiled-egg"},
          {TPresetKey::SoftBoiledEgg, 3, 3,
           "Oeuf à la Coque: ", "Oeuf à la coque: ", "Oeuf à la Coque", "soft-boiled-egg"},
          {TPresetKey::Rice, 10, 10, "Riz: ", "Riz: ", "Riz", "rice"},
          {TPresetKey::Tea, 3, 3, "Thé: ", "Thé: ", "Thé", "tea"},
          {TPresetKey::Spaghetti, 10, 10, "Spaghetti: ", "Spaghetti: ", "Spaghetti", "spaghetti"},
          {TPresetKey::Galette, 40, 40, "Galette des Rois: ", "Galette des Rois: ", "Galette",
           "galette"},
          {TPresetKey::Custom, 0, 0, "Divers...", "Divers: ", "Divers...", "custom"},
      }} {}

void TPresets::SetMinutes(TPresetKey key, std::int32_t minutes) {
    if (key == TPresetKey::Custom) {
        return; // the custom time is held as text
    }
    entries_[Index(key)].Minutes = minutes;
}

void TPresets::CapAll() {
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        entries_[i].Minutes = Cap(entries_[i].Minutes);
    }
}

void TPresets::SetMinutesText(const std::string& text) {
    minutesText_ = text;
    if (listener_ && !notifying_) {
        // The listener may store the text again (a field bound both ways): that store is kept,
        // but does not call the listener back.
        // A copy of both, so that the listener may replace itself or store another text.
        const auto listener = listener_;
        const std::string stored = minutesText_;
        notifying_ = true;
        try {
            listener(stored);
        } catch (...) {
            notifying_ = false;
            throw;
        }
        notifying_ = false;
    }
}

void TPresets::OnMinutesTextChanged(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
}

std::string TPresets::HoverText(TPresetKey key) const {
    const TPreset& p = entries_[Index(key)];
    if (key == TPresetKey::Custom) {
        return p.HoverLabel;
    }
    return p.HoverLabel + DecimalText(p.Minutes) + " minutes";
}
