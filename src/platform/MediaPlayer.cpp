#include "MediaPlayer.h"

#include "Exceptions.h"

#include <SDL.h>

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What went wrong, as kept in Error(); the user reads the French text.
enum TPlayerError : int {
    NoError = 0,
    FileMissing,
    FileUnreadable,
    FileEmpty,
    FileTooLarge,
    TooLong,
    NotWave,
    NoSamples,
    NoOutput,
    OutputSilent,
    PlayRefused,
};

// A chime is a few seconds; anything far larger is not a chime.
constexpr off_t LargestFile = 256 * 1024 * 1024;

// The most sound kept, decoded: whichever of the two comes first.
constexpr std::int64_t LongestSeconds = 60;
constexpr std::int64_t LargestSamples = 16 * 1024 * 1024; // bytes

// Silence kept flowing after the last sample, so the sound server has played everything before
// the device is released.
constexpr int DrainMilliseconds = 200;

// The sample rates that sound cards play; a header outside them is not a chime (at 1 Hz one
// buffer would last minutes, at 2 GHz the drain alone would be hundreds of megabytes).
constexpr int LowestRate = 8000;
constexpr int HighestRate = 384000;

// Buffer lengths, in time. The device is released from the window's thread, and closing it waits
// two buffer lengths: with about 12 ms (512 frames at 44.1 kHz) the window never stalls noticeably
// and the sound server is asked for little latency. The start-up check only opens and closes.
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

std::string Describe(TPlayerError error, const std::string& file, int waitMilliseconds) {
    switch (error) {
    case FileMissing:
        return "Le fichier son " + file + " est introuvable";
    case FileUnreadable:
        return "Le fichier son " + file + " ne peut pas être lu";
    case FileEmpty:
        return "Le fichier son " + file + " est vide";
    case FileTooLarge:
        return "Le fichier son " + file + " est trop volumineux";
    case TooLong:
        return "Le fichier son " + file + " est trop long : un carillon dure au plus " +
               std::to_string(LongestSeconds) + " secondes et tient en " +
               std::to_string(LargestSamples / (1024 * 1024)) + " Mo";
    case NotWave:
        return "Le fichier son " + file +
               " n'est pas un fichier WAV valide ou son format n'est pas pris en charge";
    case NoSamples:
        return "Le fichier son " + file + " ne contient aucun son";
    case NoOutput:
        return "Aucune sortie son n'est disponible";
    case OutputSilent: {
        const int seconds = std::max(1, (waitMilliseconds + 999) / 1000);
        return "Aucune sortie son n'est disponible : le serveur de son n'a pas répondu en " +
               std::to_string(seconds) + (seconds > 1 ? " secondes" : " seconde");
    }
    default:
        return "Code d'erreur inconnu";
    }
}

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, off_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<Uint8*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes + done, size - done, offset + off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

Uint32 Little32(const Uint8* at) {
    return Uint32(at[0]) | Uint32(at[1]) << 8 | Uint32(at[2]) << 16 | Uint32(at[3]) << 24;
}
Uint16 Little16(const Uint8* at) {
    return static_cast<Uint16>(at[0] | at[1] << 8);
}

// What a WAV file's header declares, read before anything is decoded.
struct TWaveHeader {
    Uint16 coding = 0; // 1 PCM, 2 MS ADPCM, 3 float, 6 A-law, 7 mu-law, 0x11 IMA ADPCM
    Uint16 channels = 0;
    Uint32 rate = 0;
    Uint16 blockAlign = 0;
    Uint16 bits = 0;
    Uint16 framesPerBlock = 0;  // the ADPCM codings
    off_t end = 0;              // where the format and the samples end: nothing after is needed
    std::int64_t dataBytes = 0; // as many as the file holds, even if the header says more

    // The sound once decoded, as SDL makes it.
    std::int64_t Frames() const {
        if (coding == 2 || coding == 0x11) {
            const std::int64_t blocks = (dataBytes + blockAlign - 1) / blockAlign;
            const std::int64_t perBlock =
                framesPerBlock != 0 ? framesPerBlock : blockAlign * 2 / channels + 2;
            return blocks * perBlock;
        }
        return dataBytes / blockAlign;
    }
    std::int64_t SampleBytes() const {
        int size = 2; // the ADPCM codings, A-law and mu-law become 16 bits
        if (coding == 1 || coding == 3) {
            size = bits == 24 ? 4 : std::max(1, bits / 8);
        }
        return Frames() * channels * size;
    }
};

