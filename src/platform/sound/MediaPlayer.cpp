#include "platform/sound/MediaPlayer.h"

#include "engine/Clock.h"
#include "engine/Exceptions.h"
#include "engine/WaveFile.h"
#include "platform/sound/PulseOutput.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// What went wrong, as kept in Error(); the user reads the French text. The file's causes are the
// reader's, with the same numbers.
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
// How often a device that plays is checked for samples taken.
constexpr int WatchMilliseconds = 500;
// How long Close waits for the close of a device that plays, before it leaves it behind.
constexpr int CloseWaitMilliseconds = 250;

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

// A sound server that took the connection and never answered, in whole seconds.
std::string SilentServer(int waitMilliseconds) {
    const int seconds = std::max(1, (waitMilliseconds + 999) / 1000);
    return "le serveur de son n'a pas répondu en " + std::to_string(seconds) +
           (seconds > 1 ? " secondes" : " seconde");
}

std::string Describe(TPlayerError error, const std::string& file, int waitMilliseconds) {
    switch (error) {
    case FileMissing:
    case FileUnreadable:
    case FileEmpty:
    case FileTooLarge:
    case TooLong:
    case NotWave:
    case NoSamples:
    case TooManyChannels:
        return DescribeWaveError(static_cast<TWaveError>(error), file);
    case NoOutput:
        return "Aucune sortie son n'est disponible";
    case OutputSilent:
        return "Aucune sortie son n'est disponible : " + SilentServer(waitMilliseconds);
    default:
        return "Code d'erreur inconnu";
    }
}

// Why the chime could not sound, in the words of the start-up's failures.
QString ChimeCause(TPlayerError error, int waitMilliseconds) {
    return error == OutputSilent ? QString::fromStdString(SilentServer(waitMilliseconds))
                                 : QStringLiteral("aucune sortie son n'est disponible");
}

std::int64_t Now() {
    return BootClock().Nanoseconds();
}
constexpr std::int64_t Nanoseconds(int milliseconds) {
    return std::int64_t{milliseconds} * 1000000;
}
int Milliseconds(std::int64_t nanoseconds) {
    return static_cast<int>((std::max<std::int64_t>(nanoseconds, 0) + 999999) / 1000000);
}

// What Open finds: the decoded chime and the format to play it in, or the reason for failing.
struct TDecodedChime {
    TPlayerError error = NoError;
    TSoundOutput::TFormat format{};
    std::uint8_t silence = 0;
    std::vector<std::uint8_t> samples; // whole frames
    int frameSize = 1;
};

TDecodedChime Decode(const std::string& path) {
    TDecodedChime result;
    TWaveSound sound = ReadWaveFile(path);
    if (!sound) {
        result.error = static_cast<TPlayerError>(sound.Error);
        return result;
    }
    result.format.Rate = sound.Rate;
    result.format.Samples = sound.Format;
    result.format.Channels = static_cast<std::uint8_t>(sound.Channels);
    // What the output is fed once the sound has ended: the format's own silence, so an 8-bit
    // chime does not end on a click.
    result.silence = sound.Format == TSampleFormat::U8 ? 0x80 : 0x00;
    result.frameSize = sound.FrameBytes();
    result.samples = std::move(sound.Samples);
    return result;
}

} // namespace

struct TMediaPlayer::TImpl {
    // The sound and where it stands, shared with the output's thread; a device keeps the one it
    // pulls from until it is closed.
    struct TVoice {
        std::mutex lock;
        std::shared_ptr<const std::vector<std::uint8_t>> samples;
        std::uint32_t length = 0; // bytes
        std::uint8_t silence = 0;
        std::uint32_t position = 0;
        std::uint32_t tailBytes = 0; // silence given after the end
        std::uint32_t drainBytes = 0;
        bool endTold = false;
        std::uint64_t run = 0;   // one play from a place; an end told for an earlier one is stale
        std::uint64_t taken = 0; // every byte the output has taken, silence included
        // Told when the sound has ended; cleared when the player lets go of the sound.
        TMediaPlayer* owner = nullptr;

