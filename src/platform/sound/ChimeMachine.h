#pragma once
// The chime's sound side: everything about playing the chime, owned by the one sound thread (the
// output's worker, TSoundOutput::Post). The window posts commands (load, play, tick, stop, shut
// down) to that queue; the machine runs them one at a time, keeps the decoded chime, the open
// device and its voice, what was started, the retry and the stall clocks, and answers through
// one function (the window's side makes it a queued signal). It reads the boot clock itself, and
// reports before each call into the sound library, so that a call that never returns leaves the
// window knowing where it stands. The states, events and actions are written down in
// docs/architecture.md.

#include "engine/WaveFile.h"
#include "platform/core/Worker.h"
#include "platform/sound/SoundOutput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What went wrong, as the player's Error() keeps it. The file's causes are the reader's, with the
// same numbers.
enum TPlayerError : int {
    NoError = 0,
    FileMissing = static_cast<int>(TWaveError::FileMissing),
    FileUnreadable = static_cast<int>(TWaveError::FileUnreadable),
    FileEmpty = static_cast<int>(TWaveError::FileEmpty),
    FileTooLarge = static_cast<int>(TWaveError::FileTooLarge),
    TooLong = static_cast<int>(TWaveError::TooLong),
    NotWave = static_cast<int>(TWaveError::NotWave),
    NoSamples = static_cast<int>(TWaveError::NoSamples),
    TooManyChannels = static_cast<int>(TWaveError::TooManyChannels),
    NoOutput,
    OutputSilent,
    PlayRefused,
};

// The decoded chime: read once, shared read-only by every voice.
struct TChime {
    TSoundOutput::TFormat Format{};
    int FrameBytes = 1;
    std::uint8_t Silence = 0;     // the format's own silence, fed after the end
    std::uint32_t DrainBytes = 0; // of silence, so that the server plays everything first
    std::vector<std::uint8_t> Samples;

    std::uint32_t Length() const { return static_cast<std::uint32_t>(Samples.size()); }
    // How long `bytes` of the chime last, in nanoseconds.
    std::int64_t Duration(std::int64_t bytes) const;
};

// What one device plays: a place of its own in the chime. Once its device is open only the sound
// library's thread moves it (Fill); the others read it. A device that answers late pulls from its
// own voice, never from the next one's.
class TVoice {
public:
    TVoice(std::shared_ptr<const TChime> chime, std::uint32_t from);

    // The device's callback: fills `length` bytes of `stream` from the voice in `voice`.
    static void Fill(void* voice, std::uint8_t* stream, int length);

    const TChime& Chime() const { return *chime_; }
    std::uint32_t Position() const { return position_.load(std::memory_order_acquire); }
    // Before a device takes it.
    void SetPosition(std::uint32_t bytes) { position_.store(bytes, std::memory_order_release); }
    // Every byte the device has taken, silence included.
    std::uint64_t Taken() const { return taken_.load(std::memory_order_acquire); }
    // The chime and its drain have been taken.
    bool Drained() const;

private:
    std::shared_ptr<const TChime> chime_;
    std::atomic<std::uint32_t> position_;
    std::atomic<std::uint32_t> tail_{0}; // silence given after the end
    std::atomic<std::uint64_t> taken_{0};
};

enum class TChimeState {
    Closed,   // no chime loaded
    Idle,     // loaded, nothing to play
    Waiting,  // a chime is wanted and no output plays it: the next try is due at a time
    Opening,  // inside the library's open
    Playing,  // a device takes the chime's samples
    Draining, // every sample taken, silence flowing until the server has played them
    Closing,  // inside the library's close
};

enum class TChimeEvent {
    None,
    Started,  // a device opened and takes the chime
    Finished, // the chime played to its end and its device was released
    GaveUp,   // no output played it before the deadline
    CutShort, // the device stopped taking samples before the end: it plays again from the start
};

