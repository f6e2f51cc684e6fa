// backendprobe: what a sound back-end adds to a bare window's start-up. The baseline window, which
// before it is shown reads chimes.wav and checks that a sound output can be had, on a worker
// started before QApplication and joined before the window is shown, as Zovudaz must. Built once
// per back-end, each linked with that back-end alone, so that the libraries it maps and the memory
// it holds can be compared with the bare baseline:
//
//   backendprobe-sdl           SDL2: audio subsystem started, a device opened and closed
//   backendprobe-pulse-simple  libpulse-simple: a playback stream made and freed
//   backendprobe-alsa          ALSA: the "default" PCM opened for playback, set up and closed
//
// The window is the baseline's own (baseline/BaselineWindow.h), titled "Zovudaz baseline", so
// bench/run.sh and session.sh find it. A failed check is written to standard error and the
// program ends with status 1.

#include "BaselineWindow.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(BACKEND_SDL)
#include <SDL.h>
#elif defined(BACKEND_PULSE_SIMPLE)
#include <pulse/error.h>
#include <pulse/simple.h>
#elif defined(BACKEND_ALSA)
#include <alsa/asoundlib.h>
#else
#error "one of BACKEND_SDL, BACKEND_PULSE_SIMPLE, BACKEND_ALSA"
#endif

namespace {

// The chime's format, as bench/run.sh's null sink has it.
constexpr int Rate = 44100;
constexpr int Channels = 1;

std::string Check() {
    std::ifstream file("chimes.wav", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        return "chimes.wav unreadable";
    }
#if defined(BACKEND_SDL)
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return SDL_GetError();
    }
    SDL_AudioSpec wanted{};
    wanted.freq = Rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = Channels;
    wanted.samples = 64;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        return SDL_GetError();
    }
    SDL_CloseAudioDevice(device);
#elif defined(BACKEND_PULSE_SIMPLE)
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, Rate, Channels};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "backendprobe", PA_STREAM_PLAYBACK, nullptr, "check",
                                      &sampleFormat, nullptr, nullptr, &error);
    if (stream == nullptr) {
        return pa_strerror(error);
    }
    pa_simple_free(stream);
#elif defined(BACKEND_ALSA)
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
        return snd_strerror(error);
    }
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, Channels,
                               Rate, 1, 50000);
    snd_pcm_close(pcm);
    if (error < 0) {
        return snd_strerror(error);
    }
#endif
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::string failure;
    std::thread checker([&failure] { failure = Check(); });
    QApplication app(argc, argv);
    QMainWindow window;
    SetUpBaselineWindow(window);
    checker.join();
    if (!failure.empty()) {
        std::fprintf(stderr, "backendprobe: %s\n", failure.c_str());
        return 1;
    }
    window.show();
    return app.exec();
}
