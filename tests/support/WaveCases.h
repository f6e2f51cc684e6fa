/*
 * Builds each file bottom up: Put16 and Put32 write the fields, Format, Extensible and
 * MsAdpcmExtra make format bodies from them, Noise and the block makers give the sample data, and
 * Chunk and Riff wrap both with lengths. The builders take their values as given and do not check
 * them against one another, which is how a case can contradict itself in one chosen place.
 * WaveCases joins the bytes with a name and with the known difference from SDL's loader, so
 * changing a case's numbers can call for changing its mark. The functions share no state.
 */
#pragma once
// WAV files as another program could leave them as chimes.wav: every coding the player takes,
// odd layouts, lying lengths and refused headers. Built in memory, the same bytes on every run
// (the "noise" is a fixed pseudo-random sequence). Shared by the engine tests, the comparison
// with SDL's own loader and the generator of the fuzzer's seeds.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace wavecases {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits, low byte first: 0x1234 goes out as 34 12. Higher bits are dropped
// without notice, so a channel count or block length has to stay below 65536 to arrive whole.
inline void Put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
// The low half goes first, which with Put16's own order makes the four bytes little-endian: 44100,
// or 0x0000AC44, becomes 44 AC 00 00.
inline void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}
inline void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A chunk: the id, the length (the body's unless given), the body, a pad byte after an odd body.
inline Bytes Chunk(const char* id, const Bytes& body, std::int64_t length = -1) {
    // The id needs four characters, so a shorter name carries a space, as "fmt " does.
    Bytes out(id, id + 4);
    // Only a negative length means the body's own, so a given 0 is written as 0. A given length
    // changes this field alone; the body and its padding keep their true size.
    Put32(out, length >= 0 ? static_cast<std::uint32_t>(length)
                           : static_cast<std::uint32_t>(body.size()));
    Append(out, body);
    // The pad byte keeps the next chunk on an even offset and is not counted in the length: a body
    // of 3 bytes gives a length of 3 and a chunk of 8 + 3 + 1 = 12 bytes.
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// "RIFF", its length (the true one unless given), "WAVE", the chunks.
inline Bytes Riff(const std::vector<Bytes>& chunks, std::int64_t length = -1) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Bytes& chunk : chunks) {
        Append(body, chunk);
    }
    Bytes out{'R', 'I', 'F', 'F'};
    // Counts from "WAVE" on, without the 8 bytes before it. A 16-byte format and 4000 bytes of
    // data give 4 + 24 + 4008 = 4036, in a file of 4044 bytes.
    Put32(out, length >= 0 ? static_cast<std::uint32_t>(length)
                           : static_cast<std::uint32_t>(body.size()));
    Append(out, body);
    return out;
}

// The body of a format chunk; `extra` follows the 16 bytes, after its size when `sized`.
inline Bytes Format(unsigned coding, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                    unsigned bits, const Bytes& extra = {}, bool sized = false) {
    Bytes out;
    Put16(out, coding);
    Put16(out, channels);
    Put32(out, rate);
    // Bytes per second follow from the block length as given, even where that does not fit the
    // channels and bits. The product is unsigned and wraps past 32 bits.
    Put32(out, rate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, bits);
    // An empty `extra` with `sized` still writes a size of 0, for a body of 18 bytes. Without
    // `sized`, the first two bytes of `extra` stand where a reader looks for that size.
    if (sized) {
        Put16(out, static_cast<unsigned>(extra.size()));
    }
    Append(out, extra);
    return out;
}

