/*
 * Checks the WAV decoder from four sides: a table of generated files with the cause or the format
 * each must give, samples worked out by hand for the companded and ADPCM codings, sox's own
 * decoding of files sox wrote, and files on disk with a bound on the bytes read. The generated
 * files sit in one map, looked up by name: a row without a file fails at the lookup, and a file
 * without a row fails in a test of its own. The disk tests compare an accepted file with the same
 * bytes decoded from memory, so a wrong sample shows in the earlier parts, not there.
 */
#include "../support/WaveCases.h"
#include "TestSupport.h"
#include "engine/WaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace wavecases;

namespace {

const std::map<std::string, Bytes>& CaseBytes() {
    // Built at the first call, which may come while a table of parameters is being made, before
    // any test runs. The references handed out stay good for the rest of the run.
    static const std::map<std::string, Bytes> cases = [] {
        std::map<std::string, Bytes> byName;
        for (TWaveCase& wave : WaveCases()) {
            // emplace keeps the first of two cases that share a name, so a second one would go
            // untested.
            byName.emplace(wave.name, std::move(wave.bytes));
        }
        return byName;
    }();
    return cases;
}

const Bytes& CaseNamed(const std::string& name) {
    const auto found = CaseBytes().find(name);
    if (found == CaseBytes().end()) {
        // An unknown name is recorded as a failure, and the caller goes on with an empty file.
        // That one is static because a reference to it is returned.
        ADD_FAILURE() << "no case named " << name;
        static const Bytes none;
        return none;
    }
    return found->second;
}

// The body of the first data chunk (the test files have a 16- to 40-byte format first).
Bytes DataBody(const Bytes& file) {
    // The chunks begin after the 12 bytes of "RIFF", its length and "WAVE". The loop asks for a
    // whole 8-byte chunk head, which also keeps the subtraction for the bytes held from going
    // below zero.
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        // The length is stored low byte first. The top byte is widened before its shift, since
        // 0x80 << 24 does not fit in an int.
        const std::size_t size =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::size_t{file[at + 7]} << 24;
        if (std::equal(file.begin() + at, file.begin() + at + 4, "data")) {
            // A chunk may claim more than the file has; only the bytes really there count.
            const std::size_t held = std::min(size, file.size() - at - 8);
            return Bytes(file.begin() + at + 8, file.begin() + at + 8 + held);
        }
        // A chunk of odd length is followed by a padding byte: a body of 3 bytes moves on by 8 + 3
        // + 1 = 12.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Joins two bytes, the low one first: 0x84 and 0x82 make 33412, which the cast turns into -32124.
// at() throws when the decoder gave too few samples, so the test fails instead of reading past the
// end.
std::int16_t Sample16(const TWaveSound& sound, std::size_t index) {
    return static_cast<std::int16_t>(sound.Samples.at(index * 2) | sound.Samples.at(index * 2 + 1)
                                                                       << 8);
}

// Counts single samples, not frames: in stereo, 4 samples are two frames, left and right in turn.
// Samples after the first `count` are not looked at.
std::vector<std::int16_t> Samples16(const TWaveSound& sound, std::size_t count) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(Sample16(sound, i));
    }
    return out;
}

} // namespace

// ---- Every test file: the cause, or what the player gets.

struct TDecodeCase {
    // Also the key into the generated files. A row for a refused file stops after the error and
    // leaves the other fields at their defaults, which are not compared.
    const char* name;
    TWaveError error;
    TSampleFormat format = TSampleFormat::S16;
    int rate = 0;
    int channels = 0;
    // A frame is one sample for each channel, so this does not grow with the channels.
    std::int64_t frames = 0;
};

// Empty: it ties the table's type to the test, which runs once for each row.
class WaveDecodeTest : public ::testing::TestWithParam<TDecodeCase> {};

// An error of the wrong kind ends the test at once, since the other fields would then mean
// nothing.
TEST_P(WaveDecodeTest, GivesTheCauseOrTheSound) {
    const TDecodeCase& expected = GetParam();
    const TWaveSound sound = DecodeWave(CaseNamed(expected.name));
    ASSERT_EQ(sound.Error, expected.error);
    if (expected.error != TWaveError::None) {
        // A refused file must not hand over the part decoded before the fault was found.
        EXPECT_TRUE(sound.Samples.empty());
        return;
    }
    EXPECT_EQ(sound.Format, expected.format);
    EXPECT_EQ(sound.Rate, expected.rate);
    EXPECT_EQ(sound.Channels, expected.channels);
    EXPECT_EQ(sound.Frames(), expected.frames);
    // The player is to get whole frames only: a leftover byte or half a frame at the end of the
    // data must have been dropped.
    EXPECT_EQ(sound.Samples.size() % static_cast<std::size_t>(sound.FrameBytes()), 0U);
}

namespace {
// With these names and the `using enum` below, a row of the table reads as cause, format, rate,
// channels and frames.
constexpr TWaveError Ok = TWaveError::None;
constexpr TWaveError NotWave = TWaveError::NotWave;
constexpr TWaveError NoSamples = TWaveError::NoSamples;
constexpr TWaveError TooManyChannels = TWaveError::TooManyChannels;
using enum TSampleFormat;
} // namespace

