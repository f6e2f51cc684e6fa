#include "platform/MediaPlayer.h"

#include "engine/Clock.h"
#include "engine/Exceptions.h"
#include "engine/WaveFile.h"

#include <SDL.h>

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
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

// The buffer for a rate: the largest power of two of frames that lasts at most the given time.
Uint16 BufferFrames(int rate, int milliseconds) {
    const std::int64_t most =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(rate) * milliseconds / 1000);
    Uint16 frames = 1;
    while (frames < 0x8000 && std::int64_t{frames} * 2 <= most) {
        frames = static_cast<Uint16>(frames * 2);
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
        return DescribeWaveError(static_cast<TWaveError>(error), file);
    case NoOutput:
        return "Aucune sortie son n'est disponible";
    case OutputSilent:
        return "Aucune sortie son n'est disponible : " + SilentServer(waitMilliseconds);
    default:
        return "Code d'erreur inconnu";
    }
}

// What Open finds: the decoded samples or the reason for failing.
struct TOpened {
    TPlayerError error = NoError;
    bool audioStarted = false; // SDL's audio subsystem was started, even if the check then failed
    SDL_AudioSpec audioSpec{};
    std::vector<Uint8> samples; // whole frames
    int frameSize = 1;
};

SDL_AudioFormat SdlFormat(TSampleFormat format) {
    switch (format) {
    case TSampleFormat::U8:
        return AUDIO_U8;
    case TSampleFormat::S16:
        return AUDIO_S16LSB;
    case TSampleFormat::S32:
        return AUDIO_S32LSB;
    case TSampleFormat::F32:
        return AUDIO_F32LSB;
    }
    return AUDIO_S16LSB;
}

// Open's work, without a Qt object: it runs on the window's thread or on a worker. SDL allows its
// audio start, the WAV decode and opening and closing a device off the main thread.
TOpened Prepare(const std::string& path, bool audioStarted) {
    TOpened result;
    result.audioStarted = audioStarted;
    auto fail = [&](TPlayerError error) {
        result.samples.clear();
        result.error = error;
        return result;
    };

    TWaveSound sound = ReadWaveFile(path);
    if (!sound) {
        return fail(static_cast<TPlayerError>(sound.Error));
    }
    result.audioSpec.freq = sound.Rate;
    result.audioSpec.format = SdlFormat(sound.Format);
    result.audioSpec.channels = static_cast<Uint8>(sound.Channels);
    // What the output is fed once the sound has ended: the format's own silence, so an 8-bit
    // chime does not end on a click.
    result.audioSpec.silence = sound.Format == TSampleFormat::U8 ? 0x80 : 0x00;
    result.audioSpec.samples = 4096;
    result.frameSize = sound.FrameBytes();
    result.samples = std::move(sound.Samples);

    if (!result.audioStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return fail(NoOutput);
        }
        result.audioStarted = true;
    }

    // Make sure an output can be had now, rather than finding out when the time is up.
    // A tiny buffer: closing a device waits two buffer lengths for it to drain.
    SDL_AudioSpec probe = result.audioSpec;
    probe.samples = BufferFrames(probe.freq, ProbeBufferMilliseconds);
    probe.callback = nullptr;
    probe.userdata = nullptr;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &probe, nullptr, 0);
    if (device == 0) {
        return fail(NoOutput);
    }
    SDL_CloseAudioDevice(device);
    return result;
}

// An open done on a worker. The worker and the player share it, so that a worker that never comes
// back (a sound server that accepts the connection and never answers) can be left behind: it then
// frees what it decoded itself, whenever it ends.
struct TOpenJob {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    TOpened result;
};

void SetHints() {
    // SDL is not to catch SIGINT and SIGTERM: the program installs no handler of its own either,
    // and needs none (nothing is left unsaved), so those signals end it at once, as by default.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Zovudaz");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Carillon");
}

} // namespace

