#include "Presets.h"

#include "Exceptions.h"

#include <utility>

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
            if (v > 0xFFFFFFFFu) {
                throw fail();
            }
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    // Decimal: an optional sign, then digits, between -2147483648 and 2147483647.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) {
        throw fail();
    }
    std::uint64_t v = 0;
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
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
    }
    return static_cast<std::int32_t>(v);
}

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
