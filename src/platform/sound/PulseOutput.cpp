#include "platform/sound/PulseOutput.h"

#include "platform/sound/SdlOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <map>

namespace {

// How much of the chime the server is asked to hold ahead of what it plays. A chime needs no low
// latency, and a buffer of a few milliseconds runs dry on a busy machine: the server then plays a
// gap of silence and drops the samples it skipped.
constexpr int AheadMilliseconds = 100;

pa_sample_format_t PulseFormat(TSampleFormat samples) {
    switch (samples) {
    case TSampleFormat::U8:
        return PA_SAMPLE_U8;
    case TSampleFormat::S16:
        return PA_SAMPLE_S16LE;
    case TSampleFormat::S32:
        return PA_SAMPLE_S32LE;
    case TSampleFormat::F32:
        return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_S16LE;
}

int SampleBytes(TSampleFormat samples) {
    return samples == TSampleFormat::U8 ? 1 : samples == TSampleFormat::S16 ? 2 : 4;
}

// The sound server's own client: libpulse's asynchronous API on a main loop thread of its own,
// every call checked. PulseAudio and PipeWire (through its PulseAudio service) answer it. Where
// no server answers when the sound system starts (an ALSA system), or where SDL_AUDIODRIVER
// names another of SDL's drivers (the tests' "dummy" and "disk"), SDL plays instead. Every call
// comes on the output's one worker, so its own state needs no lock; libpulse's objects are
// touched under the main loop's lock.
class TPulseOutput final : public TSoundOutput {
public:
    bool Start() override {
        if (users_ == 0) {
            bySdl_ = SdlDriverChosen() || !Connect();
        }
        if (bySdl_ && !sdl_->Start()) {
            return false;
        }
        ++users_;
        return true;
    }

    void Stop() override {
        if (users_ == 0) {
            return;
        }
        if (bySdl_) {
            sdl_->Stop();
        }
        if (--users_ == 0) {
            Disconnect();
        }
    }

    bool Probe(const TFormat& format) override {
        if (bySdl_) {
            return sdl_->Probe(format);
        }
        const std::uint32_t device = Open(format, nullptr, nullptr);
        if (device != 0) {
            Close(device);
        }
        return device != 0;
    }

    std::uint32_t Open(const TFormat& format, TFill fill, void* userdata) override {
        if (bySdl_) {
            return sdl_->Open(format, fill, userdata);
        }
        if (users_ == 0) {
            return 0;
        }
        // A server that went away (or was restarted) since: a new connection, once the devices
        // of the old one are closed.
        if (!Ready() && streams_.empty()) {
            Disconnect();
            Connect();
        }
        if (!Ready()) {
            return 0;
        }
        auto playing = std::make_unique<TPlaying>();
        playing->fill = fill;
        playing->userdata = userdata;
        playing->frameBytes = static_cast<std::size_t>(SampleBytes(format.Samples)) *
                              std::max<std::size_t>(format.Channels, 1);
        pa_threaded_mainloop_lock(loop_);
        pa_stream* stream = NewStream(format);
        bool ready = false;
        if (stream != nullptr) {
            pa_stream_set_state_callback(stream, &TPulseOutput::StreamChanged, loop_);
            if (fill != nullptr) {
                pa_stream_set_write_callback(stream, &TPulseOutput::Write, playing.get());
            }
            pa_buffer_attr buffer{};
            buffer.maxlength = static_cast<std::uint32_t>(-1);
            const std::size_t ahead = std::max<std::size_t>(
                format.Frames, static_cast<std::size_t>(format.Rate) * AheadMilliseconds / 1000);
            buffer.tlength = static_cast<std::uint32_t>(ahead * playing->frameBytes);
            buffer.prebuf = static_cast<std::uint32_t>(-1);
            buffer.minreq = static_cast<std::uint32_t>(-1);
            buffer.fragsize = static_cast<std::uint32_t>(-1);
            if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY,
                                           nullptr, nullptr) == 0) {
                ready = WaitFor(stream);
            }
            if (!ready) {
                Release(stream);
                stream = nullptr;
            }
        }
        pa_threaded_mainloop_unlock(loop_);
        if (!ready) {
            return 0;
        }
        playing->stream = stream;
        const std::uint32_t device = ++lastDevice_;
        streams_[device] = std::move(playing);
        return device;
    }