        void BeginRun() {
            tailBytes = 0;
            endTold = false;
            ++run;
        }
    };

    // The player as the output's worker reaches it: cleared, under the lock, when it goes.
    struct TLink {
        std::mutex lock;
        TMediaPlayer* player = nullptr;
    };

    // What the player has of one output, kept on the output's worker only (every call there
    // comes one after another, so it needs no lock): whether it started the sound system, and
    // the devices it opened and has not closed, each with the sound it pulls from.
    struct TLedger {
        std::shared_ptr<TSoundOutput> output;
        bool started = false;
        std::map<std::uint32_t, std::shared_ptr<TVoice>> devices;
    };

    bool open = false;
    TSoundOutput::TFormat format{};
    int frameSize = 1;
    int error = NoError;

    std::shared_ptr<TSoundOutput> output = SystemSoundOutput();
    std::vector<std::shared_ptr<TLedger>> ledgers; // one for each output the player has used
    std::shared_ptr<TLink> link = std::make_shared<TLink>();
    std::shared_ptr<TVoice> voice = std::make_shared<TVoice>();

    // The window's thread only.
    std::future<TDecodedChime> opening; // BeginOpen's work, until Open takes it
    std::string openingFile;
    std::uint32_t device = 0; // the device that plays
    bool chiming = false;     // Playing()
    bool waitingForOutput = false;
    std::int64_t deadline = 0; // of the wait for an output
    std::int64_t nextTry = 0;
    TPlayerError cause = NoError; // why the last try failed
    bool openAsked = false;       // an open is posted and its answer has not come
    std::int64_t openAskedAt = 0;
    std::uint64_t ticket = 0; // of the open asked last; the answer of an earlier one is stale
    std::int64_t lastPlay = 0;
    // The device that plays: the bytes its output had taken when last looked at, when that
    // changed, and when its sound should have ended at the latest.
    std::uint64_t taken = 0;
    std::int64_t takenAt = 0;
    std::int64_t runEnds = 0;
    QTimer* wake = nullptr;

    std::shared_ptr<TLedger> LedgerFor(const std::shared_ptr<TSoundOutput>& of) {
        for (const std::shared_ptr<TLedger>& ledger : ledgers) {
            if (ledger->output == of) {
                return ledger;
            }
        }
        auto ledger = std::make_shared<TLedger>();
        ledger->output = of;
        ledgers.push_back(ledger);
        return ledger;
    }

    // Calls `answer` with the player on its own thread, unless it has gone meanwhile.
    template <class TAnswer> static void Tell(const std::shared_ptr<TLink>& link, TAnswer answer) {
        const std::lock_guard<std::mutex> hold(link->lock);
        TMediaPlayer* player = link->player;
        if (player != nullptr) {
            QMetaObject::invokeMethod(
                player, [player, answer] { answer(*player); }, Qt::QueuedConnection);
        }
    }

    // A voice for the same sound, at its start, for a device of its own.
    std::shared_ptr<TVoice> FreshVoice(TMediaPlayer* owner) const {
        auto fresh = std::make_shared<TVoice>();
        const std::lock_guard<std::mutex> hold(voice->lock);
        fresh->samples = voice->samples;
        fresh->length = voice->length;
        fresh->silence = voice->silence;
        fresh->drainBytes = voice->drainBytes;
        fresh->run = voice->run + 1;
        fresh->owner = owner;
        return fresh;
    }

    // When the sound from where it stands now, the drain and the margin should be over.
    std::int64_t RunEnds(std::int64_t now) const {
        const std::int64_t bytesPerSecond = std::int64_t{format.Rate} * frameSize;
        std::int64_t left = 0;
        {
            const std::lock_guard<std::mutex> hold(voice->lock);
            left = std::int64_t{voice->length} - voice->position + voice->drainBytes;
        }
        return now + left * 1000000000 / std::max<std::int64_t>(bytesPerSecond, 1) +
               Nanoseconds(OverrunMilliseconds);
    }

