/*
 * Gives the shared countdown and preset table their single definitions, with static lifetime.
 */
#include "forms/Globals.h"

TCountdown Countdown;
TPresets Presets;