namespace {

// SDL's default output. Opening it starts SDL's audio thread for the device.
class TSdlOutput final : public TSoundOutput {
public:
    std::uint32_t Open(const TFormat& format, TFill fill, void* userdata) override {
        SDL_AudioSpec wanted{};
        wanted.freq = format.Rate;
        wanted.format = format.Format;
        wanted.channels = format.Channels;
        wanted.samples = format.Frames;
        wanted.callback = fill;
        wanted.userdata = userdata;
        SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) {
            // SDL 2.32 keeps the sound server's connection made when its audio started: once the
            // server has gone, every open fails on it, even after the server is back. Starting
            // the audio again connects afresh (a server that does not answer then holds this
            // worker, as it would hold an open). The caller makes one call at a time, and the
            // audio is not stopped while one is under way.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
            }
        }
        if (device != 0) {
            SDL_PauseAudioDevice(device, 0);
        }
        return device;
    }
    void Close(std::uint32_t device) override { SDL_CloseAudioDevice(device); }
};

// Calls to SDL's output that have not come back, in the whole program. While one is under way
// SDL's audio subsystem is not stopped: stopping it would wait for that call, or pull the
// subsystem from under it.
std::atomic<int> SdlCallsUnderWay{0};
// Players that started SDL's audio and ended while calls were under way: the last call to come
// back stops it in their place, so that each start of the subsystem is matched by one stop.
std::atomic<int> SdlStopsOwed{0};

void PaySdlStops() {
    for (int owed = SdlStopsOwed.exchange(0); owed > 0; --owed) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// How long Close waits for a call to the output that is under way, before it leaves it behind.
constexpr int CloseWaitMilliseconds = 250;

std::int64_t Now() {
    return BootClock().Nanoseconds();
}
constexpr std::int64_t Nanoseconds(int milliseconds) {
    return std::int64_t{milliseconds} * 1000000;
}

// Why the chime could not sound, in the words of the start-up's failures.
QString ChimeCause(TPlayerError error, int waitMilliseconds) {
    return error == OutputSilent ? QString::fromStdString(SilentServer(waitMilliseconds))
                                 : QStringLiteral("aucune sortie son n'est disponible");
}

} // namespace

std::shared_ptr<TSoundOutput> SystemSoundOutput() {
    static const std::shared_ptr<TSoundOutput> output = std::make_shared<TSdlOutput>();
    return output;
}

// One call to the output on a worker: an open or a close. The worker and the player share it,
// so that a call that never comes back can be left behind at the end: the worker then closes
// what it opened itself, whenever it comes back.
struct TMediaPlayer::TJob {
    std::mutex lock;
    std::condition_variable finished;
    bool opening = true;
    bool release = false; // a close after the end of the sound
    bool sdl = false;     // a call to SDL's output, counted in SdlCallsUnderWay
    std::int64_t started = 0;
    bool done = false;
    bool abandoned = false;
    std::uint32_t device = 0;
};

struct TMediaPlayer::TImpl {
    // The sound and where it stands, shared with the output's thread and with the workers, which
    // keep it for as long as a device may pull from it.
    struct TVoice {
        std::mutex lock;
        std::shared_ptr<Uint8> samples; // the decoded sound
        Uint32 length = 0;              // bytes
        Uint8 silence = 0;
        Uint32 position = 0;
        Uint32 tailBytes = 0;
        Uint32 drainBytes = 0;
        bool releaseAsked = false;
        std::uint64_t generation = 0;
        // Told when the sound has ended; cleared when the player lets go of the sound.
        TMediaPlayer* owner = nullptr;

        void Rewound() {
            tailBytes = 0;
            releaseAsked = false;
            ++generation;
        }
    };

    bool audioStarted = false; // the SDL audio subsystem is ours
    bool open = false;
    SDL_AudioSpec audioSpec{};
    int frameSize = 1;
    int error = NoError;

    std::shared_ptr<TSoundOutput> output = SystemSoundOutput();
    std::shared_ptr<TVoice> voice = std::make_shared<TVoice>();

    // The window's thread only. The device that plays, and the one call to the output under way;
    // never both at once.
    std::uint32_t device = 0;
    std::shared_ptr<TJob> job;
    bool chiming = false; // Playing()
    bool seeking = false; // the sound waits for an output
    std::int64_t deadline = 0;
    std::int64_t nextTry = 0;
    TPlayerError cause = NoError; // why the last try failed
    QTimer* wake = nullptr;

    // An open begun on a worker (BeginOpen): the file's name as it was then, and what the worker
    // found, read only once it is done.
    std::thread opener;
    std::string openerFile;
    std::shared_ptr<TOpenJob> openJob;