    static void Fill(void* userdata, std::uint8_t* stream, int len) {
        auto* self = static_cast<TVoice*>(userdata);
        const std::lock_guard<std::mutex> hold(self->lock);
        const auto wanted = static_cast<std::uint32_t>(len);
        const std::uint32_t left = self->length - self->position;
        const std::uint32_t copied = std::min(wanted, left);
        if (copied > 0) {
            std::memcpy(stream, self->samples->data() + self->position, copied);
            self->position += copied;
        }
        if (copied < wanted) {
            std::memset(stream + copied, self->silence, wanted - copied);
        }
        self->taken += wanted;
        if (self->position == self->length) {
            self->tailBytes += wanted - copied;
            if (!self->endTold && self->tailBytes >= self->drainBytes) {
                self->endTold = true;
                const std::uint64_t run = self->run;
                TMediaPlayer* player = self->owner;
                if (player != nullptr) {
                    // The device can only be closed from outside this thread; the player lets
                    // go of the sound (clearing owner) under the same lock, so it is still there.
                    QMetaObject::invokeMethod(
                        player, [player, run] { player->SoundEnded(run); }, Qt::QueuedConnection);
                }
            }
        }
    }
};

namespace {
TEarlyPlayer* earlyPlayer = nullptr;
} // namespace

TEarlyPlayer::TEarlyPlayer(const QString& fileName)
    : player_(std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"))) {
    player_->FileName = fileName;
    player_->BeginOpen();
    earlyPlayer = this;
}

TEarlyPlayer::~TEarlyPlayer() {
    if (earlyPlayer == this) {
        earlyPlayer = nullptr;
    }
}

std::unique_ptr<TMediaPlayer> TakeEarlyPlayer(const QString& fileName) {
    if (earlyPlayer == nullptr || !earlyPlayer->player_ ||
        earlyPlayer->player_->FileName != fileName) {
        return nullptr;
    }
    return std::move(earlyPlayer->player_);
}

TMediaPlayer::TMediaPlayer(QObject* parent, const QString& name)
    : QObject(parent), impl_(std::make_unique<TImpl>()) {
    setObjectName(name);
    impl_->link->player = this;
    impl_->wake = new QTimer(this);
    impl_->wake->setSingleShot(true);
    impl_->wake->setTimerType(Qt::PreciseTimer);
    connect(impl_->wake, &QTimer::timeout, this, &TMediaPlayer::CatchUp);
}

TMediaPlayer::~TMediaPlayer() {
    Close();
    {
        const std::lock_guard<std::mutex> hold(impl_->link->lock);
        impl_->link->player = nullptr;
    }
    // After everything posted before, on the same worker: an open whose answer never reached the
    // player, a check still under way. What the player opened is closed, what it started stopped.
    // Waited for briefly, so that the program does not end with the sound system half stopped;
    // a sound server that does not answer is left behind.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseWaitMilliseconds);
    for (const std::shared_ptr<TImpl::TLedger>& ledger : impl_->ledgers) {
        auto stopped = std::make_shared<std::promise<void>>();
        std::future<void> done = stopped->get_future();
        try {
            ledger->output->Post([ledger, stopped] {
                for (const auto& [device, voice] : ledger->devices) {
                    ledger->output->Close(device);
                }
                ledger->devices.clear();
                if (ledger->started) {
                    ledger->output->Stop();
                    ledger->started = false;
                }
                stopped->set_value();
            });
            done.wait_until(until);
        } catch (const std::system_error&) {
            // No thread to be had at the end of the program: the system takes it all back.
        }
    }
}

bool TMediaPlayer::IsOpen() const {
    return impl_->open;
}
int TMediaPlayer::Error() const {
    return impl_->error;
}
bool TMediaPlayer::Playing() const {
    return impl_->chiming;
}
bool TMediaPlayer::Opening() const {
    return impl_->openAsked;
}