// The format is the decoded one: 24-bit samples come out as S32, and the law and ADPCM codings as
// S16. Frames written as a product are blocks times frames in each. For instance, a mono MS ADPCM
// block of 256 bytes holds 2 samples in its 7 header bytes and two codes in each of the other 249,
// so 500; a mono IMA block of that size holds 1 + 252 * 2 = 505. Limits are tried on both sides,
// such as rates 7999 and 8000.
const TDecodeCase DecodeCases[] = {
    // Every coding.
    TDecodeCase{"pcm8 mono", Ok, U8, 8000, 1, 800},
    TDecodeCase{"pcm16 stereo", Ok, S16, 44100, 2, 1000},
    TDecodeCase{"pcm24 mono", Ok, S32, 48000, 1, 700},
    TDecodeCase{"pcm24 stereo", Ok, S32, 96000, 2, 333},
    TDecodeCase{"pcm32 stereo", Ok, S32, 44100, 2, 500},
    TDecodeCase{"pcm8 8 channels", Ok, U8, 8000, 8, 20},
    TDecodeCase{"float mono", Ok, F32, 44100, 1, 1000},
    TDecodeCase{"float stereo with size", Ok, F32, 48000, 2, 500},
    TDecodeCase{"alaw mono", Ok, S16, 8000, 1, 512},
    TDecodeCase{"mulaw stereo", Ok, S16, 8000, 2, 256},
    TDecodeCase{"ms adpcm mono", Ok, S16, 22050, 1, 6 * 500},
    TDecodeCase{"ms adpcm stereo", Ok, S16, 44100, 2, 5 * 500},
    TDecodeCase{"ms adpcm frames per block unset", Ok, S16, 11025, 1, 9 * 116},
    TDecodeCase{"ms adpcm fewer frames than the block holds", Ok, S16, 11025, 2, 9 * 30},
    TDecodeCase{"ms adpcm more pairs than its blocks name", Ok, S16, 8000, 1, 9 * 244},
    // Blocks that name a pair past the standard seven.
    TDecodeCase{"ms adpcm own coefficients", NotWave},
    TDecodeCase{"ms adpcm last block cut", Ok, S16, 22050, 1, 3 * 500},
    TDecodeCase{"ima adpcm mono", Ok, S16, 22050, 1, 6 * 505},
    TDecodeCase{"ima adpcm stereo", Ok, S16, 44100, 2, 4 * 1017},
    TDecodeCase{"ima adpcm four channels", Ok, S16, 16000, 4, 5 * 113},
    TDecodeCase{"ima adpcm frames per block unset", Ok, S16, 8000, 1, 10 * 65},
    TDecodeCase{"ima adpcm stereo, a short last group", Ok, S16, 8000, 2, 7 * 13},
    TDecodeCase{"ima adpcm last block cut", Ok, S16, 22050, 1, 2 * 505},
    TDecodeCase{"ima adpcm blocks too short for their codes", NoSamples},
    TDecodeCase{"extensible pcm16", Ok, S16, 44100, 2, 1000},
    TDecodeCase{"extensible pcm24 in 24", Ok, S32, 48000, 1, 1000},
    TDecodeCase{"extensible float", Ok, F32, 44100, 1, 500},
    TDecodeCase{"extensible alaw", Ok, S16, 8000, 2, 256},
    TDecodeCase{"extensible mulaw", Ok, S16, 8000, 1, 512},
    // The channel mask stands where the coefficients' count would be.
    TDecodeCase{"extensible ms adpcm", NotWave},
    // A fact chunk does not shorten the sound.
    TDecodeCase{"ms adpcm with a short fact chunk", Ok, S16, 22050, 1, 3 * 500},
    TDecodeCase{"pcm16 with a short fact chunk", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"extensible ima adpcm", Ok, S16, 22050, 1, 3 * 505},
    // Layouts.
    TDecodeCase{"chunks before and after", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"odd chunk padded", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"odd data length", Ok, S16, 44100, 1, 500},
    TDecodeCase{"format padded to 18", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"two formats, the first counts", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"two data chunks, the first counts", Ok, S16, 44100, 1, 100},
    TDecodeCase{"data longer than the file", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"RIFF length 0", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"RIFF length larger than the file", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"RIFF length ends inside the data", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"RIFF length ends before the data", NotWave},
    TDecodeCase{"RIFF length ends at the format", NotWave},
    TDecodeCase{"format longer than the file", NotWave},
    TDecodeCase{"format longer than its fields", Ok, S16, 44100, 1, 2000},
    TDecodeCase{"format claiming 250 MiB after the samples", NotWave},
    TDecodeCase{"chunk claiming 250 MiB before the format", NotWave},
    TDecodeCase{"data before the format", NotWave},
    TDecodeCase{"no data chunk", NotWave},
    TDecodeCase{"no format chunk", NotWave},
    TDecodeCase{"empty data", NoSamples},
    TDecodeCase{"one byte of 16-bit data", NoSamples},
    TDecodeCase{"cut in its header", NotWave},
    TDecodeCase{"text", NotWave},
    TDecodeCase{"WAVE without RIFF", NotWave},
    // Rates.
    TDecodeCase{"rate 7999", NotWave},
    TDecodeCase{"rate 8000", Ok, U8, 8000, 1, 100},
    TDecodeCase{"rate 384000", Ok, U8, 384000, 1, 100},
    TDecodeCase{"rate 384001", NotWave},
    TDecodeCase{"rate 0", NotWave},
    TDecodeCase{"rate 1", NotWave},
    TDecodeCase{"rate 2147483647", NotWave},
    TDecodeCase{"rate 4294967295", NotWave},
    // What is not played.
    TDecodeCase{"pcm 12 bits", NotWave},
    TDecodeCase{"pcm16 stereo in blocks of one sample", Ok, S16, 44100, 2, 250},
    TDecodeCase{"float stereo in blocks of one byte", Ok, F32, 44100, 2, 125},
    TDecodeCase{"pcm block align too large", NotWave},
    TDecodeCase{"float 64 bits", NotWave},
    TDecodeCase{"pcm16 9 channels", TooManyChannels},
    TDecodeCase{"ima adpcm 9 channels", TooManyChannels},
    TDecodeCase{"pcm8 255 channels", TooManyChannels},
    TDecodeCase{"256 channels", NotWave},
    TDecodeCase{"no channels", NotWave},
    TDecodeCase{"alaw 16 bits", NotWave},
    TDecodeCase{"mulaw padded blocks", NotWave},
    TDecodeCase{"mp3", NotWave},
    TDecodeCase{"unknown coding", NotWave},
    TDecodeCase{"extensible with an unknown GUID", NotWave},
    TDecodeCase{"extensible too short", NotWave},
    TDecodeCase{"ms adpcm three channels", NotWave},
    TDecodeCase{"ms adpcm wrong coefficients", NotWave},
    TDecodeCase{"ms adpcm 8 bits", NotWave},
    TDecodeCase{"ms adpcm more frames than the block holds", NotWave},
    TDecodeCase{"ms adpcm predictor past the last pair", NotWave},
    TDecodeCase{"pcm24 in blocks of one byte", NotWave},
    TDecodeCase{"ms adpcm predictor one past the last pair", NotWave},
    TDecodeCase{"ima adpcm 3 bits", NotWave},
    TDecodeCase{"ima adpcm block align not a multiple of 4", NotWave},
    TDecodeCase{"ima adpcm more frames than the block holds", NotWave},
    // Within every limit, but blocks of more frames than a format can say.
    TDecodeCase{"ms adpcm blocks of 40000 bytes", NotWave},
    TDecodeCase{"ima adpcm blocks of 32 KiB and 4 bytes", NotWave},
};

