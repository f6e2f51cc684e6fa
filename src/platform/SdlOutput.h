#pragma once
// The sound system's default output, through SDL 2's audio: PulseAudio, PipeWire (through its
// PulseAudio service) or ALSA, whichever the system has; SDL's own "disk" driver lets tests
// capture what is played.

#include "platform/SoundOutput.h"

#include <memory>

// The same one for the whole program, so that all its calls go through one worker.
std::shared_ptr<TSoundOutput> SystemSoundOutput();