    // Waits for the worker, at most `waitMilliseconds`, and hands over what it found; the SDL
    // audio subsystem it started is ours from then on. A worker that has not finished by then is
    // left to itself, and the open fails with OutputSilent.
    TOpened JoinOpener(int waitMilliseconds) {
        std::shared_ptr<TOpenJob> running = std::exchange(openJob, nullptr);
        std::unique_lock<std::mutex> hold(running->lock);
        if (!running->finished.wait_for(hold, std::chrono::milliseconds(waitMilliseconds),
                                        [&] { return running->done; })) {
            running->abandoned = true;
            hold.unlock();
            opener.detach();
            TOpened silent;
            silent.error = OutputSilent;
            return silent;
        }
        TOpened result = std::exchange(running->result, TOpened{});
        hold.unlock();
        opener.join();
        audioStarted = result.audioStarted;
        return result;
    }

    static void SDLCALL Fill(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<TVoice*>(userdata);
        const std::lock_guard<std::mutex> hold(self->lock);
        const auto wanted = static_cast<Uint32>(len);
        const Uint32 left = self->length - self->position;
        const Uint32 copied = std::min(wanted, left);
        if (copied > 0) {
            std::memcpy(stream, self->samples.get() + self->position, copied);
            self->position += copied;
        }
        if (copied < wanted) {
            std::memset(stream + copied, self->silence, wanted - copied);
        }
        if (self->position == self->length) {
            self->tailBytes += wanted - copied;
            if (!self->releaseAsked && self->tailBytes >= self->drainBytes) {
                self->releaseAsked = true;
                const std::uint64_t generation = self->generation;
                TMediaPlayer* player = self->owner;
                if (player != nullptr) {
                    // The device can only be closed from outside this thread; the player lets
                    // go of the sound (clearing owner) under the same lock, so it is still there.
                    QMetaObject::invokeMethod(
                        player, [player, generation] { player->ReleaseAfterEnd(generation); },
                        Qt::QueuedConnection);
                }
            }
        }
    }