// gtest takes only letters, digits and underscores in these names and wants each to be unique, so
// two cases must differ in more than their punctuation.
INSTANTIATE_TEST_SUITE_P(Files, WaveDecodeTest, ::testing::ValuesIn(DecodeCases),
                         [](const ::testing::TestParamInfo<TDecodeCase>& info) {
                             std::string name;
                             // isalnum is undefined for negative values, which a plain char above
                             // 127 may have; hence the cast.
                             for (const char c : std::string(info.param.name)) {
                                 // "ima adpcm stereo, a short last group" becomes
                                 // "ima_adpcm_stereo__a_short_last_group", the comma and the space
                                 // giving an underscore each.
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// Guards the table against a generated file added without a row, which no other test would report.
TEST(WaveDecode, EveryTestFileHasAnExpectation) {
    for (const auto& [name, bytes] : CaseBytes()) {
        // One side is a std::string, so the characters are compared and not the pointers.
        EXPECT_TRUE(std::any_of(std::begin(DecodeCases), std::end(DecodeCases),
                                [&](const TDecodeCase& c) { return c.name == name; }))
            << name;
    }
}

// ---- The samples themselves.

class WaveRawSamplesTest : public ::testing::TestWithParam<const char*> {};

// For these codings the stored bytes are already what the player takes, so the decoder must pass
// them on unchanged. The expected bytes are found by DataBody, which does not use the decoder.
TEST_P(WaveRawSamplesTest, AreTheDataBytesInWholeFrames) {
    const Bytes& file = CaseNamed(GetParam());
    const TWaveSound sound = DecodeWave(file);
    ASSERT_TRUE(sound);
    Bytes data = DataBody(file);
    // Trims the expected bytes to whole frames: 1001 bytes of 16-bit mono lose one and leave 500
    // frames. Of data longer than the file, DataBody has already kept only what is there.
    data.resize(data.size() - data.size() % static_cast<std::size_t>(sound.FrameBytes()));
    EXPECT_EQ(sound.Samples, data);
}

// Only codings stored as they are played belong here; 24-bit, law and ADPCM samples change on the
// way and have tests of their own.
INSTANTIATE_TEST_SUITE_P(
    Codings, WaveRawSamplesTest,
    ::testing::Values("pcm8 mono", "pcm16 stereo", "pcm32 stereo", "float mono", "odd data length",
                      "pcm16 stereo in blocks of one sample", "float stereo in blocks of one byte",
                      "data longer than the file", "two data chunks, the first counts"));

// Each 3-byte sample becomes 4 bytes with a zero in the lowest place, which multiplies it by 256
// and keeps its sign: 56 34 12 becomes 00 56 34 12, so 0x123456 turns into 0x12345600.
TEST(WaveDecode, Widens24BitSamplesIntoTheTopBytes) {
    for (const char* name : {"pcm24 mono", "pcm24 stereo", "extensible pcm24 in 24"}) {
        const Bytes& file = CaseNamed(name);
        const TWaveSound sound = DecodeWave(file);
        ASSERT_TRUE(sound) << name;
        const Bytes data = DataBody(file);
        // The divisions round down in turn, first to whole samples and then to whole frames: 10
        // bytes of stereo hold 3 samples, of which 2 make a frame and count.
        const std::size_t count = data.size() / 3 / sound.Channels * sound.Channels;
        // An assertion and not an expectation, because the loop below indexes the samples by this
        // count.
        ASSERT_EQ(sound.Samples.size(), count * 4) << name;
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(sound.Samples[i * 4], 0) << name << " sample " << i;
            ASSERT_TRUE(std::equal(data.begin() + i * 3, data.begin() + i * 3 + 3,
                                   sound.Samples.begin() + i * 4 + 1))
                << name << " sample " << i;
        }
    }
}

// `coding` is the tag written into the format chunk: 6 for A-law, 7 for mu-law. `value` is the
// 16-bit sample the code stands for.
struct TLawCase {
    unsigned coding;
    std::uint8_t code;
    std::int16_t value; // G.711
};

class WaveLawTest : public ::testing::TestWithParam<TLawCase> {};

// Builds a mono file whose data is the same code twice. Each byte is one sample, so both samples
// must come out alike.
TEST_P(WaveLawTest, ExpandsByG711) {
    const TLawCase& c = GetParam();
    const Bytes file =
        Riff({Chunk("fmt ", Format(c.coding, 1, 8000, 1, 8)), Chunk("data", {c.code, c.code})});
    const TWaveSound sound = DecodeWave(file);
    ASSERT_TRUE(sound);
    EXPECT_EQ(Samples16(sound, 2), (std::vector<std::int16_t>{c.value, c.value}));
}

// Worked for mu-law 0x00: inverted it is 0xFF, so negative, exponent 7, mantissa 15, and ((15 <<
// 3) + 132 << 7) - 132 = 32124. For A-law 0x2A: with 0x55 flipped it is 0x7F, exponent 7, mantissa
// 15, and (15 << 4) + 8 + 256 << 6 = 32256, negative because the top bit is clear. Mu-law has two
// codes for zero, 0x7F and 0xFF; A-law has none, its smallest values being -8 and 8.
INSTANTIATE_TEST_SUITE_P(Codes, WaveLawTest,
                         ::testing::Values(TLawCase{7, 0x00, -32124}, TLawCase{7, 0x0F, -16764},
                                           TLawCase{7, 0x7F, 0}, TLawCase{7, 0x80, 32124},
                                           TLawCase{7, 0xFF, 0}, TLawCase{6, 0x00, -5504},
                                           TLawCase{6, 0x55, -8}, TLawCase{6, 0xD5, 8},
                                           TLawCase{6, 0x2A, -32256}, TLawCase{6, 0xAA, 32256}));

namespace {

// One mono MS ADPCM block of 7 header bytes and one byte of codes: four frames.
TWaveSound MsAdpcmBlock(std::uint8_t predictor, std::uint16_t delta, std::int16_t sample1,
                        std::int16_t sample2, std::uint8_t codes) {
    // The fields stand in the order the format wants: predictor, delta, then the later sample
    // before the earlier one. 1 + 2 + 2 + 2 bytes of header and one of codes make the block align
    // of 8 given below.
    Bytes block{predictor};
    Put16(block, delta);
    // The cast keeps the bits: -1 is written as 65535.
    Put16(block, static_cast<std::uint16_t>(sample1));
    Put16(block, static_cast<std::uint16_t>(sample2));
    block.push_back(codes);
    return DecodeWave(Riff(
        {Chunk("fmt ", Format(2, 1, 8000, 8, 4, MsAdpcmExtra(4), true)), Chunk("data", block)}));
}

} // namespace

// `sample1` is the newer of the two header samples, so `frames` begins with `sample2`. `delta` is
// unsigned here to hold any 16 bits, though the decoder reads it as signed. `what` names the test
// and must stay within letters, digits and underscores.
struct TMsAdpcmCase {
    const char* what;
    std::uint8_t predictor;
    std::uint16_t delta;
    std::int16_t sample1, sample2;
    std::uint8_t codes;
    std::vector<std::int16_t> frames;
};

class WaveMsAdpcmTest : public ::testing::TestWithParam<TMsAdpcmCase> {};

// Two frames come from the header and two from the byte of codes, so all four are compared.
TEST_P(WaveMsAdpcmTest, DecodesABlock) {
    const TMsAdpcmCase& c = GetParam();
    const TWaveSound sound = MsAdpcmBlock(c.predictor, c.delta, c.sample1, c.sample2, c.codes);
    ASSERT_TRUE(sound) << c.what;
    EXPECT_EQ(Samples16(sound, 4), c.frames) << c.what;
}

// Predictor 0 repeats the last sample, so in "plain" code 1 gives 100 + 1 * 16 = 116 and code 7
// gives 116 + 7 * 16 = 228; in between, the delta falls to 230 * 16 >> 8 = 14 and is raised to 16.
// Predictor 1 continues the line through the last two samples: in "upper_clamp" 2 * 32000 + 32000
// + 7 * 4096 = 124672 is held at 32767. Code 8 counts as -8, which drives "lower_clamp" the other
// way.
INSTANTIATE_TEST_SUITE_P(
    Blocks, WaveMsAdpcmTest,
    ::testing::Values(
        // The later header sample comes second; the high half of the byte is used first;
        // a delta below 16 is raised to 16.
        TMsAdpcmCase{"plain", 0, 16, 100, 50, 0x17, {50, 100, 116, 228}},
        // (-1 * 240) / 256 rounds down, as sox has it.
        TMsAdpcmCase{"rounding", 4, 16, -1, 0, 0x00, {0, -1, -1, -1}},
        // The delta is signed: 65535 is -1, raised to 16 after the first code (7 * -1 = -7,
        // then -8 * 16 + (-7 * 240 >> 8) = -135), as sox has it.
        TMsAdpcmCase{"signed_delta", 4, 65535, 0, 0, 0x78, {0, 0, -7, -135}},
        // The clamps.
        TMsAdpcmCase{"upper_clamp", 1, 4096, 32000, -32000, 0x77, {-32000, 32000, 32767, 32767}},
        TMsAdpcmCase{"lower_clamp", 1, 4096, -32000, 32000, 0x88, {32000, -32000, -32768, -32768}}),
    [](const ::testing::TestParamInfo<TMsAdpcmCase>& info) { return info.param.what; });

// Both sides of the limit are tried with the same plain block, so that the predictor alone
// decides.
TEST(WaveDecode, RefusesAnMsAdpcmPredictorPastTheLastPair) {
    // Seven pairs: predictor 6 is the last one, 7 is none.
    EXPECT_TRUE(MsAdpcmBlock(6, 16, 0, 0, 0));
    // The predictor picks a pair by its position in the list, so 7 would reach past the end of it.
    EXPECT_EQ(MsAdpcmBlock(7, 16, 0, 0, 0).Error, TWaveError::NotWave);
}

TEST(WaveDecode, DecodesAnImaAdpcmBlock) {
    // Index 0 (step 7): code 7 gives 7 >> 3 + 7 + 7 >> 1 + 7 >> 2 = 11 and index 8 (step 16);
    // code 8 then gives -(16 >> 3) = -2 and index 7. The low half of the byte comes first.
    Bytes block;
    // A channel's header is its first sample in 16 bits, the step index and a byte of zero. That
    // sample is itself the first frame.
    Put16(block, 0);
    block.push_back(0);
    block.push_back(0);
    // Four bytes hold 8 codes, which with the header's sample make the 9 frames the format
    // declares as {9, 0}, low byte first.
    Append(block, {0x87, 0, 0, 0});
    const TWaveSound mono = DecodeWave(
        Riff({Chunk("fmt ", Format(0x11, 1, 8000, 8, 4, {9, 0}, true)), Chunk("data", block)}));
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono.Frames(), 9);
    // 0 from the header, 0 + 11 from code 7, 11 - 2 from code 8. The zero codes after them are
    // left out of the comparison.
    EXPECT_EQ(Samples16(mono, 3), (std::vector<std::int16_t>{0, 11, 9}));

    // Stereo: a header per channel, then four bytes of codes for each channel in turn.
    Bytes stereo;
    // Opposite signs for the two channels, so that samples taken from the wrong one would show.
    Put16(stereo, 100);
    Append(stereo, {0, 0});
    Put16(stereo, static_cast<std::uint16_t>(-100));
    Append(stereo, {0, 0});
    // The low half comes first: code 1 at step 7 gives (7 >> 3) + (7 >> 2) = 1, and code 9 is the
    // same with the sign bit set, so -1. The first group of four bytes moves 100 to 101, the
    // second moves -100 to -101.
    Append(stereo, {0x01, 0, 0, 0, 0x09, 0, 0, 0});
    const TWaveSound both = DecodeWave(
        Riff({Chunk("fmt ", Format(0x11, 2, 8000, 16, 4, {9, 0}, true)), Chunk("data", stereo)}));
    ASSERT_TRUE(both);
    // The codes lie in groups by channel, but the output alternates: frame 0 is 100, -100 and
    // frame 1 is 101, -101.
    EXPECT_EQ(Samples16(both, 4), (std::vector<std::int16_t>{100, -100, 101, -101}));
}

// ---- Chimes as sox writes them, decoded as sox decodes them: every coding, sample for sample.

namespace {

// Runs the command through the shell, so quotes and redirections work in it; 0 means that it
// succeeded.
int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// sox's raw layout for the decoded samples.
const char* SoxLayout(TSampleFormat format) {
    // Must describe the decoded format, not the file's coding, because the two outputs are
    // compared byte by byte: a 24-bit file is asked for as 32-bit signed samples. The default
    // stands for F32.
    switch (format) {
    case TSampleFormat::U8:
        return "-e unsigned -b 8";
    case TSampleFormat::S16:
        return "-e signed -b 16";
    case TSampleFormat::S32:
        return "-e signed -b 32";
    default:
        return "-e floating-point -b 32";
    }
}

} // namespace

// `sound` may name one wave for each channel: with two channels, "sine 440 pinknoise" puts a tone
// on the first and noise on the second. A range such as 300-3000 is a sweep. `what` becomes the
// test's name.
struct TSoxCase {
    const char* what;
    const char* coding; // sox's options
    int rate;
    int channels;
    const char* sound; // what sox's synth plays
};

class WaveSoxTest : public ::testing::TestWithParam<TSoxCase> {};

// sox writes a file, ReadWaveFile decodes it, sox decodes the same file to raw samples, and the
// two results must agree in each byte.
TEST_P(WaveSoxTest, DecodesAsSoxDoes) {
    const TSoxCase& c = GetParam();
    if (Shell("command -v sox >/dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        // Where CI is "true" a missing sox is a failure, so that these tests cannot drop out
        // unnoticed; on other machines they are skipped. Both macros return from the test.
        if (ci != nullptr && std::string(ci) == "true") {
            FAIL() << "sox is not installed (scripts/install-deps.sh test installs it)";
        }
        GTEST_SKIP() << "sox is not installed";
    }
    TTempDir folder;
    ASSERT_TRUE(folder.Ok());
    const std::string wave = folder / "chimes.wav";
    const std::string raw = folder / "chimes.raw";
    // -n takes no input file, as synth makes the sound. -D turns off dithering, whose random noise
    // would otherwise get into the samples. At 8000 Hz, 0.4 seconds are 3200 frames.
    ASSERT_EQ(Shell("sox -D -V1 -n -r " + std::to_string(c.rate) + " -c " +
                    std::to_string(c.channels) + " " + c.coding + " '" + wave + "' synth 0.4 " +
                    c.sound),
              0);
    const TWaveSound sound = ReadWaveFile(wave);
    ASSERT_TRUE(sound) << DescribeWaveError(sound.Error, wave);
    EXPECT_EQ(sound.Rate, c.rate);
    EXPECT_EQ(sound.Channels, c.channels);
    // -D matters here as well: the raw file has to hold the plain decoded values. The layout
    // follows the format our decoder chose.
    ASSERT_EQ(Shell(std::string("sox -D -V1 '") + wave + "' -t raw " + SoxLayout(sound.Format) +
                    " '" + raw + "'"),
              0);
    const std::optional<std::string> decoded = ReadWholeFile(raw);
    ASSERT_TRUE(decoded);
    // Has to hold before the comparison below, which runs over our samples and would read past the
    // end of a shorter `decoded`.
    ASSERT_EQ(sound.Samples.size(), decoded->size());
    const auto differs = std::mismatch(
        sound.Samples.begin(), sound.Samples.end(), decoded->begin(),
        [](std::uint8_t ours, char sox) { return ours == static_cast<std::uint8_t>(sox); });
    EXPECT_EQ(differs.first, sound.Samples.end())
        << "the samples differ from byte " << differs.first - sound.Samples.begin();
}

// Loud sounds, so that the ADPCM codes reach their largest steps and the clamps.
INSTANTIATE_TEST_SUITE_P(
    Codings, WaveSoxTest,
    ::testing::Values(TSoxCase{"pcm8", "-e unsigned -b 8", 8000, 1, "sine 300-3000"},
                      TSoxCase{"pcm16", "-e signed -b 16", 44100, 2, "sine 440 pinknoise"},
                      TSoxCase{"pcm24", "-e signed -b 24", 48000, 2, "whitenoise sine 660"},
                      TSoxCase{"pcm32", "-e signed -b 32", 96000, 1, "whitenoise"},
                      TSoxCase{"float", "-e floating-point -b 32", 44100, 2, "sine 440 whitenoise"},
                      TSoxCase{"alaw", "-e a-law", 8000, 1, "whitenoise"},
                      TSoxCase{"mulaw", "-e u-law", 8000, 2, "sine 200-2000 whitenoise"},
                      TSoxCase{"ms_adpcm_mono", "-e ms-adpcm", 22050, 1, "whitenoise"},
                      TSoxCase{"ms_adpcm_stereo", "-e ms-adpcm", 48000, 2, "square 3000 sine 17"},
                      TSoxCase{"ima_adpcm_mono", "-e ima-adpcm", 22050, 1, "whitenoise"},
                      TSoxCase{"ima_adpcm_stereo", "-e ima-adpcm", 44100, 2,
                               "square 3000 sine 300-3000"},
                      TSoxCase{"ima_adpcm_6_channels", "-e ima-adpcm", 16000, 6, "pinknoise"}),
    [](const ::testing::TestParamInfo<TSoxCase>& info) { return info.param.what; });

// ---- Files on disk.

namespace {

// `folder` has to be declared before `path`, whose initialiser uses it. Had the folder not been
// made, `path` would be "/chimes.wav" at the root, so callers check Ok() before they write.
struct TWaveFolder {
    TTempDir folder;
    std::string path = folder / "chimes.wav";

    void Write(const Bytes& bytes, std::int64_t size = 0) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closed first, so that the buffered bytes are in the file before its length is set.
        out.close();
        if (size > 0) {
            // Lengthens the file without writing: the added part reads as zeros and takes no disk
            // space where the file system keeps sparse files. A size below the bytes written would
            // cut them.
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
        }
    }
};

// What this process has read so far, in bytes (the kernel's count of read and pread).
std::optional<std::int64_t> BytesReadSoFar() {
    // The file is made of lines such as "rchar: 1234", read as pairs of a key and a number. The
    // count includes reads answered from the page cache, so it does not depend on what the disk
    // did.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    // Reached when the file cannot be opened or has no such line.
    return std::nullopt;
}

// A header that declares `dataBytes` of samples, for a sparse file that size.
Bytes HeaderOnly(unsigned coding, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                 unsigned bits, std::uint32_t dataBytes, const Bytes& extra = {}) {
    // The data chunk has an empty body under a declared length. Without `extra` the header is 12 +
    // 8 + 16 + 8 = 44 bytes, which the cases below add to `dataBytes` to get the file's size.
    return Riff(
        {Chunk("fmt ", Format(coding, channels, rate, blockAlign, bits, extra, !extra.empty())),
         Chunk("data", {}, dataBytes)});
}

} // namespace

struct TFileCase {
    const char* what;
    // "missing", "folder", "fifo", "link to fifo", "link", "file", or "after a hole" (the chunks
    // after a chunk of 250 MiB, a sparse file)
    const char* kind;
    // For an accepted file these also give the expected samples, decoded from memory.
    Bytes bytes;
    // 0 leaves the file as long as its bytes.
    std::int64_t size; // the file's size when larger than its bytes
    TWaveError error;
};

class WaveFileTest : public ::testing::TestWithParam<TFileCase> {};

// Sets up one kind of path, then reads it between two readings of the process's byte count. The
// kind "missing" matches no branch, so nothing is created.
TEST_P(WaveFileTest, IsReadOrRefusedAtOnce) {
    const TFileCase& c = GetParam();
    TWaveFolder folder;
    ASSERT_TRUE(folder.folder.Ok());
    const std::string kind = c.kind;
    // What the links point to, beside the path under test.
    const std::string other = folder.folder / "other";
    if (kind == "folder") {
        ASSERT_EQ(::mkdir(folder.path.c_str(), 0700), 0);
    } else if (kind == "fifo") {
        // Nobody opens the other end: a plain blocking open for reading would wait here for ever.
        ASSERT_EQ(::mkfifo(folder.path.c_str(), 0600), 0);
    } else if (kind == "link to fifo") {
        ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
        ASSERT_EQ(::symlink(other.c_str(), folder.path.c_str()), 0);
    } else if (kind == "link") {
        folder.Write(c.bytes);
        // Write always uses `path`, so the chime is moved aside before the link takes its name.
        ASSERT_EQ(::rename(folder.path.c_str(), other.c_str()), 0);
        ASSERT_EQ(::symlink(other.c_str(), folder.path.c_str()), 0);
    } else if (kind == "file") {
        folder.Write(c.bytes, c.size);
    } else if (kind == "after a hole") {
        constexpr std::uint32_t Hole = 250 << 20;
        // The second argument is the length of the whole file: 20 bytes of head, the hole, and the
        // chime without its first 12, which is the chime's size + 8 + Hole.
        Bytes head = Riff({Chunk("LIST", {}, Hole)}, c.bytes.size() + 8 + Hole);
        std::ofstream out(folder.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()),
                  static_cast<std::streamsize>(head.size()));
        // Seeking past the end leaves a gap that reads as zeros, so the 250 MiB are not written.
        out.seekp(static_cast<std::streamoff>(head.size() + Hole));
        // The chime's own 12-byte RIFF head is left out, since the file has one already; only its
        // chunks follow the hole.
        out.write(reinterpret_cast<const char*>(c.bytes.data() + 12),
                  static_cast<std::streamsize>(c.bytes.size() - 12));
        // The stream is flushed and closed at the end of this block, before the file is read.
        ASSERT_TRUE(out.good());
    }
    const std::optional<std::int64_t> readBefore = BytesReadSoFar();
    ASSERT_TRUE(readBefore) << "no /proc/self/io";
    const TWaveSound sound = ReadWaveFile(folder.path);
    const std::int64_t read = BytesReadSoFar().value_or(0) - *readBefore;
    EXPECT_EQ(sound.Error, c.error);
    if (c.error == TWaveError::None) {
        EXPECT_EQ(sound.Samples, DecodeWave(c.bytes).Samples);
    }
    // The chunk heads, the format and the samples of a chime, whatever the file claims (the
    // kilobytes of slack are the reads of /proc/self/io itself).
    const std::int64_t samples =
        c.error == TWaveError::None ? static_cast<std::int64_t>(c.bytes.size()) : 0;
    // A reader that took in the samples twice, or read through the skipped 250 MiB, would exceed
    // this. A refused file gets the slack alone, so it must be turned down by its first few
    // kilobytes.
    EXPECT_LE(read, samples + 4096) << "bytes read";
}