// Walks the chunks of the file; false when it is not a WAV file with a format and samples. A real
// file has a handful of chunks before its samples; a thousand is not a sound.
bool ReadWaveHeader(int fd, off_t fileSize, TWaveHeader& header) {
    Uint8 riff[12];
    if (!ReadAt(fd, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool format = false;
    bool data = false;
    off_t at = 12;
    for (int chunk = 0; chunk < 1000 && !(format && data) && at + 8 <= fileSize; ++chunk) {
        Uint8 head[8];
        if (!ReadAt(fd, at, head, sizeof head)) {
            return false;
        }
        const off_t size = Little32(head + 4);
        const off_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0 && !format) {
            Uint8 fmt[40] = {};
            const auto wanted = static_cast<std::size_t>(std::min<off_t>(size, sizeof fmt));
            if (size < 16 || !ReadAt(fd, body, fmt, wanted)) {
                return false;
            }
            header.coding = Little16(fmt);
            header.channels = Little16(fmt + 2);
            header.rate = Little32(fmt + 4);
            header.blockAlign = Little16(fmt + 12);
            header.bits = Little16(fmt + 14);
            if (size >= 20) {
                header.framesPerBlock = Little16(fmt + 18);
            }
            if (header.coding == 0xFFFE && size >= 26) {
                header.coding = Little16(fmt + 24); // the first bytes of the sub-format
            }
            header.end = std::max(header.end, body + size);
            format = true;
        } else if (std::memcmp(head, "data", 4) == 0 && !data) {
            header.dataBytes = std::min<off_t>(size, fileSize - body);
            header.end = std::max(header.end, body + header.dataBytes);
            data = true;
        }
        at = body + size + (size & 1);
    }
    return format && data && header.channels > 0 && header.blockAlign > 0;
}

// Reads the file, telling the causes apart; what the header declares is checked before the
// samples are read, so that a file that cannot be a chime is refused at once. Opened without
// blocking, so that a named pipe or a device cannot hold the start-up; only a plain file (or a
// link to one) is read.
TPlayerError ReadFile(const std::string& path, std::vector<Uint8>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? FileMissing : FileUnreadable;
    }
    struct stat status {};
    TWaveHeader header;
    TPlayerError result = NoError;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result = FileUnreadable;
    } else if (status.st_size == 0) {
        result = FileEmpty;
    } else if (status.st_size > LargestFile) {
        result = FileTooLarge;
    } else if (!ReadWaveHeader(fd, status.st_size, header) || header.rate < Uint32{LowestRate} ||
               header.rate > Uint32{HighestRate}) {
        result = NotWave;
    } else if (header.Frames() > LongestSeconds * header.rate ||
               header.SampleBytes() > LargestSamples) {
        result = TooLong;
    } else {
        bytes.resize(static_cast<std::size_t>(header.end));
        if (!ReadAt(fd, 0, bytes.data(), bytes.size())) {
            bytes.clear();
            result = FileUnreadable;
        }
    }
    ::close(fd);
    return result;
}

// What Open finds: the decoded samples (owned, from SDL_LoadWAV_RW) or the reason for failing.
struct TOpened {
    TPlayerError error = NoError;
    bool audioStarted = false; // SDL's audio subsystem was started, even if the check then failed
    SDL_AudioSpec audioSpec{};
    Uint8* samples = nullptr;
    Uint32 length = 0; // bytes, whole frames
    int frameSize = 1;
};

