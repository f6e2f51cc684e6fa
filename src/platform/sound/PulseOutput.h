#pragma once
// The sound system's default output: the sound server's own client (PulseAudio, or PipeWire
// through its PulseAudio service), or SDL's audio where no server answers at the start.

#include "platform/sound/SoundOutput.h"

#include <memory>

// The same one for the whole program, so that all its calls go through one worker.
std::shared_ptr<TSoundOutput> SystemSoundOutput();
