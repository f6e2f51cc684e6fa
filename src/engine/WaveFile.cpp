#include "engine/WaveFile.h"

#include "engine/FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t PcmCoding = 1;
constexpr std::uint16_t MsAdpcmCoding = 2;
constexpr std::uint16_t FloatCoding = 3;
constexpr std::uint16_t ALawCoding = 6;
constexpr std::uint16_t MuLawCoding = 7;
constexpr std::uint16_t ImaAdpcmCoding = 0x11;
constexpr std::uint16_t ExtensibleCoding = 0xFFFE;

// A real file has a handful of chunks before its samples; a thousand is not a sound.
constexpr int MostChunks = 1000;

std::uint32_t Little32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}
std::uint16_t Little16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
std::int16_t Signed16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(Little16(at));
}
bool IsId(const std::uint8_t* at, const char* id) {
    return std::memcmp(at, id, 4) == 0;
}

// ---- What the header declares, read before anything is decoded.

struct TWaveHeader {
    std::uint16_t coding = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint16_t framesPerBlock = 0; // the ADPCM codings
    std::int64_t end = 0;       // where the format and the samples end: nothing after is needed
    std::int64_t dataBytes = 0; // as many as the file holds, even if the header says more

    // The sound once decoded, at most (a partial last block counts whole).
    std::int64_t Frames() const {
        if (coding == MsAdpcmCoding || coding == ImaAdpcmCoding) {
            const std::int64_t blocks = (dataBytes + blockAlign - 1) / blockAlign;
            const std::int64_t perBlock =
                framesPerBlock != 0 ? framesPerBlock : blockAlign * 2 / channels + 2;
            return blocks * perBlock;
        }
        return dataBytes / blockAlign;
    }
    std::int64_t SampleBytes() const {
        int size = 2; // the ADPCM codings, A-law and mu-law become 16 bits
        if (coding == PcmCoding || coding == FloatCoding) {
            size = bits == 24 ? 4 : std::max(1, bits / 8);
        }
        return Frames() * channels * size;
    }
};

// Walks the chunks, reading through `readAt(offset, into, size)`; false when it is not a WAV
// file with a format and samples.
template <class ReadAt>
bool ReadWaveHeader(ReadAt readAt, std::int64_t fileSize, TWaveHeader& header) {
    std::uint8_t riff[12];
    if (!readAt(0, riff, sizeof riff) || !IsId(riff, "RIFF") || !IsId(riff + 8, "WAVE")) {
        return false;
    }
    bool format = false;
    bool data = false;
    std::int64_t at = 12;
    for (int chunk = 0; chunk < MostChunks && !(format && data) && at + 8 <= fileSize; ++chunk) {
        std::uint8_t head[8];
        if (!readAt(at, head, sizeof head)) {
            return false;
        }
        const std::int64_t size = Little32(head + 4);
        const std::int64_t body = at + 8;
        if (IsId(head, "fmt ") && !format) {
            std::uint8_t fmt[40] = {};
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof fmt));
            if (size < 16 || !readAt(body, fmt, wanted)) {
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
            if (header.coding == ExtensibleCoding && size >= 26) {
                header.coding = Little16(fmt + 24); // the first bytes of the sub-format
            }
            // A format that claims more than the file holds is cut at its end; the decoding then
            // finds no samples after it.
            header.end = std::max(header.end, std::min(body + size, fileSize));
            format = true;
        } else if (IsId(head, "data") && !data) {
            header.dataBytes = std::min(size, fileSize - body);
            header.end = std::max(header.end, body + header.dataBytes);
            data = true;
        }
        at = body + size + (size & 1);
    }
    return format && data && header.channels > 0 && header.blockAlign > 0;
}

// The checks on what the header declares; None when the samples are worth reading.
TWaveError CheckHeader(const TWaveHeader& header) {
    if (header.rate < std::uint32_t{WaveLowestRate} ||
        header.rate > std::uint32_t{WaveHighestRate}) {
        return TWaveError::NotWave;
    }
    if (header.Frames() > WaveLongestSeconds * header.rate ||
        header.SampleBytes() > WaveLargestSamples) {
        return TWaveError::TooLong;
    }
    return TWaveError::None;
}