// Open's work, without a Qt object: it runs on the window's thread or on a worker. SDL allows its
// audio start, the WAV decode and opening and closing a device off the main thread.
TOpened Prepare(const std::string& path, bool audioStarted) {
    TOpened result;
    result.audioStarted = audioStarted;
    auto fail = [&](TPlayerError error) {
        if (result.samples != nullptr) {
            SDL_FreeWAV(result.samples);
            result.samples = nullptr;
        }
        result.error = error;
        return result;
    };

    std::vector<Uint8> bytes;
    if (const TPlayerError error = ReadFile(path, bytes)) {
        return fail(error);
    }

    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) {
        return fail(FileUnreadable);
    }
    if (SDL_LoadWAV_RW(source, 1, &result.audioSpec, &result.samples, &result.length) == nullptr) {
        result.samples = nullptr;
        return fail(NotWave);
    }
    const SDL_AudioSpec& audioSpec = result.audioSpec;
    if (audioSpec.freq < LowestRate || audioSpec.freq > HighestRate) {
        return fail(NotWave);
    }
    result.frameSize =
        static_cast<int>(SDL_AUDIO_BITSIZE(audioSpec.format) / 8) * audioSpec.channels;
    if (result.frameSize <= 0 || result.length < static_cast<Uint32>(result.frameSize)) {
        result.frameSize = 1;
        return fail(NoSamples);
    }
    // The header was checked, but the file may have changed since.
    if (result.length > LargestSamples ||
        result.length / static_cast<Uint32>(result.frameSize) >
            static_cast<Uint32>(LongestSeconds * audioSpec.freq)) {
        return fail(TooLong);
    }
    result.length -= result.length % static_cast<Uint32>(result.frameSize);

    if (!result.audioStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return fail(NoOutput);
        }
        result.audioStarted = true;
    }

    // Make sure an output can be had now, rather than finding out when the time is up.
    // A tiny buffer: closing a device waits two buffer lengths for it to drain.
    SDL_AudioSpec probe = audioSpec;
    probe.samples = BufferFrames(audioSpec.freq, ProbeBufferMilliseconds);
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

struct TMediaPlayer::TImpl {
    bool audioStarted = false; // the SDL audio subsystem is ours
    bool open = false;
    SDL_AudioSpec audioSpec{};
    Uint8* samples = nullptr; // owned, from SDL_LoadWAV_RW
    Uint32 length = 0;        // bytes
    int frameSize = 1;
    int error = NoError;

    SDL_AudioDeviceID device = 0; // GUI thread only

    // Shared with the audio thread; touched only with the device locked (SDL holds the same lock
    // around the callback) or while no device is open.
    Uint32 position = 0;
    Uint32 tailBytes = 0;
    Uint32 drainBytes = 0;
    bool releaseAsked = false;
    std::uint64_t generation = 0;

    QPointer<TMediaPlayer> owner;

    // An open begun on a worker (BeginOpen): the file's name as it was then, and what the worker
    // found, read only once it is done.
    std::thread opener;
    std::string openerFile;
    std::shared_ptr<TOpenJob> job;

    // Waits for the worker, at most `waitMilliseconds`, and hands over what it found; the SDL
    // audio subsystem it started is ours from then on. A worker that has not finished by then is
    // left to itself, and the open fails with OutputSilent.
    TOpened JoinOpener(int waitMilliseconds) {
        std::shared_ptr<TOpenJob> running = std::exchange(job, nullptr);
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
        auto* self = static_cast<TImpl*>(userdata);
        const auto wanted = static_cast<Uint32>(len);
        const Uint32 left = self->length - self->position;
        const Uint32 copied = std::min(wanted, left);
        if (copied > 0) {
            std::memcpy(stream, self->samples + self->position, copied);
            self->position += copied;
        }
        if (copied < wanted) {
            std::memset(stream + copied, self->audioSpec.silence, wanted - copied);
        }
        if (self->position == self->length) {
            self->tailBytes += wanted - copied;
            if (!self->releaseAsked && self->tailBytes >= self->drainBytes) {
                self->releaseAsked = true;
                const std::uint64_t generation = self->generation;
                TMediaPlayer* player = self->owner.data();
                if (player != nullptr) {
                    // The device can only be closed from outside this thread: the window's
                    // thread does it once it gets to this call.
                    QMetaObject::invokeMethod(
                        player, [player, generation] { player->ReleaseAfterEnd(generation); },
                        Qt::QueuedConnection);
                }
            }
        }
    }

    void Rewound() {
        tailBytes = 0;
        releaseAsked = false;
        ++generation;
    }

    void CloseDevice() {
        if (device != 0) {
            SDL_CloseAudioDevice(device);
            device = 0;
        }
    }
};

TMediaPlayer::TMediaPlayer(QObject* parent, const QString& name)
    : QObject(parent), impl_(std::make_unique<TImpl>()) {
    setObjectName(name);
    impl_->owner = this;
}