void TMediaPlayer::SetOutput(std::shared_ptr<TSoundOutput> output) {
    impl_->output = output != nullptr ? std::move(output) : SystemSoundOutput();
}

void TMediaPlayer::Close() {
    TImpl& d = *impl_;
    // An open begun is not waited for: whatever it started is stopped after it.
    d.opening = {};
    d.wake->stop();
    d.waitingForOutput = false;
    d.chiming = false;
    d.openAsked = false;
    ++d.ticket; // an open under way is closed when it answers
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        d.voice->owner = nullptr;
    }
    if (d.device != 0) {
        // Waited for briefly, so that a chime that plays stops with the player; a sound server
        // that does not answer is left behind, so that the end of the program does not wait.
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        const std::shared_ptr<TImpl::TLedger> ledger = d.LedgerFor(d.output);
        try {
            d.output->Post([ledger, device = d.device, closed] {
                ledger->output->Close(device);
                ledger->devices.erase(device);
                closed->set_value();
            });
            done.wait_for(std::chrono::milliseconds(CloseWaitMilliseconds));
        } catch (const std::system_error&) {
        }
        d.device = 0;
    }
    d.voice = std::make_shared<TImpl::TVoice>();
    d.open = false;
}

void TMediaPlayer::BeginOpen() {
    Close();
    TImpl& d = *impl_;
    d.openingFile = FileName.toStdString();
    auto found = std::make_shared<std::promise<TDecodedChime>>();
    std::future<TDecodedChime> opening = found->get_future();
    const std::shared_ptr<TImpl::TLedger> ledger = d.LedgerFor(d.output);
    try {
        d.output->Post([found, ledger, path = FileName.toLocal8Bit().toStdString()] {
            TDecodedChime chime = Decode(path);
            if (chime.error == NoError) {
                if (!ledger->started) {
                    ledger->started = ledger->output->Start();
                }
                // Make sure an output can be had now, rather than finding out when the time is
                // up. A tiny buffer: closing a device waits two buffer lengths for it to drain.
                TSoundOutput::TFormat probe = chime.format;
                probe.Frames = BufferFrames(probe.Rate, ProbeBufferMilliseconds);
                if (!ledger->started || !ledger->output->Probe(probe)) {
                    chime.error = NoOutput;
                    chime.samples.clear();
                }
            }
            found->set_value(std::move(chime));
        });
        d.opening = std::move(opening);
    } catch (const std::system_error&) {
        // No thread to be had: Open says there is no output.
    }
}

void TMediaPlayer::Open() {
    TImpl& d = *impl_;
    if (!d.opening.valid()) {
        BeginOpen();
    }
    const std::string file = d.openingFile;
    TDecodedChime chime;
    if (!d.opening.valid()) {
        chime.error = NoOutput;
    } else if (d.opening.wait_for(std::chrono::milliseconds(OutputWait)) !=
               std::future_status::ready) {
        // Left to the worker, which the sound server holds; what it decodes goes with it.
        d.opening = {};
        chime.error = OutputSilent;
    } else {
        chime = d.opening.get();
    }
    if (chime.error != NoError) {
        d.error = chime.error;
        throw EMCIDeviceError(Describe(chime.error, file, OutputWait));
    }

    d.format = chime.format;
    d.frameSize = chime.frameSize;
    d.voice = std::make_shared<TImpl::TVoice>();
    d.voice->length = static_cast<std::uint32_t>(chime.samples.size());
    d.voice->samples = std::make_shared<const std::vector<std::uint8_t>>(std::move(chime.samples));
    d.voice->silence = chime.silence;
    d.voice->drainBytes = static_cast<std::uint32_t>(static_cast<std::int64_t>(chime.format.Rate) *
                                                     DrainMilliseconds / 1000) *
                          static_cast<std::uint32_t>(chime.frameSize);
    d.voice->owner = this;
    d.open = true;
    d.error = NoError;
}