// One answer to the window: where the machine stands after (or, before a call into the library,
// during) the command numbered Command.
struct TChimeReport {
    std::uint64_t Command = 0;
    TChimeState State = TChimeState::Closed;
    TChimeEvent Event = TChimeEvent::None;
    bool Done = false;             // the last answer to Command; otherwise a call follows
    TPlayerError Cause = NoError;  // why the last try failed
    std::shared_ptr<TVoice> Voice; // the device's while one plays
    std::int64_t Since = 0;        // when the state was entered (Opening: when the call began)
    std::int64_t Deadline = 0;     // of the wait for an output; 0: none
    std::int64_t WakeAt = 0;       // when a tick is due; 0: none
};

// What a load found: the chime, or why not.
struct TLoaded {
    TPlayerError Error = NoError;
    std::shared_ptr<const TChime> Chime;
};

// The clocks, in milliseconds, as the window has them at each command.
struct TChimeTimes {
    int ChimeWait = 10000;    // from a finish (or a chime cut short) to giving up
    int RetryInterval = 1000; // between two tries of an output that refused
    int StallWait = 2000;     // without a sample taken, before a device is given up on
};

class TChimeMachine {
public:
    using TTell = std::function<void(const TChimeReport&)>;

    // Every command runs on `output`'s worker; `tell` is called there.
    static std::shared_ptr<TChimeMachine> Make(std::shared_ptr<TSoundOutput> output, TTell tell);
    TChimeMachine(const TChimeMachine&) = delete;
    TChimeMachine& operator=(const TChimeMachine&) = delete;

    const std::shared_ptr<TSoundOutput>& Output() const { return output_; }

    // Each posts one command. Throws std::system_error when no thread can be had.
    //
    // Reads and decodes `path`, starts the sound system once and checks that an output opens.
    void Load(const std::string& path, std::shared_ptr<TAnswer<TLoaded>> answer);
    // Takes a chime loaded for another output.
    void Adopt(std::shared_ptr<const TChime> chime);
    // Plays from `from` (bytes) unless a device plays already; `rewind`: the window found the
    // chime at its end, so a device still draining gives way to one from the start. No output
    // by `deadline` (boot clock): given up.
    void Play(std::uint64_t command, bool rewind, std::uint32_t from, std::int64_t deadline,
              TChimeTimes times);
    // Does what is due by now.
    void Tick(std::uint64_t command, TChimeTimes times);
    // Closes the device, drops what was wanted and forgets the chime.
    void Stop(std::uint64_t command, std::shared_ptr<TAnswer<bool>> answer);
    // Stops and, when this machine started it, stops the sound system.
    void Shutdown(std::shared_ptr<TAnswer<bool>> answer);

private:
    TChimeMachine(std::shared_ptr<TSoundOutput> output, TTell tell);
    void Post(std::function<void(TChimeMachine&)> command);
    void Step(std::int64_t now);
    // Returns the time once the output has answered.
    std::int64_t TryOpen(std::int64_t now);
    void CloseDevice(TChimeState after, TChimeEvent event = TChimeEvent::None);
    void Report(TChimeEvent event, bool done, std::int64_t wakeAt = 0);
    void Forget();

    const std::shared_ptr<TSoundOutput> output_;
    const TTell tell_;
    std::weak_ptr<TChimeMachine> self_;

    // The sound thread's own, touched by no other.
    std::uint64_t command_ = 0;
    TChimeState state_ = TChimeState::Closed;
    TChimeTimes times_{};
    bool started_ = false; // this machine started the sound system
    std::shared_ptr<const TChime> chime_;
    std::uint32_t from_ = 0; // where the wanted chime starts
    std::int64_t since_ = 0;
    std::int64_t deadline_ = 0;
    std::int64_t nextTry_ = 0;
    TPlayerError cause_ = NoError;
    std::uint32_t device_ = 0;
    std::shared_ptr<TVoice> voice_;
    std::uint64_t taken_ = 0;
    std::int64_t takenAt_ = 0;
    std::int64_t endsAt_ = 0; // when the chime and its drain should be over
    std::int64_t overAt_ = 0; // and when a device still at it is given up on
};