// ---- The decoding, by the rules of SDL 2's loader with its default settings: the RIFF length
// bounds the chunk search unless it is 0, the first format and the first data chunk are taken,
// a format after the samples is refused, a data chunk shorter than it claims is used as far as
// it goes, and only whole blocks are decoded.

struct TFormat {
    std::uint16_t tag = 0;
    std::uint16_t coding = 0; // the tag, or the sub-format of an extensible header
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint16_t extraSize = 0;
    std::uint32_t framesPerBlock = 0;
    Bytes chunk; // the whole format chunk
};

// A decoded buffer, before the player's checks.
struct TDecoded {
    bool ok = false;
    int rate = 0;
    int channels = 0;
    TSampleFormat format = TSampleFormat::S16;
    std::vector<std::uint8_t> samples;
    bool tooLong = false; // found before anything was decoded
};

TDecoded Refused() {
    return TDecoded{};
}

// Sounds beyond a chime's limits are refused before their samples are allocated: the size of the
// header's estimate can be far below what a block layout decodes to.
bool Exceeds(std::size_t bytes, std::size_t frameBytes, std::uint32_t rate) {
    return bytes > static_cast<std::size_t>(WaveLargestSamples) ||
           static_cast<std::int64_t>(bytes / frameBytes) > WaveLongestSeconds * rate;
}

TDecoded TooLongToDecode() {
    TDecoded out;
    out.ok = true;
    out.tooLong = true;
    return out;
}

// The sub-format of an extensible header: the coding in the first two bytes of the GUID, the
// rest the standard suffix.
std::uint16_t SubFormatCoding(Bytes guid) {
    static constexpr std::array<std::uint8_t, 14> Suffix = {
        0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const std::uint16_t coding = Little16(guid.data());
    const bool known = coding == PcmCoding || coding == MsAdpcmCoding || coding == FloatCoding ||
                       coding == ALawCoding || coding == MuLawCoding || coding == ImaAdpcmCoding;
    if (!known || !std::equal(Suffix.begin(), Suffix.end(), guid.begin() + 2)) {
        return 0;
    }
    return coding;
}

bool ReadFormat(Bytes chunk, TFormat& format) {
    // A short chunk reads as zeros past its end.
    std::array<std::uint8_t, 40> fmt{};
    std::copy_n(chunk.begin(), std::min(chunk.size(), fmt.size()), fmt.begin());
    format.chunk = chunk;
    format.tag = Little16(fmt.data());
    format.coding = format.tag;
    format.channels = Little16(fmt.data() + 2);
    format.rate = Little32(fmt.data() + 4);
    format.blockAlign = Little16(fmt.data() + 12);
    if (chunk.size() >= 16) {
        format.bits = Little16(fmt.data() + 14);
    } else if (format.coding == PcmCoding) {
        return false;
    }
    if (chunk.size() >= 18) {
        format.extraSize = Little16(fmt.data() + 16);
    }
    if (format.tag == ExtensibleCoding) {
        if (chunk.size() < 40 || format.extraSize < 22) {
            return false;
        }
        // The valid bits stand where the ADPCM codings keep their frames per block; IMA ADPCM
        // takes them as such.
        format.framesPerBlock = Little16(fmt.data() + 18);
        format.coding = SubFormatCoding(Bytes(fmt).subspan(24, 16));
    }
    return true;
}

// ---- PCM and float: the bytes as they are, 24 bits widened to 32.

bool PcmFits(const TFormat& format) {
    if (format.coding == PcmCoding) {
        if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32) {
            return false;
        }
    } else if (format.bits != 32) {
        return false;
    }
    // A frame may be given as several blocks: the bytes are the same. 24-bit samples are widened
    // by whole frames, so there the block must be the frame (SDL would widen bytes it never read).
    const unsigned frameBits = unsigned{format.channels} * format.bits;
    if (format.bits == 24 && format.coding == PcmCoding) {
        return format.blockAlign * 8U == frameBits;
    }
    return frameBits % (format.blockAlign * 8U) == 0;
}

