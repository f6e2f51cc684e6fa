// Any bytes as a settings file: the load fails with nothing but EConvertError, tells the
// custom-time listener exactly once, caps every value when it succeeds, and what it loaded
// saves and loads back the same. Windows-1252 text comes back byte for byte.

#include "engine/Cp1252.h"
#include "engine/Exceptions.h"
#include "engine/Numbers.h"
#include "engine/Settings.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool Load(TPresets& presets, const std::string& bytes) {
    try {
        LoadSettingsFromBytes(presets, bytes);
        return true;
    } catch (const EConvertError& e) {
        const std::string tail = "' n'est pas une valeur entière correcte";
        const std::string& m = e.Message();
        if (m.size() < tail.size() + 1 || m.front() != '\'' ||
            m.compare(m.size() - tail.size(), tail.size(), tail) != 0) {
            Fail("wrong failure message");
        }
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (Utf8ToCp1252(Cp1252ToUtf8(bytes)) != bytes) {
        Fail("Windows-1252 text does not come back");
    }
    // Any text at all converts to single bytes without failing.
    (void)Utf8ToCp1252(bytes);

    TPresets presets;
    int told = 0;
    presets.OnMinutesTextChanged([&](const std::string&) { ++told; });
    const bool loaded = Load(presets, bytes);
    if (told != 1) {
        Fail("the custom time was not stored exactly once");
    }
    if (!loaded) {
        return 0;
    }
    std::array<std::string, CookingPresetCount> texts;
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        const std::int32_t m = presets.Entries()[i].Minutes;
        if (m > MaxMinutes) {
            Fail("a value above the cap after a complete load");
        }
        texts[i] = DecimalText(m);
    }
    TPresets again;
    if (!Load(again, SettingsBytes(texts, presets.MinutesText()))) {
        Fail("a saved file does not load");
    }
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        if (again.Entries()[i].Minutes != presets.Entries()[i].Minutes) {
            Fail("a value changed on its way through the file");
        }
    }
    if (again.MinutesText() != presets.MinutesText()) {
        Fail("the custom time changed on its way through the file");
    }
    return 0;
}
