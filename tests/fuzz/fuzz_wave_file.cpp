// Any bytes as chimes.wav: the reader either refuses them with one of its causes and nothing
// decoded, or gives a sound the player can hand to the output as it is: a known sample layout, a
// rate and channels the output takes, whole frames, within the limits of a chime. The same bytes
// always decode the same way.

#include "engine/WaveFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const TWaveSound sound = DecodeWave(bytes);
    switch (sound.Error) {
    case TWaveError::None:
        break;
    case TWaveError::FileEmpty:
    case TWaveError::TooLong:
    case TWaveError::NotWave:
    case TWaveError::NoSamples:
    case TWaveError::TooManyChannels:
        if (!sound.Samples.empty()) {
            Fail("samples kept with a failure");
        }
        if (DescribeWaveError(sound.Error, "./chimes.wav")
                .rfind("Le fichier son ./chimes.wav ", 0) != 0) {
            Fail("a failure without its text");
        }
        return 0;
    default:
        Fail("a cause that bytes in memory cannot have");
    }
    if (sound.Rate < WaveLowestRate || sound.Rate > WaveHighestRate) {
        Fail("a rate outside the limits");
    }
    if (sound.Channels < 1 || sound.Channels > WaveMostChannels) {
        Fail("a channel count the output does not take");
    }
    const int sampleBytes = sound.SampleBytes();
    if ((sound.Format == TSampleFormat::U8) != (sampleBytes == 1) ||
        (sound.Format == TSampleFormat::S16) != (sampleBytes == 2)) {
        Fail("a sample size that does not match the format");
    }
    const auto frameBytes = static_cast<std::size_t>(sound.FrameBytes());
    if (sound.Samples.empty() || sound.Samples.size() % frameBytes != 0) {
        Fail("not a whole number of frames");
    }
    if (static_cast<std::int64_t>(sound.Samples.size()) > WaveLargestSamples ||
        sound.Frames() > WaveLongestSeconds * sound.Rate) {
        Fail("a sound beyond the limits");
    }
    const TWaveSound again = DecodeWave(bytes);
    if (again.Error != sound.Error || again.Format != sound.Format || again.Rate != sound.Rate ||
        again.Channels != sound.Channels || again.Samples != sound.Samples) {
        Fail("the same bytes decode differently");
    }
    return 0;
}
