#pragma once
// Where the chime goes: the sound system's default output, behind one small interface, so that
// the player knows nothing of the library that plays it and tests can put a fake in its place.
// Any call may wait on the sound server for as long as it likes, or for ever: every call is made
// on the output's one worker (Post), one at a time and in the order posted, never on the window's
// thread. A call that never returns holds the calls posted after it, and nothing else.

#include "engine/WaveFile.h"
#include "platform/core/Worker.h"

#include <cstdint>
#include <functional>
#include <memory>

class TSoundOutput {
public:
    struct TFormat {
        int Rate = 0;
        TSampleFormat Samples = TSampleFormat::S16;
        std::uint8_t Channels = 0;
        std::uint16_t Frames = 0; // of each buffer
    };
    // Fills `length` bytes of `stream`; called on the output's own thread.
    using TFill = void (*)(void* userdata, std::uint8_t* stream, int length);

    TSoundOutput();
    virtual ~TSoundOutput();
    TSoundOutput(const TSoundOutput&) = delete;
    TSoundOutput& operator=(const TSoundOutput&) = delete;

    // Starts the sound system for one more user; false when there is none. Each start that
    // succeeded is matched by one Stop, once the user's devices are closed.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Whether an output can be had now for `format`: one is opened and closed again at once.
    virtual bool Probe(const TFormat& format) = 0;
    // Opens the default output and starts it pulling samples through `fill`. Returns the
    // device's number, 0 when no output can be had.
    virtual std::uint32_t Open(const TFormat& format, TFill fill, void* userdata) = 0;
    // Stops the device and releases it: `fill` is not called any more once it returns.
    virtual void Close(std::uint32_t device) = 0;

    // Runs `call` on this output's worker, after every call posted before it. The worker is
    // begun when a call comes and ends when none is left; one held by a call that never returns
    // is left to end on its own at the end of the program. Throws std::system_error when no
    // thread can be had.
    void Post(std::function<void()> call);

private:
    TWorker worker_;
};