void TMediaPlayer::Play() {
    if (!impl_->open) {
        throw EMCIDeviceError::NoDeviceOpen();
    }
    TImpl& d = *impl_;
    const std::int64_t now = Now();
    // A device whose output stopped taking samples is given up on first: the chime is judged by
    // what really plays, not by a device being open.
    if (d.device != 0) {
        WatchDevice(now);
    }
    bool rewound = false;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        // A sound at its end starts again; one that plays goes on from where it is.
        if (d.voice->position == d.voice->length) {
            d.voice->position = 0;
            d.voice->BeginRun();
            rewound = true;
        } else if (d.device == 0) {
            d.voice->BeginRun();
        }
    }
    d.error = NoError;
    d.chiming = true;
    d.lastPlay = now;
    if (d.device != 0) {
        if (rewound) {
            d.runEnds = d.RunEnds(now);
        }
        return; // still playing, or draining after the end
    }
    d.waitingForOutput = true;
    d.cause = NoError;
    d.deadline = now + Nanoseconds(ChimeWait);
    if (!d.openAsked) {
        d.nextTry = now;
    }
    NextStep();
}

void TMediaPlayer::CatchUp() {
    NextStep();
}

// Whether the device that plays still takes samples, as it should by now; one that does not is
// given up on (closed on the worker, left there if it never returns). A Play made after its
// last sample was taken then waits for an output of its own.
bool TMediaPlayer::WatchDevice(std::int64_t now) {
    TImpl& d = *impl_;
    std::uint64_t taken = 0;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        taken = d.voice->taken;
    }
    if (taken != d.taken) {
        d.taken = taken;
        d.takenAt = now;
    }
    if (now - d.takenAt < Nanoseconds(StallWait) && now < d.runEnds) {
        return true;
    }
    const bool relied = d.lastPlay > d.takenAt;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        d.voice->owner = nullptr;
    }
    PostClose(std::exchange(d.device, 0), false);
    d.voice = d.FreshVoice(this);
    if (relied && d.chiming) {
        d.waitingForOutput = true;
        d.cause = NoError;
        d.deadline = d.lastPlay + Nanoseconds(ChimeWait);
        if (!d.openAsked) {
            d.nextTry = now;
        }
    } else {
        d.chiming = false;
    }
    return false;
}

void TMediaPlayer::NextStep() {
    TImpl& d = *impl_;
    d.wake->stop();
    const std::int64_t now = Now();
    if (d.device != 0) {
        if (WatchDevice(now)) {
            const std::int64_t next = std::min({now + Nanoseconds(WatchMilliseconds),
                                                d.takenAt + Nanoseconds(StallWait), d.runEnds});
            d.wake->start(Milliseconds(next - now));
            return;
        }
    }
    if (!d.waitingForOutput) {
        return;
    }
    if (now >= d.deadline) {
        GiveUp();
        return;
    }
    if (!d.openAsked && now >= d.nextTry) {
        PostOpen();
    }
    std::int64_t next = d.deadline;
    if (!d.openAsked) {
        next = std::min(next, d.nextTry);
    }
    d.wake->start(Milliseconds(next - now));
}

void TMediaPlayer::GiveUp() {
    TImpl& d = *impl_;
    d.wake->stop();
    d.waitingForOutput = false;
    d.chiming = false;
    TPlayerError cause = d.cause != NoError ? d.cause : OutputSilent;
    if (d.openAsked && Now() - d.openAskedAt >= Nanoseconds(OutputWait)) {
        cause = OutputSilent;
    }
    d.error = cause;
    Q_EMIT ChimeFailed(QStringLiteral("Le carillon n'a pas pu sonner : ") +
                       ChimeCause(cause, OutputWait));
}