// The limits as the rows show them: 60 * 8000 frames at 8000 Hz pass and 61 * 8000 do not; 30
// seconds at 192000 frames of 8 bytes are 46080000 bytes, well over 16 MiB. The files of about 250
// MiB are refused for other causes than their size, while 257 MiB gives FileTooLarge.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WaveFileTest,
    ::testing::Values(
        TFileCase{"missing", "missing", {}, 0, TWaveError::FileMissing},
        TFileCase{"folder", "folder", {}, 0, TWaveError::FileUnreadable},
        TFileCase{"fifo", "fifo", {}, 0, TWaveError::FileUnreadable},
        TFileCase{"link_to_fifo", "link to fifo", {}, 0, TWaveError::FileUnreadable},
        TFileCase{"link_to_a_chime", "link", Pcm(1, 44100, 16, 441), 0, TWaveError::None},
        TFileCase{"empty", "file", {}, 0, TWaveError::FileEmpty},
        TFileCase{"a_chime", "file", CaseNamed("ms adpcm stereo"), 0, TWaveError::None},
        TFileCase{"text", "file", CaseNamed("text"), 0, TWaveError::NotWave},
        TFileCase{"no_samples", "file", CaseNamed("empty data"), 0, TWaveError::NoSamples},
        TFileCase{"format_longer_than_the_file", "file", CaseNamed("format longer than the file"),
                  0, TWaveError::NotWave},
        TFileCase{"257_MiB", "file", Pcm(1, 8000, 8, 100), std::int64_t{257} << 20,
                  TWaveError::FileTooLarge},
        TFileCase{"60_s_at_8_kHz", "file", Pcm(1, 8000, 8, 60 * 8000), 0, TWaveError::None},
        TFileCase{"61_s_at_8_kHz", "file", Pcm(1, 8000, 8, 61 * 8000), 0, TWaveError::TooLong},
        // Refused by what the header declares, before 200 MB are read.
        TFileCase{"200_MB_of_PCM", "file", HeaderOnly(1, 2, 44100, 4, 16, 200000000),
                  44 + 200000000, TWaveError::TooLong},
        // A reader that trusted the lengths would read these whole.
        TFileCase{"a_format_claiming_250_MiB_after_the_samples", "file",
                  Riff({Chunk("data", Noise(1000, 60)),
                        Chunk("fmt ", Format(1, 1, 44100, 2, 16), 250 << 20)}),
                  12 + 1008 + 8 + (250 << 20), TWaveError::NotWave},
        TFileCase{"a_chunk_of_250_MiB_before_a_chime", "after a hole", Pcm(2, 44100, 16, 441), 0,
                  TWaveError::None},
        // 4000 frames in 250 MiB: within the limits decoded, far beyond them as stored.
        TFileCase{"IMA_ADPCM_of_two_frames_a_block_of_64_kB", "file",
                  HeaderOnly(0x11, 1, 8000, 65532, 4, 250 << 20, {2, 0}), (250 << 20) + 48,
                  TWaveError::TooLong},
        TFileCase{"250_MiB_of_MS_ADPCM", "file",
                  HeaderOnly(2, 2, 44100, 1024, 4, 250 << 20, MsAdpcmExtra(0)), (250 << 20) + 96,
                  TWaveError::TooLong},
        // The header's frames per block say 4096 frames; the blocks hold 16 million.
        TFileCase{"IMA_ADPCM_blocks_fuller_than_the_header_says", "file",
                  Riff({Chunk("fmt ", Format(0x11, 1, 8000, 2048, 4, {0, 0, 1, 0})),
                        Chunk("data", {}, 2048 * 4096)}),
                  48 + 2048 * 4096, TWaveError::TooLong},
        // Under a minute, but more than 16 MiB once decoded.
        TFileCase{"30_s_of_192_kHz_stereo_float", "file",
                  HeaderOnly(3, 2, 192000, 8, 32, 30 * 192000 * 8), 44 + 30 * 192000 * 8,
                  TWaveError::TooLong}),
    [](const ::testing::TestParamInfo<TFileCase>& info) { return info.param.what; });