    void Close(std::uint32_t device) override {
        if (bySdl_) {
            sdl_->Close(device);
            return;
        }
        const auto found = streams_.find(device);
        if (found == streams_.end()) {
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        Release(found->second->stream);
        pa_threaded_mainloop_unlock(loop_);
        streams_.erase(found);
    }

private:
    // A device that plays: what fills it.
    struct TPlaying {
        pa_stream* stream = nullptr;
        TFill fill = nullptr;
        void* userdata = nullptr;
        std::size_t frameBytes = 1;
    };

    static void ContextChanged(pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void StreamChanged(pa_stream*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // On the main loop's thread: as many whole frames as the server asks for.
    static void Write(pa_stream* stream, std::size_t bytes, void* data) {
        auto* playing = static_cast<TPlaying*>(data);
        while (bytes >= playing->frameBytes) {
            void* buffer = nullptr;
            std::size_t length = bytes;
            if (pa_stream_begin_write(stream, &buffer, &length) < 0 || buffer == nullptr) {
                return;
            }
            length = std::min(length, bytes);
            length -= length % playing->frameBytes;
            if (length == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            playing->fill(playing->userdata, static_cast<std::uint8_t*>(buffer),
                          static_cast<int>(length));
            if (pa_stream_write(stream, buffer, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                return;
            }
            bytes -= length;
        }
    }

    bool Ready() const {
        if (loop_ == nullptr || context_ == nullptr) {
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop_);
        return ready;
    }

    // Connects to the sound server; a server that does not answer holds the worker here.
    bool Connect() {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr) {
            return false;
        }
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        pa_proplist* properties = pa_proplist_new();
        if (properties != nullptr) {
            pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Zovudaz");
            context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Zovudaz",
                                                    properties);
            pa_proplist_free(properties);
        }
        bool ready = false;
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, &TPulseOutput::ContextChanged, loop_);
            // The program never starts a sound server of its own.
            if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0) {
                for (;;) {
                    const pa_context_state_t state = pa_context_get_state(context_);
                    if (state == PA_CONTEXT_READY) {
                        ready = true;
                        break;
                    }
                    if (!PA_CONTEXT_IS_GOOD(state)) {
                        break;
                    }
                    pa_threaded_mainloop_wait(loop_);
                }
            }
        }
        pa_threaded_mainloop_unlock(loop_);
        if (!ready) {
            Disconnect();
        }
        return ready;
    }

    void Disconnect() {
        if (loop_ == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(loop_);
        for (auto& [device, playing] : streams_) {
            Release(playing->stream);
        }
        streams_.clear();
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

    // Under the loop's lock.
    pa_stream* NewStream(const TFormat& format) {
        pa_sample_spec sampleFormat{};
        sampleFormat.format = PulseFormat(format.Samples);
        sampleFormat.rate = static_cast<std::uint32_t>(format.Rate);
        sampleFormat.channels = format.Channels;
        if (pa_sample_spec_valid(&sampleFormat) == 0) {
            return nullptr;
        }
        pa_channel_map map{};
        if (pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) ==
            nullptr) {
            return nullptr;
        }
        pa_proplist* properties = pa_proplist_new();
        if (properties == nullptr) {
            return nullptr;
        }
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Carillon");
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        pa_stream* stream =
            pa_stream_new_with_proplist(context_, "Carillon", &sampleFormat, &map, properties);
        pa_proplist_free(properties);
        return stream;
    }

    // Under the loop's lock: until the stream plays, or fails with its connection.
    bool WaitFor(pa_stream* stream) {
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) {
                return true;
            }
            if (!PA_STREAM_IS_GOOD(state)) {
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Under the loop's lock: no callback comes for the stream once this returns.
    static void Release(pa_stream* stream) {
        if (stream == nullptr) {
            return;
        }
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            pa_stream_disconnect(stream);
        }
        pa_stream_unref(stream);
    }

    std::shared_ptr<TSoundOutput> sdl_ = SdlSoundOutput();
    bool bySdl_ = false;
    int users_ = 0;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::map<std::uint32_t, std::unique_ptr<TPlaying>> streams_;
    std::uint32_t lastDevice_ = 0;
};

} // namespace

std::shared_ptr<TSoundOutput> SystemSoundOutput() {
    static const std::shared_ptr<TSoundOutput> output = std::make_shared<TPulseOutput>();
    return output;
}
