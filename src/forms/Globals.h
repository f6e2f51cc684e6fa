#pragma once
// The program-wide objects the windows share: the one countdown, the one preset table, and the
// chime's file, which the program's entry opens early and the main window takes over.

#include "engine/Countdown.h"
#include "engine/Presets.h"

inline constexpr const char* ChimeFileName = "./chimes.wav";

extern TCountdown Countdown;
extern TPresets Presets;
