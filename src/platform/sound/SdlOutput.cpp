#include "platform/sound/SdlOutput.h"

#include "platform/sound/SdlLibrary.h"

#include <strings.h>

#include <cstdlib>

std::uint16_t SdlFormat(TSampleFormat samples) {
    static_assert(sizeof(SDL_AudioFormat) == sizeof(std::uint16_t));
    switch (samples) {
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

namespace {

SDL_AudioSpec Wanted(const TSoundOutput::TFormat& format, TSoundOutput::TFill fill,
                     void* userdata) {
    SDL_AudioSpec wanted{};
    wanted.freq = format.Rate;
    wanted.format = SdlFormat(format.Samples);
    wanted.channels = format.Channels;
    wanted.samples = format.Frames;
    wanted.callback = fill;
    wanted.userdata = userdata;
    return wanted;
}

// SDL's audio, its subsystem started for as long as one user needs it. Every call comes on the
// output's one worker, so its state needs no lock.
class TSdlOutput final : public TSoundOutput {
public:
    bool Start() override {
        StartAudio();
        if (started_) {
            ++users_;
        }
        Forget();
        return started_;
    }

    void Stop() override {
        if (users_ > 0 && --users_ == 0 && started_) {
            sdl_->QuitSubSystem(SDL_INIT_AUDIO);
            started_ = false;
        }
        Forget();
    }

    bool Probe(const TFormat& format) override {
        SDL_AudioSpec wanted = Wanted(format, nullptr, nullptr);
        const SDL_AudioDeviceID device =
            started_ ? sdl_->OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0) : 0;
        if (device != 0) {
            sdl_->CloseAudioDevice(device);
        }
        Forget();
        return device != 0;
    }

    std::uint32_t Open(const TFormat& format, TFill fill, void* userdata) override {
        SDL_AudioSpec wanted = Wanted(format, fill, userdata);
        SDL_AudioDeviceID device =
            started_ ? sdl_->OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0) : 0;
        if (device == 0 && users_ > 0 && devices_ == 0) {
            // SDL 2.32 keeps the sound server's connection made when its audio started: once the
            // server has gone, every open fails on it, even after the server is back. Starting
            // the audio again connects afresh (a server that does not answer then holds this
            // worker, as it would hold an open). No device of the program is open to lose.
            if (started_) {
                sdl_->QuitSubSystem(SDL_INIT_AUDIO);
                started_ = false;
            }
            StartAudio();
            if (started_) {
                device = sdl_->OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
            }
        }
        if (device != 0) {
            ++devices_;
            sdl_->PauseAudioDevice(device, 0);
        }
        Forget();
        return device;
    }

    void Close(std::uint32_t device) override {
        sdl_->CloseAudioDevice(device);
        --devices_;
        Forget();
    }

private:
    void StartAudio() {
        if (started_) {
            return;
        }
        // Loaded here, the first time SDL is needed; where it cannot be, no output starts.
        sdl_ = SdlLibrary();
        if (sdl_ == nullptr) {
            return;
        }
        // SDL is not to catch SIGINT and SIGTERM: the program installs no handler of its own
        // either, and needs none (nothing is left unsaved), so those signals end it at once.
        sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl_->SetHint(SDL_HINT_APP_NAME, "Zovudaz");
        sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Carillon");
        started_ = sdl_->InitSubSystem(SDL_INIT_AUDIO) == 0;
    }

    // What SDL keeps for the calling thread (its error text) goes: SDL frees it only for threads
    // of its own, and the worker ends when no call is left.
    void Forget() const {
        if (sdl_ != nullptr) {
            sdl_->TLSCleanup();
        }
    }

    const TSdlLibrary* sdl_ = nullptr;
    bool started_ = false; // the subsystem runs
    int users_ = 0;        // starts not yet matched by a stop
    int devices_ = 0;      // open devices
};

} // namespace

std::shared_ptr<TSoundOutput> SdlSoundOutput() {
    static const std::shared_ptr<TSoundOutput> output = std::make_shared<TSdlOutput>();
    return output;
}

bool SdlDriverChosen() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver != nullptr && *driver != '\0' && strcasecmp(driver, "pulseaudio") != 0 &&
           strcasecmp(driver, "pulse") != 0;
}
