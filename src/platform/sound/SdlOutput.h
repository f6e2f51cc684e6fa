#pragma once
// The sound system's default output through SDL 2's audio: ALSA where no sound server runs, and
// SDL's own drivers when SDL_AUDIODRIVER names one ("disk" lets tests capture what is played,
// sample for sample; "dummy" plays nothing in real time). Its calls are made on the worker of the
// output that uses it.

#include "platform/sound/SoundOutput.h"

#include <cstdint>
#include <memory>

// The same one for the whole program.
std::shared_ptr<TSoundOutput> SdlSoundOutput();

// SDL's audio format (an SDL_AudioFormat) for samples of that format, little-endian as a WAV
// file stores them.
std::uint16_t SdlFormat(TSampleFormat samples);

// Whether SDL_AUDIODRIVER names one of SDL's drivers other than PulseAudio's.
bool SdlDriverChosen();
