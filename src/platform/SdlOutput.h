#pragma once
// The sound system's default output through SDL 2's audio: ALSA where no sound server runs, and
// SDL's own drivers when SDL_AUDIODRIVER names one ("disk" lets tests capture what is played,
// sample for sample; "dummy" plays nothing in real time). Its calls are made on the worker of the
// output that uses it.

#include "platform/SoundOutput.h"

#include <memory>

// The same one for the whole program.
std::shared_ptr<TSoundOutput> SdlSoundOutput();

// Whether SDL_AUDIODRIVER names one of SDL's drivers other than PulseAudio's.
bool SdlDriverChosen();