TDecoded DecodePcm(const TFormat& format, Bytes data) {
    TDecoded out;
    out.ok = true;
    const std::size_t frames = data.size() / format.blockAlign;
    if (format.coding == FloatCoding) {
        out.format = TSampleFormat::F32;
    } else if (format.bits == 8) {
        out.format = TSampleFormat::U8;
    } else if (format.bits == 16) {
        out.format = TSampleFormat::S16;
    } else {
        out.format = TSampleFormat::S32;
    }
    if (format.coding == PcmCoding && format.bits == 24) {
        const std::size_t count = frames * format.channels;
        if (Exceeds(count * 4, std::size_t{format.channels} * 4, format.rate)) {
            return TooLongToDecode();
        }
        out.samples.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            out.samples[i * 4] = 0;
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i * 3), 3,
                        out.samples.begin() + static_cast<std::ptrdiff_t>(i * 4 + 1));
        }
        return out;
    }
    out.samples.assign(data.begin(),
                       data.begin() + static_cast<std::ptrdiff_t>(frames * format.blockAlign));
    return out;
}

// ---- A-law and mu-law (G.711), one byte per sample, to 16 bits.

std::int16_t ExpandALaw(std::uint8_t code) {
    const int a = code ^ 0x55;
    const int exponent = (a >> 4) & 7;
    const int mantissa = a & 0x0F;
    int magnitude = (mantissa << 4) + 8;
    if (exponent > 0) {
        magnitude = ((mantissa << 4) + 0x108) << (exponent - 1);
    }
    return static_cast<std::int16_t>((a & 0x80) != 0 ? magnitude : -magnitude);
}

std::int16_t ExpandMuLaw(std::uint8_t code) {
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 7;
    const int mantissa = u & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<std::int16_t>((u & 0x80) != 0 ? -magnitude : magnitude);
}

void Put16(std::vector<std::uint8_t>& out, std::size_t index, std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    out[index * 2] = static_cast<std::uint8_t>(bits & 0xFF);
    out[index * 2 + 1] = static_cast<std::uint8_t>(bits >> 8);
}

bool LawFits(const TFormat& format) {
    return format.bits == 8 && format.blockAlign == format.channels;
}

TDecoded DecodeLaw(const TFormat& format, Bytes data) {
    TDecoded out;
    out.ok = true;
    out.format = TSampleFormat::S16;
    const std::size_t count = data.size() / format.blockAlign * format.channels;
    if (Exceeds(count * 2, std::size_t{format.channels} * 2, format.rate)) {
        return TooLongToDecode();
    }
    out.samples.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        Put16(out.samples, i,
              format.coding == ALawCoding ? ExpandALaw(data[i]) : ExpandMuLaw(data[i]));
    }
    return out;
}

// ---- MS ADPCM: blocks of a header (predictor, delta and two samples per channel) and 4-bit
// codes, the high half of each byte first, channels alternating.

struct TMsAdpcm {
    std::vector<std::int16_t> coefficients; // pairs
};

constexpr std::array<std::int16_t, 14> MsStandardCoefficients = {
    256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};

bool MsAdpcmFits(TFormat& format, TMsAdpcm& codec) {
    const std::size_t channels = format.channels;
    const std::size_t headerBytes = channels * 7;
    if (channels > 2 || format.bits != 4 || format.blockAlign < headerBytes) {
        return false;
    }
    const Bytes chunk = format.chunk;
    if (chunk.size() < 22) {
        return false;
    }
    format.framesPerBlock = Little16(chunk.data() + 18);
    // The predictor index of a block is one byte: only the first 256 pairs can be used.
    const std::size_t count = std::min<std::size_t>(Little16(chunk.data() + 20), 256);
    if (chunk.size() < 22 + count * 4 || format.extraSize < 4 + count * 4 || count < 7) {
        return false;
    }
    codec.coefficients.resize(count * 2);
    for (std::size_t i = 0; i < count * 2; ++i) {
        codec.coefficients[i] = Signed16(chunk.data() + 22 + i * 2);
        if (i < MsStandardCoefficients.size() &&
            codec.coefficients[i] != MsStandardCoefficients[i]) {
            return false;
        }
    }
    const std::size_t codesPerBlock = (format.blockAlign - headerBytes) * 8 / format.bits;
    if (format.framesPerBlock == 0) {
        format.framesPerBlock = static_cast<std::uint32_t>(codesPerBlock / channels + 2);
    }
    return format.framesPerBlock >= 2 && codesPerBlock >= (format.framesPerBlock - 2) * channels;
}