void TMediaPlayer::PostOpen() {
    TImpl& d = *impl_;
    const std::int64_t now = Now();
    TSoundOutput::TFormat format = d.format;
    format.Frames = BufferFrames(format.Rate, PlayBufferMilliseconds);
    const std::uint64_t ticket = ++d.ticket;
    try {
        d.output->Post([ledger = d.LedgerFor(d.output), link = d.link, voice = d.voice, format,
                        ticket] {
            const std::uint32_t device = ledger->output->Open(format, &TImpl::Fill, voice.get());
            if (device != 0) {
                ledger->devices[device] = voice;
            }
            TImpl::Tell(link, [ticket, device](TMediaPlayer& player) {
                player.OpenAnswered(ticket, device);
            });
        });
        d.openAsked = true;
        d.openAskedAt = now;
    } catch (const std::system_error&) {
        // No thread to be had: as if no output had answered.
        d.error = PlayRefused;
        d.cause = NoOutput;
        d.nextTry = now + Nanoseconds(RetryInterval);
    }
}

void TMediaPlayer::OpenAnswered(std::uint64_t ticket, std::uint32_t device) {
    TImpl& d = *impl_;
    if (ticket != d.ticket || !d.openAsked) {
        if (device != 0) {
            PostClose(device, false); // asked before Close
        }
        return;
    }
    d.openAsked = false;
    if (device == 0) {
        d.error = PlayRefused;
        d.cause = NoOutput;
        d.nextTry = d.openAskedAt + Nanoseconds(RetryInterval);
    } else if (!d.waitingForOutput) {
        PostClose(device, false); // too late: the player gave up meanwhile
    } else {
        const std::int64_t now = Now();
        d.device = device;
        d.waitingForOutput = false;
        d.error = NoError;
        {
            const std::lock_guard<std::mutex> hold(d.voice->lock);
            d.taken = d.voice->taken;
        }
        d.takenAt = now;
        d.runEnds = d.RunEnds(now);
        Q_EMIT Started();
    }
    NextStep();
}

void TMediaPlayer::PostClose(std::uint32_t device, bool afterTheEnd) {
    TImpl& d = *impl_;
    try {
        d.output->Post([ledger = d.LedgerFor(d.output), link = d.link, device, afterTheEnd] {
            ledger->output->Close(device);
            ledger->devices.erase(device);
            if (afterTheEnd) {
                TImpl::Tell(link, [](TMediaPlayer& player) { player.Released(); });
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the device is left as it is, silent after the end.
        if (afterTheEnd) {
            Released();
        }
    }
}

void TMediaPlayer::Released() {
    TImpl& d = *impl_;
    if (!d.waitingForOutput && d.device == 0 && d.chiming) {
        d.chiming = false;
        Q_EMIT Finished();
    }
}

void TMediaPlayer::SoundEnded(std::uint64_t run) {
    TImpl& d = *impl_;
    if (d.device == 0) {
        return;
    }
    bool ended = false;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        ended = d.voice->endTold && d.voice->run == run && d.voice->position == d.voice->length;
    }
    if (ended) { // otherwise played again meanwhile
        d.wake->stop();
        PostClose(std::exchange(d.device, 0), true);
    }
}

std::int64_t TMediaPlayer::Length() const {
    const std::lock_guard<std::mutex> hold(impl_->voice->lock);
    return impl_->voice->length / impl_->frameSize;
}

std::int64_t TMediaPlayer::Position() const {
    const std::lock_guard<std::mutex> hold(impl_->voice->lock);
    return impl_->voice->position / impl_->frameSize;
}

void TMediaPlayer::SetPosition(std::int64_t frame) {
    TImpl::TVoice& voice = *impl_->voice;
    const std::lock_guard<std::mutex> hold(voice.lock);
    const std::int64_t frames = voice.length / impl_->frameSize;
    const auto bytes =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(frame, 0, frames) * impl_->frameSize);
    voice.position = bytes;
    if (bytes < voice.length) {
        voice.BeginRun();
    }
}
