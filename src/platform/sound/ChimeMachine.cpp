#include "platform/sound/ChimeMachine.h"

#include "engine/Clock.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Silence kept flowing after the last sample, so the sound server has played everything before
// the device is released.
constexpr int DrainMilliseconds = 200;

// Buffer lengths, in time. Closing a device waits two buffer lengths: with about 12 ms (512 frames
// at 44.1 kHz) a chime stops at once at the end of the program and the sound server is asked for
// little latency. The start-up check only opens and closes.
constexpr int PlayBufferMilliseconds = 12;
constexpr int ProbeBufferMilliseconds = 2;

// How long a device may go on playing past the end of its sound and the drain, before it is given
// up on: an output that takes samples, but far slower than it plays them.
constexpr int OverrunMilliseconds = 2000;
// How often a device that plays is looked at, and how often once its end is due.
constexpr int WatchMilliseconds = 500;
constexpr int EndWatchMilliseconds = 20;

constexpr std::int64_t Nanoseconds(int milliseconds) {
    return std::int64_t{milliseconds} * 1000000;
}

std::int64_t Now() {
    return BootClock().Nanoseconds();
}

// The buffer for a rate: the largest power of two of frames that lasts at most the given time.
std::uint16_t BufferFrames(int rate, int milliseconds) {
    const std::int64_t most =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(rate) * milliseconds / 1000);
    std::uint16_t frames = 1;
    while (frames < 0x8000 && std::int64_t{frames} * 2 <= most) {
        frames = static_cast<std::uint16_t>(frames * 2);
    }
    return frames;
}

TLoaded Decode(const std::string& path) {
    TLoaded result;
    TWaveSound sound = ReadWaveFile(path);
    if (!sound) {
        result.Error = static_cast<TPlayerError>(sound.Error);
        return result;
    }
    auto chime = std::make_shared<TChime>();
    chime->Format.Rate = sound.Rate;
    chime->Format.Samples = sound.Format;
    chime->Format.Channels = static_cast<std::uint8_t>(sound.Channels);
    chime->Silence = sound.Format == TSampleFormat::U8 ? 0x80 : 0x00; // no click at the end
    chime->FrameBytes = sound.FrameBytes();
    chime->DrainBytes = static_cast<std::uint32_t>(static_cast<std::int64_t>(sound.Rate) *
                                                   DrainMilliseconds / 1000) *
                        static_cast<std::uint32_t>(chime->FrameBytes);
    chime->Samples = std::move(sound.Samples);
    result.Chime = std::move(chime);
    return result;
}

} // namespace

std::int64_t TChime::Duration(std::int64_t bytes) const {
    const std::int64_t perSecond =
        std::max<std::int64_t>(std::int64_t{Format.Rate} * FrameBytes, 1);
    return bytes * 1000000000 / perSecond;
}

TVoice::TVoice(std::shared_ptr<const TChime> chime, std::uint32_t from)
    : chime_(std::move(chime)), position_(std::min(from, chime_->Length())) {}

bool TVoice::Drained() const {
    return Position() == chime_->Length() &&
           tail_.load(std::memory_order_acquire) >= chime_->DrainBytes;
}

void TVoice::Fill(void* voice, std::uint8_t* stream, int length) {
    auto& self = *static_cast<TVoice*>(voice);
    const TChime& chime = *self.chime_;
    const auto wanted = static_cast<std::uint32_t>(std::max(length, 0));
    const std::uint32_t at = self.position_.load(std::memory_order_relaxed);
    const std::uint32_t copied = std::min(wanted, chime.Length() - at);
    if (copied > 0) {
        std::memcpy(stream, chime.Samples.data() + at, copied);
    }
    if (copied < wanted) {
        std::memset(stream + copied, chime.Silence, wanted - copied);
        self.tail_.fetch_add(wanted - copied, std::memory_order_release);
    }
    self.position_.store(at + copied, std::memory_order_release);
    self.taken_.fetch_add(wanted, std::memory_order_release);
}