struct TMsChannel {
    std::int32_t coefficient1 = 0;
    std::int32_t coefficient2 = 0;
    std::uint32_t delta = 0;
};

std::int16_t MsAdpcmStep(TMsChannel& channel, std::int32_t sample1, std::int32_t sample2,
                         unsigned code) {
    static constexpr std::array<std::uint32_t, 16> Adaptation = {
        230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
    const std::int32_t error =
        (code & 8) != 0 ? static_cast<std::int32_t>(code) - 16 : static_cast<std::int32_t>(code);
    std::int32_t sample = (sample1 * channel.coefficient1 + sample2 * channel.coefficient2) / 256 +
                          static_cast<std::int32_t>(channel.delta) * error;
    sample = std::clamp(sample, -32768, 32767);
    channel.delta = std::clamp<std::uint32_t>(channel.delta * Adaptation[code] / 256, 16, 65535);
    return static_cast<std::int16_t>(sample);
}

TDecoded DecodeMsAdpcm(const TFormat& format, const TMsAdpcm& codec, Bytes data) {
    const std::size_t channels = format.channels;
    const std::size_t headerBytes = channels * 7;
    const std::size_t perBlock = format.framesPerBlock;
    const std::size_t frames = data.size() / format.blockAlign * perBlock;
    // A predictor past the coefficients refuses the file, whatever its length. (SDL reads past
    // its table for the first one past the end.)
    for (std::size_t at = 0; at + format.blockAlign <= data.size(); at += format.blockAlign) {
        for (std::size_t c = 0; c < channels; ++c) {
            if (std::size_t{data[at + c]} * 2 >= codec.coefficients.size()) {
                return Refused();
            }
        }
    }
    if (Exceeds(frames * channels * 2, channels * 2, format.rate)) {
        return TooLongToDecode();
    }
    std::vector<std::int16_t> out(frames * channels);
    std::size_t framesLeft = frames;
    std::size_t outAt = 0;
    std::size_t inAt = 0;
    while (framesLeft > 0 && data.size() - inAt >= headerBytes) {
        const Bytes block =
            data.subspan(inAt, std::min<std::size_t>(format.blockAlign, data.size() - inAt));
        std::array<TMsChannel, 2> state{};
        for (std::size_t c = 0; c < channels; ++c) {
            const std::size_t index = block[c];
            state[c].coefficient1 = codec.coefficients[index * 2];
            state[c].coefficient2 = codec.coefficients[index * 2 + 1];
            state[c].delta = Little16(&block[channels + c * 2]);
            // The later of the two starting samples comes first.
            out[outAt + channels + c] = Signed16(&block[channels * 3 + c * 2]);
            out[outAt + c] = Signed16(&block[channels * 5 + c * 2]);
        }
        outAt += channels * 2;
        framesLeft -= 2;
        std::size_t codesAt = headerBytes;
        unsigned held = 0; // the byte whose low half is still to be used, with bit 8 set
        for (std::size_t frame = std::min(perBlock - 2, framesLeft); frame > 0; --frame) {
            for (std::size_t c = 0; c < channels; ++c) {
                unsigned code = 0;
                if (held != 0) {
                    code = held & 0x0F;
                    held = 0;
                } else {
                    // Whole blocks always hold their codes.
                    const unsigned byte = block[codesAt++];
                    code = byte >> 4;
                    held = byte | 0x100;
                }
                out[outAt] =
                    MsAdpcmStep(state[c], out[outAt - channels], out[outAt - channels * 2], code);
                ++outAt;
            }
            --framesLeft;
        }
        inAt += block.size();
    }
    TDecoded result;
    result.ok = true;
    result.format = TSampleFormat::S16;
    result.samples.resize(out.size() * 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        Put16(result.samples, i, out[i]);
    }
    return result;
}

// ---- IMA ADPCM: blocks of a header (a sample and a step index per channel) and 4-bit codes in
// groups of four bytes per channel, the low half of each byte first.

bool ImaAdpcmFits(TFormat& format) {
    const std::size_t channels = format.channels;
    const std::size_t headerBytes = channels * 4;
    if (format.bits != 4 || format.blockAlign < headerBytes || format.blockAlign % 4 != 0) {
        return false;
    }
    if (format.tag != ExtensibleCoding) {
        format.framesPerBlock = 0;
        if (format.chunk.size() >= 20 && format.extraSize >= 2) {
            format.framesPerBlock = Little16(format.chunk.data() + 18);
        }
    }
    const std::size_t codesPerBlock = (format.blockAlign - headerBytes) * 8 / format.bits;
    if (format.framesPerBlock == 0) {
        format.framesPerBlock = static_cast<std::uint32_t>(codesPerBlock / channels + 1);
    }
    return codesPerBlock >= (format.framesPerBlock - std::size_t{1}) * channels;
}

std::int16_t ImaAdpcmStep(int& index, std::int32_t last, unsigned code) {
    static constexpr std::array<std::int32_t, 89> Steps = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static constexpr std::array<int, 8> IndexChange = {-1, -1, -1, -1, 2, 4, 6, 8};
    const std::int32_t step = Steps[static_cast<std::size_t>(index)];
    index = std::clamp(index + IndexChange[code & 7], 0, 88);
    // Shifts, not a product: the encoders' rounding.
    std::int32_t delta = step >> 3;
    if ((code & 4) != 0) {
        delta += step;
    }
    if ((code & 2) != 0) {
        delta += step >> 1;
    }
    if ((code & 1) != 0) {
        delta += step >> 2;
    }
    if ((code & 8) != 0) {
        delta = -delta;
    }
    return static_cast<std::int16_t>(std::clamp(last + delta, -32768, 32767));
}

TDecoded DecodeImaAdpcm(const TFormat& format, Bytes data) {
    const std::size_t channels = format.channels;
    const std::size_t headerBytes = channels * 4;
    const std::size_t perBlock = format.framesPerBlock;
    const std::size_t frames = data.size() / format.blockAlign * perBlock;
    // Every whole block has the same layout: one too short for its codes keeps nothing.
    const std::size_t groupBytes = channels * 4;
    if (format.blockAlign - headerBytes < (perBlock - 1 + 7) / 8 * groupBytes) {
        TDecoded nothing;
        nothing.ok = true;
        return nothing;
    }
    if (Exceeds(frames * channels * 2, channels * 2, format.rate)) {
        return TooLongToDecode();
    }
    std::vector<std::int16_t> out(frames * channels);
    std::vector<int> index(channels);
    std::size_t framesLeft = frames;
    std::size_t outAt = 0;
    std::size_t inAt = 0;
    std::size_t kept = out.size();
    while (framesLeft > 0 && data.size() - inAt >= headerBytes) {
        const Bytes block =
            data.subspan(inAt, std::min<std::size_t>(format.blockAlign, data.size() - inAt));
        for (std::size_t c = 0; c < channels; ++c) {
            out[outAt++] = Signed16(&block[c * 4]);
            index[c] = std::clamp<int>(static_cast<std::int8_t>(block[c * 4 + 2]), 0, 88);
        }
        --framesLeft;
        std::size_t codesAt = headerBytes;
        std::size_t blockFrames = std::min(perBlock - 1, framesLeft);
        // A block too short for its codes gives what it holds; the samples of the block are
        // then dropped with it, and the decoding ends there.
        const bool cut = block.size() - codesAt < (blockFrames + 7) / 8 * groupBytes;
        if (cut) {
            const std::size_t left = block.size() - codesAt;
            blockFrames = left / groupBytes;
            if (left % groupBytes > groupBytes - 4) {
                blockFrames += left % groupBytes % 4 * 2;
            }
        }
        while (blockFrames > 0) {
            const std::size_t group = std::min<std::size_t>(blockFrames, 8);
            for (std::size_t c = 0; c < channels; ++c) {
                std::int16_t sample = out[outAt + c - channels];
                unsigned byte = 0;
                for (std::size_t i = 0; i < group; ++i) {
                    if ((i & 1) != 0) {
                        byte >>= 4;
                    } else {
                        byte = block[codesAt++];
                    }
                    sample = ImaAdpcmStep(index[c], sample, byte & 0x0F);
                    out[outAt + c + i * channels] = sample;
                }
            }
            outAt += channels * group;
            framesLeft -= group;
            blockFrames -= group;
        }
        if (cut) {
            kept = outAt - outAt % (perBlock * channels);
            break;
        }
        inAt += block.size();
    }
    TDecoded result;
    result.ok = true;
    result.format = TSampleFormat::S16;
    result.samples.resize(kept * 2);
    for (std::size_t i = 0; i < kept; ++i) {
        Put16(result.samples, i, out[i]);
    }
    return result;
}

// ---- The file as a whole.

struct TChunk {
    std::int64_t at = 0; // where its body starts
    std::int64_t length = 0;
};

// Decodes the bytes of a file up to the end of its samples, or refuses them.
TDecoded DecodeChunks(Bytes bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (size < 12 || !IsId(bytes.data(), "RIFF") || !IsId(bytes.data() + 8, "WAVE")) {
        return Refused();
    }
    // A RIFF length of 0 is taken as unknown; a longer one than the file does no harm.
    const std::int64_t riffLength = Little32(bytes.data() + 4);
    const std::int64_t riffEnd = 8 + (riffLength == 0 ? std::int64_t{0xFFFFFFFF} : riffLength);
    TChunk current{12, 0};
    TChunk format;
    TChunk data;
    bool haveFormat = false;
    bool haveData = false;
    while (riffEnd > current.at + current.length + (current.length & 1)) {
        const std::int64_t next = current.at + current.length + (current.length & 1);
        if (next + 8 > size) {
            break;
        }
        const std::uint8_t* head = bytes.data() + next;
        current = TChunk{next + 8, Little32(head + 4)};
        if (IsId(head, "fmt ") && !haveFormat) {
            if (haveData) {
                return Refused(); // the format must come before the samples
            }
            format = current;
            haveFormat = true;
        } else if (IsId(head, "data") && !haveData) {
            data = current;
            haveData = true;
        }
        if (haveFormat && haveData) {
            break;
        }
    }
    if (!haveFormat || !haveData || format.length < 14) {
        return Refused();
    }
    const auto available = [&](const TChunk& chunk) {
        const std::int64_t held = std::clamp<std::int64_t>(size - chunk.at, 0, chunk.length);
        return bytes.subspan(static_cast<std::size_t>(std::min(chunk.at, size)),
                             static_cast<std::size_t>(held));
    };
    TFormat fmt;
    const Bytes fmtBytes = available(format);
    if (fmtBytes.size() < 14 || !ReadFormat(fmtBytes, fmt)) {
        return Refused();
    }
    if (fmt.channels == 0 || fmt.channels > 255 || fmt.rate == 0 || fmt.rate > 0x7FFFFFFF ||
        fmt.bits == 0 || fmt.blockAlign == 0) {
        return Refused();
    }
    const Bytes samples = available(data);
    TDecoded decoded;
    switch (fmt.coding) {
    case PcmCoding:
    case FloatCoding:
        decoded = PcmFits(fmt) ? DecodePcm(fmt, samples) : Refused();
        break;
    case ALawCoding:
    case MuLawCoding:
        decoded = LawFits(fmt) ? DecodeLaw(fmt, samples) : Refused();
        break;
    case MsAdpcmCoding: {
        TMsAdpcm codec;
        decoded = MsAdpcmFits(fmt, codec) ? DecodeMsAdpcm(fmt, codec, samples) : Refused();
        break;
    }
    case ImaAdpcmCoding:
        decoded = ImaAdpcmFits(fmt) ? DecodeImaAdpcm(fmt, samples) : Refused();
        break;
    default:
        break;
    }
    decoded.rate = static_cast<int>(fmt.rate);
    decoded.channels = fmt.channels;
    return decoded;
}

int SampleSize(TSampleFormat format) {
    switch (format) {
    case TSampleFormat::U8:
        return 1;
    case TSampleFormat::S16:
        return 2;
    default:
        return 4;
    }
}

// The player's checks on what was decoded. The header was checked, but the file may have
// changed since it was read.
TWaveSound Finish(TDecoded decoded) {
    TWaveSound sound;
    if (!decoded.ok || decoded.rate < WaveLowestRate || decoded.rate > WaveHighestRate) {
        sound.Error = TWaveError::NotWave;
        return sound;
    }
    if (decoded.tooLong) {
        sound.Error = TWaveError::TooLong;
        return sound;
    }
    const auto frameBytes = static_cast<std::size_t>(SampleSize(decoded.format) * decoded.channels);
    if (decoded.samples.size() < frameBytes) {
        sound.Error = TWaveError::NoSamples;
        return sound;
    }
    if (static_cast<std::int64_t>(decoded.samples.size()) > WaveLargestSamples ||
        static_cast<std::int64_t>(decoded.samples.size() / frameBytes) >
            WaveLongestSeconds * decoded.rate) {
        sound.Error = TWaveError::TooLong;
        return sound;
    }
    decoded.samples.resize(decoded.samples.size() - decoded.samples.size() % frameBytes);
    sound.Format = decoded.format;
    sound.Rate = decoded.rate;
    sound.Channels = decoded.channels;
    sound.Samples = std::move(decoded.samples);
    return sound;
}

TWaveSound Failed(TWaveError error) {
    TWaveSound sound;
    sound.Error = error;
    return sound;
}

// Reads exactly `size` bytes at `offset`.
bool ReadAt(int fd, std::int64_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes + done, size - done, off_t(offset) + off_t(done));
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

} // namespace