// WAVE_FORMAT_EXTENSIBLE: valid bits, channel mask, the sub-format GUID of a coding.
inline Bytes Extensible(unsigned coding, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                        unsigned bits, unsigned validBits, bool standardGuid = true) {
    Bytes extra;
    // For the ADPCM codings this field holds the frames per block, so the cases below pass 500 or
    // 505 as `validBits`.
    Put16(extra, validBits);
    Put32(extra, channels == 1 ? 0x4 : 0x3);
    // The coding makes the first two bytes of the GUID and the 14 fixed bytes complete it. The
    // extra part is then 2 + 4 + 16 = 22 bytes, and the format body 16 + 2 + 22 = 40.
    Put16(extra, coding);
    const std::uint8_t suffix[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    extra.insert(extra.end(), suffix, suffix + 14);
    if (!standardGuid) {
        // Turns the last byte from 0x71 into 0x8E and leaves the coding as it was, so only a
        // reader that compares the rest of the GUID notices.
        extra.back() ^= 0xFF;
    }
    return Format(0xFFFE, channels, rate, blockAlign, bits, extra, true);
}

// A fixed pseudo-random byte sequence.
inline Bytes Noise(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    // The shifts below turn a state of 0 into 0 for ever; the added 1 keeps seed 0 from starting
    // there. Changing this line or the shifts changes the samples of every case built on noise.
    std::uint32_t state = seed * 2654435761U + 1;
    for (std::uint8_t& byte : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

// The MS ADPCM format: frames per block, the seven standard coefficient pairs and any more.
inline Bytes MsAdpcmExtra(unsigned framesPerBlock, const std::vector<int>& more = {},
                          bool standard = true) {
    Bytes extra;
    Put16(extra, framesPerBlock);
    const int pairs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    // `more` holds two values to a pair: {300, -100, -50, 200} makes the count 7 + 4 / 2 = 9, and
    // the new pairs are numbers 7 and 8. An odd value at the end would be written but not counted.
    Put16(extra, static_cast<unsigned>(7 + more.size() / 2));
    for (int i = 0; i < 14; ++i) {
        // Without `standard`, the second coefficient of pair 1 becomes -255 instead of -256, and
        // the rest of the table stays right. Negative values go out in two's complement, -256 as
        // 00 FF.
        Put16(extra, static_cast<unsigned>(
                         static_cast<std::uint16_t>(standard || i != 3 ? pairs[i] : pairs[i] + 1)));
    }
    for (const int value : more) {
        Put16(extra, static_cast<unsigned>(static_cast<std::uint16_t>(value)));
    }
    return extra;
}

// MS ADPCM blocks of noise whose headers name predictors below `predictors` and small
// starting deltas, so that the codes swing the samples in both directions and into the clamp.
inline Bytes MsAdpcmBlocks(unsigned channels, unsigned blockAlign, unsigned blocks,
                           unsigned predictors, std::uint32_t seed) {
    // Noise fills the blocks first and the loop overwrites only the predictors and deltas; the
    // starting samples and the codes stay noise. A block needs at least three bytes per channel
    // for what is written here.
    Bytes out = Noise(std::size_t{blockAlign} * blocks, seed);
    for (unsigned b = 0; b < blocks; ++b) {
        std::uint8_t* block = out.data() + std::size_t{b} * blockAlign;
        for (unsigned c = 0; c < channels; ++c) {
            // The predictors stand first, one byte per channel. Nine mono blocks with `predictors`
            // 9 name 0 to 8 in turn; with 7 they name 0 to 6, then 0 and 1, and stay within the
            // standard table. `predictors` must not be 0.
            block[c] = static_cast<std::uint8_t>((b + c * 3) % predictors);
            // Deltas of 16 up to a few thousand, one a large one.
            block[channels + c * 2] = static_cast<std::uint8_t>(16 + (b * 37 + c) % 200);
            // The high byte of the delta. In mono, block 3 starts at 3 * 256 + 127 = 895, and
            // block 4, the first with 0xF0, at 0xF0A4.
            block[channels + c * 2 + 1] = static_cast<std::uint8_t>(b % 5 == 4 ? 0xF0 : b % 16);
        }
    }
    return out;
}

// IMA ADPCM blocks of noise with step indexes in and out of range.
inline Bytes ImaAdpcmBlocks(unsigned channels, unsigned blockAlign, unsigned blocks,
                            std::uint32_t seed) {
    Bytes out = Noise(std::size_t{blockAlign} * blocks, seed);
    // Valid indexes end at 88. The loop reaches the first blocks + channels - 1 entries: six mono
    // blocks stop at 0x7F, while five blocks of four channels go on to 0x80 and 0xFF, which SDL
    // reads differently. Reordering the list or adding blocks can therefore change which cases
    // need `imaIndex`.
    const std::uint8_t indexes[] = {0, 10, 40, 88, 89, 0x7F, 0x80, 0xFF, 60, 30};
    for (unsigned b = 0; b < blocks; ++b) {
        std::uint8_t* block = out.data() + std::size_t{b} * blockAlign;
        for (unsigned c = 0; c < channels; ++c) {
            // Each channel has a header of four bytes: a 16-bit starting sample, left as noise,
            // then the index and a zero. The entries are single bytes, so sizeof gives their
            // count.
            block[c * 4 + 2] = indexes[(b + c) % sizeof indexes];
            block[c * 4 + 3] = 0;
        }
    }
    return out;
}

// A plain PCM file whose fields agree with one another. The division drops a remainder, so
// channels * bits has to make whole bytes: two channels of 24 bits give blocks of 6.
inline Bytes Pcm(unsigned channels, std::uint32_t rate, unsigned bits, std::size_t frames,
                 std::uint32_t seed = 1) {
    const unsigned blockAlign = channels * bits / 8;
    return Riff({Chunk("fmt ", Format(1, channels, rate, blockAlign, bits)),
                 Chunk("data", Noise(frames * blockAlign, seed))});
}

// One file and what is known of how SDL's loader differs on it. With both marks at their defaults
// no difference is recorded, which does not say whether the file is played or refused.
struct TWaveCase {
    std::string name;
    Bytes bytes;
    // Taken by SDL's loader but refused here: a rate that sound cards do not play, more channels
    // than the sound outputs take, a layout that SDL decodes partly from memory it never wrote,
    // or one that libsndfile does not decode.
    bool refusedHereOnly = false;
    // Why SDL's loader gives other samples (the same layout, rate, channels and length), when it
    // does: where its ADPCM decoders part from sox's and libsndfile's.
    std::string otherSamplesFromSdl;
};

// Builds the list anew at each call, in a fixed order. `add` can mark a refusal on this side only
// and `addOther` gives the reason for other samples; neither sets both.
inline std::vector<TWaveCase> WaveCases() {
    std::vector<TWaveCase> cases;
    const auto add = [&](std::string name, Bytes bytes, bool hereOnly = false) {
        cases.push_back(TWaveCase{std::move(name), std::move(bytes), hereOnly, {}});
    };
    // SDL divides MS ADPCM's predictions by 256, rounding towards zero; sox and libsndfile shift
    // them, rounding down.
    const std::string msRounding = "SDL rounds the predictions towards zero";
    // Step indexes of 128 to 255 in a block's header: SDL reads them as negative (0), libsndfile
    // as too large (88).
    const std::string imaIndex = "SDL reads a step index above 127 as negative";
    const auto addOther = [&](std::string name, Bytes bytes, const std::string& why) {
        cases.push_back(TWaveCase{std::move(name), std::move(bytes), false, why});
    };
    // 2000 frames of mono 16-bit samples or 1000 of stereo, reused where the layout is the point
    // and not the sound.
    const Bytes pcm16 = Noise(4000, 7);

    // Every coding.
    add("pcm8 mono", Pcm(1, 8000, 8, 800));
    add("pcm16 stereo", Pcm(2, 44100, 16, 1000));
    add("pcm24 mono", Pcm(1, 48000, 24, 700));
    add("pcm24 stereo", Pcm(2, 96000, 24, 333));
    add("pcm32 stereo", Pcm(2, 44100, 32, 500));
    add("pcm8 8 channels", Pcm(8, 8000, 8, 20));
    add("float mono",
        Riff({Chunk("fmt ", Format(3, 1, 44100, 4, 32)), Chunk("data", Noise(4000, 3))}));
    add("float stereo with size",
        Riff({Chunk("fmt ", Format(3, 2, 48000, 8, 32, {}, true)), Chunk("data", Noise(4000, 4))}));
    // The cast wraps at 256, so the 512 bytes hold each possible code twice. In stereo the even
    // codes fall to the first channel and the odd ones to the second.
    Bytes codes(512);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        codes[i] = static_cast<std::uint8_t>(i);
    }
    add("alaw mono",
        Riff({Chunk("fmt ", Format(6, 1, 8000, 1, 8, {}, true)), Chunk("data", codes)}));
    add("mulaw stereo",
        Riff({Chunk("fmt ", Format(7, 2, 8000, 2, 8, {}, true)), Chunk("data", codes)}));
    // A mono block of 256 bytes holds 500 frames: the 7 header bytes carry two samples and the
    // other 249 bytes two codes each, 2 + 498.
    addOther("ms adpcm mono",
             Riff({Chunk("fmt ", Format(2, 1, 22050, 256, 4, MsAdpcmExtra(500), true)),
                   Chunk("data", MsAdpcmBlocks(1, 256, 6, 7, 11))}),
             msRounding);
    // The fact chunk says 0x2710, or 10000 frames, where five blocks of 500 hold 2500.
    addOther(
        "ms adpcm stereo",
        Riff({Chunk("fmt ", Format(2, 2, 44100, 512, 4, MsAdpcmExtra(500), true)),
              Chunk("fact", {0x10, 0x27, 0, 0}), Chunk("data", MsAdpcmBlocks(2, 512, 5, 7, 12))}),
        msRounding);
    // With 0 in the field the count has to come from the block length: 2 + (64 - 7) * 2 = 116
    // frames.
    addOther("ms adpcm frames per block unset",
             Riff({Chunk("fmt ", Format(2, 1, 11025, 64, 4, MsAdpcmExtra(0), true)),
                   Chunk("data", MsAdpcmBlocks(1, 64, 9, 7, 13))}),
             msRounding);
    // Two channel headers leave 50 of the 64 bytes for codes, one byte to a frame, so the block
    // has room for 52 frames while the format says 30.
    addOther("ms adpcm fewer frames than the block holds",
             Riff({Chunk("fmt ", Format(2, 2, 11025, 64, 4, MsAdpcmExtra(30), true)),
                   Chunk("data", MsAdpcmBlocks(2, 64, 9, 7, 14))}),
             msRounding);
    // Pairs after the standard seven that no block names, then blocks that name them: libsndfile
    // knows the seven only.
    addOther("ms adpcm more pairs than its blocks name",
             Riff({Chunk("fmt ",
                         Format(2, 1, 8000, 128, 4, MsAdpcmExtra(0, {300, -100, -50, 200}), true)),
                   Chunk("data", MsAdpcmBlocks(1, 128, 9, 7, 58))}),
             msRounding);
    // The same nine pairs as in the case before, but here the last two blocks name pairs 7 and 8,
    // so the samples depend on the added coefficients.
    add("ms adpcm own coefficients",
        Riff({Chunk("fmt ",
                    Format(2, 1, 8000, 128, 4, MsAdpcmExtra(0, {300, -100, -50, 200}), true)),
              Chunk("data", MsAdpcmBlocks(1, 128, 9, 9, 15))}),
        true);
    Bytes msCut = MsAdpcmBlocks(1, 256, 4, 7, 16);
    // Cut before Chunk wraps it, so the data length is the true 924 bytes: three whole blocks and
    // 156 bytes of the fourth.
    msCut.resize(msCut.size() - 100);
    addOther("ms adpcm last block cut",
             Riff({Chunk("fmt ", Format(2, 1, 22050, 256, 4, MsAdpcmExtra(500), true)),
                   Chunk("data", msCut)}),
             msRounding);
    // 0x01F9 is 505 frames: one in the header and two in each of the 252 bytes after it. In the
    // stereo case that follows, 0x03F9 is 1 + (1024 - 8) = 1017.
    add("ima adpcm mono", Riff({Chunk("fmt ", Format(0x11, 1, 22050, 256, 4, {0xF9, 0x01}, true)),
                                Chunk("data", ImaAdpcmBlocks(1, 256, 6, 21))}));
    add("ima adpcm stereo",
        Riff({Chunk("fmt ", Format(0x11, 2, 44100, 1024, 4, {0xF9, 0x03}, true)),
              Chunk("data", ImaAdpcmBlocks(2, 1024, 4, 22))}));
    addOther("ima adpcm four channels",
             Riff({Chunk("fmt ", Format(0x11, 4, 16000, 256, 4, {0x71, 0x00}, true)),
                   Chunk("data", ImaAdpcmBlocks(4, 256, 5, 23))}),
             imaIndex);
    // The format ends after its 16 bytes and so has no field for the frames at all; a block of 36
    // bytes holds 1 + 32 * 2 = 65.
    addOther("ima adpcm frames per block unset",
             Riff({Chunk("fmt ", Format(0x11, 1, 8000, 36, 4)),
                   Chunk("data", ImaAdpcmBlocks(1, 36, 10, 24))}),
             imaIndex);
    // The codes come in groups of four bytes per channel, eight frames to a group. 13 frames are
    // the header's one, a whole group and four of the next group's eight.
    addOther("ima adpcm stereo, a short last group",
             Riff({Chunk("fmt ", Format(0x11, 2, 8000, 48, 4, {13, 0}, true)),
                   Chunk("data", ImaAdpcmBlocks(2, 48, 7, 25))}),
             "SDL reads the codes of a short last group packed, not in whole words");
    Bytes imaCut = ImaAdpcmBlocks(1, 256, 3, 26);
    imaCut.resize(imaCut.size() - 50);
    add("ima adpcm last block cut",
        Riff({Chunk("fmt ", Format(0x11, 1, 22050, 256, 4, {0xF9, 0x01}, true)),
              Chunk("data", imaCut)}));
    // Three channel headers take 12 of the 16 bytes. The 4 left are a single word, where a group
    // for three channels needs three.
    add("ima adpcm blocks too short for their codes",
        Riff({Chunk("fmt ", Format(0x11, 3, 8000, 16, 4, {3, 0}, true)),
              Chunk("data", ImaAdpcmBlocks(3, 16, 8, 27))}));
    add("extensible pcm16",
        Riff({Chunk("fmt ", Extensible(1, 2, 44100, 4, 16, 16)), Chunk("data", pcm16)}));
    add("extensible pcm24 in 24",
        Riff({Chunk("fmt ", Extensible(1, 1, 48000, 3, 24, 20)), Chunk("data", Noise(3000, 8))}));
    add("extensible float",
        Riff({Chunk("fmt ", Extensible(3, 1, 44100, 4, 32, 32)), Chunk("data", Noise(2000, 9))}));
    add("extensible alaw",
        Riff({Chunk("fmt ", Extensible(6, 2, 8000, 2, 8, 8)), Chunk("data", codes)}));
    add("extensible mulaw",
        Riff({Chunk("fmt ", Extensible(7, 1, 8000, 1, 8, 8)), Chunk("data", codes)}));
    add("extensible ms adpcm", Riff({Chunk("fmt ", Extensible(2, 1, 22050, 256, 4, 500)),
                                     Chunk("data", MsAdpcmBlocks(1, 256, 3, 7, 50))}));
    // The fact chunk says 100 frames where three blocks hold 1500; in the PCM case after it, 10
    // where the data holds 2000.
    addOther("ms adpcm with a short fact chunk",
             Riff({Chunk("fmt ", Format(2, 1, 22050, 256, 4, MsAdpcmExtra(500), true)),
                   Chunk("fact", {100, 0, 0, 0}), Chunk("data", MsAdpcmBlocks(1, 256, 3, 7, 51))}),
             msRounding);
    add("pcm16 with a short fact chunk",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("fact", {10, 0, 0, 0}),
              Chunk("data", pcm16)}));
    add("extensible ima adpcm", Riff({Chunk("fmt ", Extensible(0x11, 1, 22050, 256, 4, 505)),
                                      Chunk("data", ImaAdpcmBlocks(1, 256, 3, 28))}));

    // Layouts: extra chunks, padding, order, lying lengths.
    add("chunks before and after",
        Riff({Chunk("LIST", Noise(26, 30)), Chunk("fmt ", Format(1, 1, 44100, 2, 16)),
              Chunk("junk", Noise(7, 31)), Chunk("data", pcm16), Chunk("cue ", Noise(24, 32))}));
    // A reader that skips "odd " by its bare length of 3 lands on the pad byte, one short of
    // "data".
    add("odd chunk padded", Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)),
                                  Chunk("odd ", Noise(3, 33)), Chunk("data", pcm16)}));
    // 500 whole frames and one byte over. The pad byte follows but is not part of the stated
    // length.
    add("odd data length",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", Noise(1001, 34))}));
    // Two zeros without `sized` give the same bytes as an empty `extra` with it: a size of 0.
    add("format padded to 18",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16, {0, 0})), Chunk("data", pcm16)}));
    // The second format differs in channels, rate and bits, so a reader that took the last one
    // would give itself away in all three.
    add("two formats, the first counts",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("fmt ", Format(1, 2, 8000, 2, 8)),
              Chunk("data", pcm16)}));
    add("two data chunks, the first counts",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", Noise(200, 35)),
              Chunk("data", pcm16)}));
    add("data longer than the file",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", pcm16, 1000000)}));
    add("RIFF length 0",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", pcm16)}, 0));
    add("RIFF length larger than the file",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", pcm16)}, 0x7FFFFFF0));
    // The length counts from offset 8 and so ends at offset 108. The samples begin at 44, which
    // leaves 64 of their 4000 bytes inside.
    add("RIFF length ends inside the data",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", pcm16)}, 100));
    // 28 is "WAVE" and the 24 bytes of the format chunk, so the length ends exactly where the data
    // chunk begins.
    add("RIFF length ends before the data",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", pcm16)}, 28));
    add("RIFF length ends at the format",
        Riff({Chunk("LIST", Noise(40, 36)), Chunk("fmt ", Format(1, 1, 44100, 2, 16)),
              Chunk("data", pcm16)},
             40));
    // The claimed 100000 bytes take in the whole data chunk, though the format's own 16 bytes are
    // all there.
    add("format longer than the file",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16), 100000), Chunk("data", pcm16)}));
    // Since `sized` is off, noise stands where the size of the extra part would be.
    add("format longer than its fields",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16, Noise(60, 37))), Chunk("data", pcm16)}));
    // Lengths that a reader which trusted them would read or allocate whole.
    add("format claiming 250 MiB after the samples",
        Riff({Chunk("data", Noise(1000, 54)),
              Chunk("fmt ", Format(1, 1, 44100, 2, 16), 250 << 20)}));
    add("chunk claiming 250 MiB before the format",
        Riff({Chunk("LIST", Noise(100, 55), 250 << 20), Chunk("fmt ", Format(1, 1, 44100, 2, 16)),
              Chunk("data", pcm16)}));
    add("data before the format",
        Riff({Chunk("data", pcm16), Chunk("fmt ", Format(1, 1, 44100, 2, 16))}));
    add("no data chunk", Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16))}));
    add("no format chunk", Riff({Chunk("data", pcm16)}));
    add("empty data", Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", {})}));
    // The length is 1 and not 0, yet there is no whole frame.
    add("one byte of 16-bit data",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 16)), Chunk("data", {0x12})}));
    Bytes cut = Pcm(1, 44100, 16, 100);
    // 30 bytes end 10 bytes into the format's body: coding, channels and rate are there, and the
    // bytes per second stop halfway.
    cut.resize(30);
    add("cut in its header", cut);
    const std::string text = "Temps de Cuisson:\r\n11\r\n";
    add("text", Bytes(text.begin(), text.end()));
    add("WAVE without RIFF", Bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0});

    // Rates.
    for (const std::uint32_t rate :
         {7999U, 8000U, 384000U, 384001U, 0U, 1U, 0x7FFFFFFFU, 0xFFFFFFFFU}) {
        // Marks 7999, 384001, 1 and 0x7FFFFFFF. 8000 and 384000 are the ends of the range and go
        // without the mark, and so do 0 and 0xFFFFFFFF, the latter too large for a signed 32-bit
        // number.
        const bool hereOnly = rate != 8000 && rate != 384000 && rate != 0 && rate <= 0x7FFFFFFF;
        add("rate " + std::to_string(rate), Pcm(1, rate, 8, 100), hereOnly);
    }
    // Layouts that are not played.
    add("pcm 12 bits", Riff({Chunk("fmt ", Format(1, 1, 44100, 2, 12)), Chunk("data", pcm16)}));
    // Two channels of 16 bits need 4 bytes to a frame and the format says 2; the 1003 bytes are a
    // multiple of neither.
    add("pcm16 stereo in blocks of one sample",
        Riff({Chunk("fmt ", Format(1, 2, 44100, 2, 16)), Chunk("data", Noise(1003, 48))}));
    add("float stereo in blocks of one byte",
        Riff({Chunk("fmt ", Format(3, 2, 44100, 1, 32)), Chunk("data", Noise(1003, 49))}));
    add("pcm block align too large",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 4, 16)), Chunk("data", pcm16)}));
    add("float 64 bits", Riff({Chunk("fmt ", Format(3, 1, 44100, 8, 64)), Chunk("data", pcm16)}));
    add("pcm16 9 channels", Pcm(9, 44100, 16, 20), true);
    // Each channel's 36 bytes hold 1 + 32 * 2 = 65 frames, as the format says, so the channel
    // count alone sets this file apart.
    add("ima adpcm 9 channels",
        Riff({Chunk("fmt ", Format(0x11, 9, 8000, 9 * 36, 4, {65, 0}, true)),
              Chunk("data", ImaAdpcmBlocks(9, 9 * 36, 2, 29))}),
        true);
    add("pcm8 255 channels", Pcm(255, 8000, 8, 20), true);
    // 255 still fits in one byte and 256 does not; its low byte is 0. Only the case of 255 carries
    // the mark.
    add("256 channels", Pcm(256, 8000, 8, 10));
    add("no channels", Riff({Chunk("fmt ", Format(1, 0, 44100, 2, 16)), Chunk("data", pcm16)}));
    add("alaw 16 bits", Riff({Chunk("fmt ", Format(6, 1, 8000, 2, 16)), Chunk("data", codes)}));
    add("mulaw padded blocks",
        Riff({Chunk("fmt ", Format(7, 1, 8000, 2, 8)), Chunk("data", codes)}));
    add("mp3", Riff({Chunk("fmt ", Format(0x55, 2, 44100, 1, 0, Noise(12, 38), true)),
                     Chunk("data", codes)}));
    add("unknown coding",
        Riff({Chunk("fmt ", Format(0x1234, 1, 44100, 2, 16)), Chunk("data", pcm16)}));
    add("extensible with an unknown GUID",
        Riff({Chunk("fmt ", Extensible(1, 2, 44100, 4, 16, 16, false)), Chunk("data", pcm16)}));
    // Ten bytes have room for the valid bits, the channel mask and only 4 of the GUID's 16 bytes.
    add("extensible too short",
        Riff({Chunk("fmt ", Format(0xFFFE, 1, 44100, 2, 16, Noise(10, 39), true)),
              Chunk("data", pcm16)}));
    add("ms adpcm three channels",
        Riff({Chunk("fmt ", Format(2, 3, 8000, 256, 4, MsAdpcmExtra(0), true)),
              Chunk("data", MsAdpcmBlocks(3, 256, 2, 7, 40))}));
    add("ms adpcm wrong coefficients",
        Riff({Chunk("fmt ", Format(2, 1, 8000, 256, 4, MsAdpcmExtra(0, {}, false), true)),
              Chunk("data", MsAdpcmBlocks(1, 256, 2, 7, 41))}));
    add("ms adpcm 8 bits", Riff({Chunk("fmt ", Format(2, 1, 8000, 256, 8, MsAdpcmExtra(0), true)),
                                 Chunk("data", MsAdpcmBlocks(1, 256, 2, 7, 42))}));
    // 64 bytes hold 116 mono frames, and the format says 200.
    add("ms adpcm more frames than the block holds",
        Riff({Chunk("fmt ", Format(2, 1, 8000, 64, 4, MsAdpcmExtra(200), true)),
              Chunk("data", MsAdpcmBlocks(1, 64, 4, 7, 43))}));
    // The table ends at pair 6; the eighth block names 7 and the ninth 8.
    add("ms adpcm predictor past the last pair",
        Riff({Chunk("fmt ", Format(2, 1, 8000, 64, 4, MsAdpcmExtra(0), true)),
              Chunk("data", MsAdpcmBlocks(1, 64, 9, 9, 44))}));
    add("pcm24 in blocks of one byte",
        Riff({Chunk("fmt ", Format(1, 1, 44100, 1, 24)), Chunk("data", Noise(300, 52))}), true);
    Bytes pastTable = MsAdpcmBlocks(1, 64, 2, 7, 53);
    // Offset 64 is the first byte of the second block, its predictor, which was 1 until here.
    pastTable[64] = 7; // seven pairs: predictor 7 is none
    add("ms adpcm predictor one past the last pair",
        Riff({Chunk("fmt ", Format(2, 1, 8000, 64, 4, MsAdpcmExtra(0), true)),
              Chunk("data", pastTable)}),
        true);
    add("ima adpcm 3 bits", Riff({Chunk("fmt ", Format(0x11, 1, 8000, 256, 3, {0, 0}, true)),
                                  Chunk("data", ImaAdpcmBlocks(1, 256, 2, 45))}));
    add("ima adpcm block align not a multiple of 4",
        Riff({Chunk("fmt ", Format(0x11, 1, 8000, 254, 4)),
              Chunk("data", ImaAdpcmBlocks(1, 254, 2, 46))}));
    // A block of 64 bytes holds 1 + 60 * 2 = 121 frames, and the format says 200.
    add("ima adpcm more frames than the block holds",
        Riff({Chunk("fmt ", Format(0x11, 1, 8000, 64, 4, {200, 0}, true)),
              Chunk("data", ImaAdpcmBlocks(1, 64, 2, 47))}));
    // Blocks of more frames than a format's 16-bit field can say, which libsndfile is told
    // (a few seconds each, whatever their frames per block say).
    add("ms adpcm blocks of 40000 bytes",
        Riff({Chunk("fmt ", Format(2, 1, 8000, 40000, 4, MsAdpcmExtra(0), true)),
              Chunk("data", MsAdpcmBlocks(1, 40000, 1, 7, 56))}),
        true);
    // 1 + 32768 * 2 = 65537 frames, two more than 16 bits can say; the MS ADPCM block above holds
    // 2 + 39993 * 2 = 79988. Neither format states a count: that one writes 0 and this one has no
    // field for it.
    add("ima adpcm blocks of 32 KiB and 4 bytes",
        Riff({Chunk("fmt ", Format(0x11, 1, 8000, 32772, 4)),
              Chunk("data", ImaAdpcmBlocks(1, 32772, 1, 57))}),
        true);
    return cases;
}

} // namespace wavecases