TMediaPlayer::~TMediaPlayer() {
    Close();
    if (impl_->audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool TMediaPlayer::IsOpen() const {
    return impl_->open;
}
int TMediaPlayer::Error() const {
    return impl_->error;
}
bool TMediaPlayer::Playing() const {
    return impl_->device != 0;
}

void TMediaPlayer::Close() {
    if (impl_->opener.joinable()) {
        const TOpened dropped = impl_->JoinOpener(OutputWait);
        if (dropped.samples != nullptr) {
            SDL_FreeWAV(dropped.samples);
        }
    }
    impl_->CloseDevice();
    if (impl_->samples != nullptr) {
        SDL_FreeWAV(impl_->samples);
        impl_->samples = nullptr;
    }
    impl_->length = 0;
    impl_->position = 0;
    impl_->open = false;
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
                    if (job->abandoned) {
                        // Nobody waits for it any more; the audio subsystem stays as it is, since
                        // the player may have started it again meanwhile.
                        if (result.samples != nullptr) {
                            SDL_FreeWAV(result.samples);
                        }
                    } else {
                        job->result = result;
                        job->done = true;
                    }
                }
                job->finished.notify_all();
                // What SDL keeps for this thread (its error text) goes with it; SDL frees it
                // only for threads of its own.
                SDL_TLSCleanup();
            });
        impl_->job = std::move(job);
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

    impl_->audioSpec = opened.audioSpec;
    impl_->samples = opened.samples;
    impl_->length = opened.length;
    impl_->frameSize = opened.frameSize;
    impl_->position = 0;
    impl_->drainBytes = static_cast<Uint32>(static_cast<std::int64_t>(opened.audioSpec.freq) *
                                            DrainMilliseconds / 1000) *
                        static_cast<Uint32>(opened.frameSize);
    impl_->open = true;
    impl_->error = NoError;
}

void TMediaPlayer::Play() {
    if (!impl_->open) {
        throw EMCIDeviceError::NoDeviceOpen();
    }
    TImpl& d = *impl_;
    if (d.device != 0) {
        // Still playing, or draining after the end: a sound at its end starts again, one that
        // plays goes on from where it is.
        SDL_LockAudioDevice(d.device);
        if (d.position == d.length) {
            d.position = 0;
            d.Rewound();
        }
        SDL_UnlockAudioDevice(d.device);
        d.error = NoError;
        return;
    }
    if (d.position == d.length) {
        d.position = 0;
    }
    d.Rewound();
    SDL_AudioSpec wanted = d.audioSpec;
    wanted.samples = BufferFrames(d.audioSpec.freq, PlayBufferMilliseconds);
    wanted.callback = &TImpl::Fill;
    wanted.userdata = &d;
    d.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (d.device == 0) {
        d.error = PlayRefused;
        return;
    }
    d.error = NoError;
    SDL_PauseAudioDevice(d.device, 0);
}

void TMediaPlayer::ReleaseAfterEnd(std::uint64_t generation) {
    TImpl& d = *impl_;
    if (d.device == 0) {
        return;
    }
    SDL_LockAudioDevice(d.device);
    const bool ended = d.releaseAsked && d.generation == generation && d.position == d.length;
    SDL_UnlockAudioDevice(d.device);
    if (!ended) {
        return; // played again meanwhile
    }
    d.CloseDevice();
    Q_EMIT Finished();
}

std::int64_t TMediaPlayer::Length() const {
    return impl_->length / impl_->frameSize;
}

std::int64_t TMediaPlayer::Position() const {
    TImpl& d = *impl_;
    if (d.device != 0) {
        SDL_LockAudioDevice(d.device);
    }
    const Uint32 position = d.position;
    if (d.device != 0) {
        SDL_UnlockAudioDevice(d.device);
    }
    return position / d.frameSize;
}

void TMediaPlayer::SetPosition(std::int64_t frame) {
    TImpl& d = *impl_;
    const std::int64_t frames = d.length / d.frameSize;
    const auto bytes =
        static_cast<Uint32>(std::clamp<std::int64_t>(frame, 0, frames) * d.frameSize);
    if (d.device != 0) {
        SDL_LockAudioDevice(d.device);
    }
    d.position = bytes;
    if (bytes < d.length) {
        d.Rewound();
    }
    if (d.device != 0) {
        SDL_UnlockAudioDevice(d.device);
    }
}