int TWaveSound::SampleBytes() const {
    return SampleSize(Format);
}

std::int64_t TWaveSound::Frames() const {
    return Channels > 0 ? static_cast<std::int64_t>(Samples.size()) / FrameBytes() : 0;
}

TWaveSound ReadWaveFile(const std::string& path) {
    const TFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0) {
        return Failed((errno == ENOENT || errno == ENOTDIR) ? TWaveError::FileMissing
                                                            : TWaveError::FileUnreadable);
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return Failed(TWaveError::FileUnreadable);
    }
    if (status.st_size == 0) {
        return Failed(TWaveError::FileEmpty);
    }
    if (status.st_size > WaveLargestFile) {
        return Failed(TWaveError::FileTooLarge);
    }
    TWaveHeader header;
    const auto readAt = [&](std::int64_t offset, void* into, std::size_t size) {
        return ReadAt(file.fd, offset, into, size);
    };
    if (!ReadWaveHeader(readAt, status.st_size, header)) {
        return Failed(TWaveError::NotWave);
    }
    if (const TWaveError error = CheckHeader(header); error != TWaveError::None) {
        return Failed(error);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header.end));
    if (!ReadAt(file.fd, 0, bytes.data(), bytes.size())) {
        return Failed(TWaveError::FileUnreadable);
    }
    return Finish(DecodeChunks(bytes));
}