std::shared_ptr<TChimeMachine> TChimeMachine::Make(std::shared_ptr<TSoundOutput> output,
                                                   TTell tell) {
    std::shared_ptr<TChimeMachine> machine(new TChimeMachine(std::move(output), std::move(tell)));
    machine->self_ = machine;
    return machine;
}

TChimeMachine::TChimeMachine(std::shared_ptr<TSoundOutput> output, TTell tell)
    : output_(std::move(output)), tell_(std::move(tell)) {}

void TChimeMachine::Post(std::function<void(TChimeMachine&)> command) {
    // The command keeps the machine: the window may have let go of it by the time it runs.
    output_->Post([machine = self_.lock(), command = std::move(command)] { command(*machine); });
}

void TChimeMachine::Load(const std::string& path, std::shared_ptr<TAnswer<TLoaded>> answer) {
    Post([path, answer](TChimeMachine& m) {
        TLoaded loaded = Decode(path);
        if (loaded.Error == NoError) {
            if (!m.started_) {
                m.started_ = m.output_->Start();
            }
            // Make sure an output can be had now, rather than finding out when the time is up.
            // A tiny buffer: closing a device waits two buffer lengths for it to drain.
            TSoundOutput::TFormat probe = loaded.Chime->Format;
            probe.Frames = BufferFrames(probe.Rate, ProbeBufferMilliseconds);
            if (!m.started_ || !m.output_->Probe(probe)) {
                loaded = TLoaded{NoOutput, nullptr};
            }
        }
        if (loaded.Error == NoError) {
            m.Forget();
            m.chime_ = loaded.Chime;
            m.state_ = TChimeState::Idle;
        }
        answer->Give(std::move(loaded));
    });
}

void TChimeMachine::Adopt(std::shared_ptr<const TChime> chime) {
    Post([chime](TChimeMachine& m) {
        m.Forget();
        m.chime_ = chime;
        m.state_ = TChimeState::Idle;
    });
}

void TChimeMachine::Play(std::uint64_t command, bool rewind, std::uint32_t from,
                         std::int64_t deadline, TChimeTimes times) {
    Post([=](TChimeMachine& m) {
        m.command_ = command;
        m.times_ = times;
        const std::int64_t now = Now();
        if (m.chime_ == nullptr) {
            m.Report(TChimeEvent::None, true);
            return;
        }
        if (m.state_ == TChimeState::Playing || m.state_ == TChimeState::Draining) {
            if (!rewind) {
                m.Step(now); // it goes on from where it is, unless it stopped taking samples
                return;
            }
            // At its end, still draining: a device of its own from the start.
            m.CloseDevice(TChimeState::Idle);
        }
        m.state_ = TChimeState::Waiting;
        m.since_ = now;
        m.from_ = from;
        m.deadline_ = deadline;
        m.cause_ = NoError;
        m.nextTry_ = now;
        m.Step(now);
    });
}

void TChimeMachine::Tick(std::uint64_t command, TChimeTimes times) {
    Post([=](TChimeMachine& m) {
        m.command_ = std::max(m.command_, command);
        m.times_ = times;
        m.Step(Now());
    });
}

void TChimeMachine::Stop(std::uint64_t command, std::shared_ptr<TAnswer<bool>> answer) {
    Post([command, answer](TChimeMachine& m) {
        m.command_ = command;
        m.Forget();
        answer->Give(true);
    });
}

void TChimeMachine::Shutdown(std::shared_ptr<TAnswer<bool>> answer) {
    Post([answer](TChimeMachine& m) {
        m.Forget();
        if (m.started_) {
            m.output_->Stop();
            m.started_ = false;
        }
        if (answer != nullptr) {
            answer->Give(true);
        }
    });
}

void TChimeMachine::Forget() {
    if (device_ != 0) {
        CloseDevice(TChimeState::Closed);
    }
    state_ = TChimeState::Closed;
    chime_ = nullptr;
    deadline_ = 0;
}

void TChimeMachine::CloseDevice(TChimeState after, TChimeEvent event) {
    state_ = TChimeState::Closing;
    Report(event, false);
    output_->Close(std::exchange(device_, 0));
    voice_ = nullptr;
    state_ = after;
}