TEST(WaveFile, DescribesEachCauseInFrench) {
    // The path must appear in each text just as given, "./" included.
    const std::string file = "./chimes.wav";
    const std::pair<TWaveError, std::string> texts[] = {
        {TWaveError::FileMissing, "Le fichier son ./chimes.wav est introuvable"},
        {TWaveError::FileUnreadable, "Le fichier son ./chimes.wav ne peut pas être lu"},
        {TWaveError::FileEmpty, "Le fichier son ./chimes.wav est vide"},
        {TWaveError::FileTooLarge, "Le fichier son ./chimes.wav est trop volumineux"},
        {TWaveError::TooLong, "Le fichier son ./chimes.wav est trop long : un carillon dure au "
                              "plus 60 secondes et tient en 16 Mo"},
        {TWaveError::NotWave, "Le fichier son ./chimes.wav n'est pas un fichier WAV valide ou "
                              "son format n'est pas pris en charge"},
        {TWaveError::NoSamples, "Le fichier son ./chimes.wav ne contient aucun son"},
        {TWaveError::TooManyChannels,
         "Le fichier son ./chimes.wav a trop de canaux : un carillon en a au plus 8"},
        {TWaveError::None, "Code d'erreur inconnu"},
    };
    for (const auto& [error, text] : texts) {
        // An expectation, so one wrong text does not hide the others.
        EXPECT_EQ(DescribeWaveError(error, file), text);
    }
}