TWaveSound DecodeWave(std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (size == 0) {
        return Failed(TWaveError::FileEmpty);
    }
    if (size > WaveLargestFile) {
        return Failed(TWaveError::FileTooLarge);
    }
    TWaveHeader header;
    const auto readAt = [&](std::int64_t offset, void* into, std::size_t wanted) {
        if (offset < 0 || offset > size || static_cast<std::int64_t>(wanted) > size - offset) {
            return false;
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), wanted,
                    static_cast<std::uint8_t*>(into));
        return true;
    };
    if (!ReadWaveHeader(readAt, size, header)) {
        return Failed(TWaveError::NotWave);
    }
    if (const TWaveError error = CheckHeader(header); error != TWaveError::None) {
        return Failed(error);
    }
    return Finish(DecodeChunks(bytes.first(static_cast<std::size_t>(header.end))));
}

std::string DescribeWaveError(TWaveError error, const std::string& file) {
    const std::string sound = "Le fichier son " + file;
    switch (error) {
    case TWaveError::FileMissing:
        return sound + " est introuvable";
    case TWaveError::FileUnreadable:
        return sound + " ne peut pas être lu";
    case TWaveError::FileEmpty:
        return sound + " est vide";
    case TWaveError::FileTooLarge:
        return sound + " est trop volumineux";
    case TWaveError::TooLong:
        return sound + " est trop long : un carillon dure au plus " +
               std::to_string(WaveLongestSeconds) + " secondes et tient en " +
               std::to_string(WaveLargestSamples / (1024 * 1024)) + " Mo";
    case TWaveError::NotWave:
        return sound + " n'est pas un fichier WAV valide ou son format n'est pas pris en charge";
    case TWaveError::NoSamples:
        return sound + " ne contient aucun son";
    default:
        return "Code d'erreur inconnu";
    }
}