void TChimeMachine::Step(std::int64_t now) {
    for (;;) {
        switch (state_) {
        case TChimeState::Playing:
        case TChimeState::Draining: {
            const std::uint64_t taken = voice_->Taken();
            if (taken != taken_) {
                taken_ = taken;
                takenAt_ = now;
            }
            if (voice_->Drained()) {
                CloseDevice(TChimeState::Idle);
                Report(TChimeEvent::Finished, true);
                return;
            }
            if (voice_->Position() == chime_->Length()) {
                state_ = TChimeState::Draining;
            }
            if (now - takenAt_ >= Nanoseconds(times_.StallWait) || now >= overAt_) {
                if (state_ == TChimeState::Draining) {
                    // Heard to its end; only the silence after it is stuck.
                    CloseDevice(TChimeState::Idle);
                    Report(TChimeEvent::Finished, true);
                    return;
                }
                // Cut short, by an output that died or froze: as at a finish, from the start.
                deadline_ = now + Nanoseconds(times_.ChimeWait);
                from_ = 0;
                cause_ = NoError;
                nextTry_ = now;
                since_ = now;
                CloseDevice(TChimeState::Waiting, TChimeEvent::CutShort);
                continue;
            }
            std::int64_t wake = std::min({now + Nanoseconds(WatchMilliseconds),
                                          takenAt_ + Nanoseconds(times_.StallWait), overAt_});
            wake = std::min(wake, std::max(endsAt_, now + Nanoseconds(EndWatchMilliseconds)));
            Report(TChimeEvent::None, true, wake);
            return;
        }
        case TChimeState::Waiting:
            if (now >= deadline_) {
                if (cause_ == NoError) {
                    cause_ = OutputSilent;
                }
                state_ = TChimeState::Idle;
                deadline_ = 0;
                since_ = now;
                Report(TChimeEvent::GaveUp, true);
                return;
            }
            if (now >= nextTry_) {
                // An open may take long: what follows is judged on the time after it, not on a
                // time that the device's own times are already past (or, had the clock been
                // stepped meanwhile, short of).
                now = TryOpen(now);
                continue;
            }
            Report(TChimeEvent::None, true, std::min(nextTry_, deadline_));
            return;
        default:
            Report(TChimeEvent::None, true);
            return;
        }
    }
}

std::int64_t TChimeMachine::TryOpen(std::int64_t now) {
    auto voice = std::make_shared<TVoice>(chime_, from_);
    TSoundOutput::TFormat format = chime_->Format;
    format.Frames = BufferFrames(format.Rate, PlayBufferMilliseconds);
    state_ = TChimeState::Opening;
    since_ = now;
    Report(TChimeEvent::None, false);
    const std::uint32_t device = output_->Open(format, &TVoice::Fill, voice.get());
    const std::int64_t back = Now();
    if (device == 0) {
        cause_ = NoOutput;
        nextTry_ = now + Nanoseconds(times_.RetryInterval);
        state_ = TChimeState::Waiting;
        return back;
    }
    device_ = device;
    voice_ = std::move(voice);
    if (back >= deadline_) {
        // Too late: the window has given up. What the device took was its own voice's.
        CloseDevice(TChimeState::Idle);
        deadline_ = 0;
        return back;
    }
    cause_ = NoError;
    deadline_ = 0;
    taken_ = voice_->Taken();
    takenAt_ = back;
    endsAt_ = back + chime_->Duration(std::int64_t{chime_->Length()} - voice_->Position() +
                                      chime_->DrainBytes);
    overAt_ = endsAt_ + Nanoseconds(OverrunMilliseconds);
    state_ = TChimeState::Playing;
    since_ = back;
    Report(TChimeEvent::Started, false);
    return back;
}

void TChimeMachine::Report(TChimeEvent event, bool done, std::int64_t wakeAt) {
    TChimeReport report;
    report.Command = command_;
    report.State = state_;
    report.Event = event;
    report.Done = done;
    report.Cause = cause_;
    report.Voice = voice_;
    report.Since = since_;
    report.Deadline = deadline_;
    report.WakeAt = wakeAt;
    tell_(report);
}