    // The end of a call to the output, on its worker: the player hears of it on its own thread,
    // unless it has left the call behind.
    static void Answer(TMediaPlayer* player, const std::shared_ptr<TJob>& job,
                       const std::shared_ptr<TSoundOutput>& output, std::uint32_t device) {
        bool closeIt = false;
        {
            const std::lock_guard<std::mutex> hold(job->lock);
            job->device = device;
            job->done = true;
            if (job->abandoned) {
                closeIt = job->opening && device != 0;
            } else {
                QMetaObject::invokeMethod(
                    player, [player, job] { player->JobDone(job); }, Qt::QueuedConnection);
            }
        }
        job->finished.notify_all();
        if (closeIt) {
            output->Close(device);
        }
        if (job->sdl && SdlCallsUnderWay.fetch_sub(1) == 1) {
            PaySdlStops();
        }
        // What SDL keeps for this thread (its error text) goes with it; SDL frees it only for
        // threads of its own.
        SDL_TLSCleanup();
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
    impl_->wake = new QTimer(this);
    impl_->wake->setSingleShot(true);
    impl_->wake->setTimerType(Qt::PreciseTimer);
    connect(impl_->wake, &QTimer::timeout, this, &TMediaPlayer::CatchUp);
}

TMediaPlayer::~TMediaPlayer() {
    Close();
    if (impl_->audioStarted) {
        // A call left behind may still be in SDL: the last one to come back stops the audio.
        SdlStopsOwed.fetch_add(1);
        if (SdlCallsUnderWay.load() == 0) {
            PaySdlStops();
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
    return impl_->job != nullptr && impl_->job->opening;
}

void TMediaPlayer::SetOutput(std::shared_ptr<TSoundOutput> output) {
    impl_->output = output != nullptr ? std::move(output) : SystemSoundOutput();
}

void TMediaPlayer::Close() {
    TImpl& d = *impl_;
    if (d.opener.joinable()) {
        d.JoinOpener(OutputWait);
    }
    d.wake->stop();
    d.seeking = false;
    d.chiming = false;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        d.voice->owner = nullptr;
    }
    if (d.device != 0) {
        StartClose(std::exchange(d.device, 0), false);
    }
    // A call under way is waited for briefly, so that a chime that plays stops with the player;
    // a sound server that does not answer is left behind, so that the end of the program does
    // not wait for it.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseWaitMilliseconds);
    while (d.job != nullptr) {
        const std::shared_ptr<TJob> job = std::exchange(d.job, nullptr);
        std::unique_lock<std::mutex> hold(job->lock);
        if (!job->finished.wait_until(hold, until, [&] { return job->done; })) {
            job->abandoned = true;
            break;
        }
        if (job->opening && job->device != 0) {
            hold.unlock();
            StartClose(job->device, false);
        }
    }
    d.voice = std::make_shared<TImpl::TVoice>();
    d.open = false;
}

void TMediaPlayer::BeginOpen() {
    Close();
    if (!impl_->audioStarted) {
        SetHints();
    }
    impl_->openerFile = FileName.toStdString();
    try {
        auto job = std::make_shared<TOpenJob>();
        impl_->opener = std::thread(
            [job, path = FileName.toLocal8Bit().toStdString(), started = impl_->audioStarted] {
                TOpened result = Prepare(path, started);
                {
                    std::lock_guard<std::mutex> hold(job->lock);
                    // Nobody waits for an abandoned one any more: what it decoded goes with it, and
                    // the audio subsystem stays as it is, since the player may have started it
                    // again meanwhile.
                    if (!job->abandoned) {
                        job->result = std::move(result);
                        job->done = true;
                    }
                }
                job->finished.notify_all();
                // What SDL keeps for this thread (its error text) goes with it; SDL frees it
                // only for threads of its own.
                SDL_TLSCleanup();
            });
        impl_->openJob = std::move(job);
    } catch (const std::system_error&) {
        // No thread to be had: Open does the work itself.
    }
}

void TMediaPlayer::Open() {
    if (!impl_->opener.joinable()) {
        // The work is done on a worker all the same, so that the wait for the output is bounded.
        BeginOpen();
    }
    std::string file;
    TOpened opened;
    if (impl_->opener.joinable()) {
        file = std::move(impl_->openerFile);
        opened = impl_->JoinOpener(OutputWait);
    } else {
        Close();
        file = FileName.toStdString();
        if (!impl_->audioStarted) {
            SetHints();
        }
        opened = Prepare(FileName.toLocal8Bit().toStdString(), impl_->audioStarted);
        impl_->audioStarted = opened.audioStarted;
    }
    if (opened.error != NoError) {
        impl_->error = opened.error;
        throw EMCIDeviceError(Describe(opened.error, file, OutputWait));
    }

    TImpl& d = *impl_;
    d.audioSpec = opened.audioSpec;
    d.frameSize = opened.frameSize;
    d.voice = std::make_shared<TImpl::TVoice>();
    auto samples = std::make_shared<std::vector<Uint8>>(std::move(opened.samples));
    d.voice->length = static_cast<Uint32>(samples->size());
    d.voice->samples = std::shared_ptr<Uint8>(samples, samples->data());
    d.voice->silence = opened.audioSpec.silence;
    d.voice->drainBytes = static_cast<Uint32>(static_cast<std::int64_t>(opened.audioSpec.freq) *
                                              DrainMilliseconds / 1000) *
                          static_cast<Uint32>(opened.frameSize);
    d.voice->owner = this;
    d.open = true;
    d.error = NoError;
}

void TMediaPlayer::Play() {
    if (!impl_->open) {
        throw EMCIDeviceError::NoDeviceOpen();
    }
    TImpl& d = *impl_;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        // A sound at its end starts again; one that plays goes on from where it is.
        if (d.voice->position == d.voice->length) {
            d.voice->position = 0;
            d.voice->Rewound();
        } else if (d.device == 0) {
            d.voice->Rewound();
        }
    }
    d.error = NoError;
    d.chiming = true;
    if (d.device != 0) {
        return; // still playing, or draining after the end
    }
    d.seeking = true;
    d.cause = NoError;
    d.deadline = Now() + Nanoseconds(ChimeWait);
    if (d.job == nullptr) {
        d.nextTry = Now();
    }
    Pursue();
}

void TMediaPlayer::CatchUp() {
    Pursue();
}

void TMediaPlayer::Pursue() {
    TImpl& d = *impl_;
    d.wake->stop();
    if (!d.seeking) {
        return;
    }
    const std::int64_t now = Now();
    if (now >= d.deadline) {
        GiveUp();
        return;
    }
    if (d.job == nullptr && now >= d.nextTry) {
        StartOpen();
    }
    std::int64_t next = d.deadline;
    if (d.job == nullptr) {
        next = std::min(next, d.nextTry);
    }
    d.wake->start(static_cast<int>((std::max<std::int64_t>(next - now, 0) + 999999) / 1000000));
}

void TMediaPlayer::GiveUp() {
    TImpl& d = *impl_;
    d.wake->stop();
    d.seeking = false;
    d.chiming = false;
    TPlayerError cause = d.cause != NoError ? d.cause : OutputSilent;
    if (d.job != nullptr && Now() - d.job->started >= Nanoseconds(OutputWait)) {
        cause = OutputSilent;
    }
    d.error = cause;
    Q_EMIT ChimeFailed(QStringLiteral("Le carillon n'a pas pu sonner : ") +
                       ChimeCause(cause, OutputWait));
}

void TMediaPlayer::StartOpen() {
    TImpl& d = *impl_;
    auto job = std::make_shared<TJob>();
    job->started = Now();
    const TSoundOutput::TFormat format{d.audioSpec.freq, d.audioSpec.format, d.audioSpec.channels,
                                       BufferFrames(d.audioSpec.freq, PlayBufferMilliseconds)};
    job->sdl = d.output == SystemSoundOutput();
    if (job->sdl) {
        SdlCallsUnderWay.fetch_add(1);
    }
    try {
        std::thread([this, job, output = d.output, voice = d.voice, format] {
            const std::uint32_t device = output->Open(format, &TImpl::Fill, voice.get());
            TImpl::Answer(this, job, output, device);
        }).detach();
        d.job = std::move(job);
    } catch (const std::system_error&) {
        // No thread to be had: as if no output had answered.
        if (job->sdl) {
            SdlCallsUnderWay.fetch_sub(1);
        }
        d.error = PlayRefused;
        d.cause = NoOutput;
        d.nextTry = job->started + Nanoseconds(RetryInterval);
    }
}

void TMediaPlayer::StartClose(std::uint32_t device, bool release) {
    TImpl& d = *impl_;
    auto job = std::make_shared<TJob>();
    job->opening = false;
    job->release = release;
    job->started = Now();
    job->sdl = d.output == SystemSoundOutput();
    if (job->sdl) {
        SdlCallsUnderWay.fetch_add(1);
    }
    try {
        std::thread([this, job, output = d.output, voice = d.voice, device] {
            output->Close(device);
            TImpl::Answer(this, job, output, 0);
        }).detach();
        d.job = std::move(job);
    } catch (const std::system_error&) {
        if (job->sdl) {
            SdlCallsUnderWay.fetch_sub(1);
        }
        d.output->Close(device);
        if (release) {
            d.chiming = d.seeking;
            Q_EMIT Finished();
        }
    }
}

void TMediaPlayer::JobDone(const std::shared_ptr<TJob>& job) {
    TImpl& d = *impl_;
    if (job != d.job) {
        return; // Close took it already
    }
    d.job.reset();
    if (job->opening) {
        if (job->device == 0) {
            d.error = PlayRefused;
            d.cause = NoOutput;
            d.nextTry = job->started + Nanoseconds(RetryInterval);
        } else if (!d.seeking) {
            // Too late: the player gave up meanwhile.
            StartClose(job->device, false);
            return;
        } else {
            d.device = job->device;
            d.seeking = false;
            d.error = NoError;
            d.wake->stop();
            Q_EMIT Started();
            return;
        }
    } else {
        if (job->release && !d.seeking) {
            d.chiming = false;
            Q_EMIT Finished();
        }
        d.nextTry = Now();
    }
    Pursue();
}

void TMediaPlayer::ReleaseAfterEnd(std::uint64_t generation) {
    TImpl& d = *impl_;
    if (d.device == 0) {
        return;
    }
    bool ended = false;
    {
        const std::lock_guard<std::mutex> hold(d.voice->lock);
        ended = d.voice->releaseAsked && d.voice->generation == generation &&
                d.voice->position == d.voice->length;
    }
    if (ended) { // otherwise played again meanwhile
        StartClose(std::exchange(d.device, 0), true);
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
        static_cast<Uint32>(std::clamp<std::int64_t>(frame, 0, frames) * impl_->frameSize);
    voice.position = bytes;
    if (bytes < voice.length) {
        voice.Rewound();
    }
}
