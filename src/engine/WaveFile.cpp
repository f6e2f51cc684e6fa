#include "engine/WaveFile.h"

#include "engine/FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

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
};

TDecoded Refused() {
    return TDecoded{};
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
    std::int64_t at = 0;     // where its body starts
    std::int64_t length = 0; // as the chunk claims
};

// Where the format and the samples stand, found as SDL's loader finds them (a RIFF length of 0
// is taken as unknown, a longer one than the file does no harm), and no further than a real file
// needs.
struct TLayout {
    TChunk format;
    TChunk data;
};

// The parts of the file the decoding reads. The file's own reads are bounded by the caller: they
// are at most the format's first bytes and the samples of a chime.
class TMemorySource {
public:
    explicit TMemorySource(Bytes bytes) : bytes_(bytes) {}
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
    // `size` bytes at `at`, inside the file.
    std::optional<Bytes> Read(std::int64_t at, std::size_t size, std::vector<std::uint8_t>&) const {
        return bytes_.subspan(static_cast<std::size_t>(at), size);
    }

private:
    Bytes bytes_;
};

class TFileSource {
public:
    TFileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    std::int64_t Size() const { return size_; }
    std::optional<Bytes> Read(std::int64_t at, std::size_t size,
                              std::vector<std::uint8_t>& buffer) const {
        buffer.resize(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got =
                ::pread(fd_, buffer.data() + done, size - done, off_t(at) + off_t(done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return std::nullopt; // a read error, or the file shrank
            }
            done += static_cast<std::size_t>(got);
        }
        return Bytes(buffer);
    }

private:
    int fd_;
    std::int64_t size_;
};

template <class Source> TWaveError FindChunks(const Source& source, TLayout& layout) {
    const std::int64_t size = source.Size();
    std::vector<std::uint8_t> buffer;
    if (size < 12) {
        return TWaveError::NotWave;
    }
    const std::optional<Bytes> riff = source.Read(0, 12, buffer);
    if (!riff) {
        return TWaveError::FileUnreadable;
    }
    if (!IsId(riff->data(), "RIFF") || !IsId(riff->data() + 8, "WAVE")) {
        return TWaveError::NotWave;
    }
    const std::int64_t riffLength = Little32(riff->data() + 4);
    const std::int64_t riffEnd = 8 + (riffLength == 0 ? std::int64_t{0xFFFFFFFF} : riffLength);
    TChunk current{12, 0};
    bool haveFormat = false;
    bool haveData = false;
    for (int chunk = 0; chunk < MostChunks; ++chunk) {
        const std::int64_t next = current.at + current.length + (current.length & 1);
        if (riffEnd <= next || next + 8 > size) {
            break;
        }
        const std::optional<Bytes> head = source.Read(next, 8, buffer);
        if (!head) {
            return TWaveError::FileUnreadable;
        }
        current = TChunk{next + 8, Little32(head->data() + 4)};
        if (IsId(head->data(), "fmt ") && !haveFormat) {
            if (haveData) {
                return TWaveError::NotWave; // the format must come before the samples
            }
            layout.format = current;
            haveFormat = true;
        } else if (IsId(head->data(), "data") && !haveData) {
            layout.data = current;
            haveData = true;
        }
        if (haveFormat && haveData) {
            return TWaveError::None;
        }
    }
    return TWaveError::NotWave;
}

// The most of a format chunk that is used: the fields, and the MS ADPCM coefficients that a
// block's one-byte predictor can name.
constexpr std::size_t FormatBytesUsed = 22 + 256 * 4;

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

// Whether a format the decoding takes fits a chime: the rate, the channels, and what `dataBytes`
// of samples decode to, worked out as the decoders do it, before a byte of them is read. The
// samples as they are stored count too: a block layout can keep a few frames in megabytes.
TWaveError CheckSize(const TFormat& format, std::int64_t dataBytes) {
    if (format.rate < std::uint32_t{WaveLowestRate} ||
        format.rate > std::uint32_t{WaveHighestRate}) {
        return TWaveError::NotWave;
    }
    if (format.channels > WaveMostChannels) {
        return TWaveError::TooManyChannels;
    }
    const std::int64_t blocks = dataBytes / format.blockAlign;
    const std::int64_t channels = format.channels;
    std::int64_t bytes = 0;      // decoded
    std::int64_t frameBytes = 0; // decoded
    switch (format.coding) {
    case PcmCoding:
    case FloatCoding:
        if (format.coding == PcmCoding && format.bits == 24) {
            bytes = blocks * channels * 4; // a block is a frame
            frameBytes = channels * 4;
        } else {
            bytes = blocks * format.blockAlign;
            frameBytes = channels * (format.bits / 8);
        }
        break;
    case ALawCoding:
    case MuLawCoding:
        bytes = blocks * channels * 2; // a block is a frame
        frameBytes = channels * 2;
        break;
    default: // the ADPCM codings
        bytes = blocks * format.framesPerBlock * channels * 2;
        frameBytes = channels * 2;
        break;
    }
    if (blocks * format.blockAlign > WaveLargestSamples || bytes > WaveLargestSamples ||
        bytes / frameBytes > WaveLongestSeconds * format.rate) {
        return TWaveError::TooLong;
    }
    return TWaveError::None;
}

// The player's checks on what was decoded.
TWaveSound Finish(TDecoded decoded) {
    TWaveSound sound;
    if (!decoded.ok) {
        sound.Error = TWaveError::NotWave;
        return sound;
    }
    const auto frameBytes = static_cast<std::size_t>(SampleSize(decoded.format) * decoded.channels);
    if (decoded.samples.size() < frameBytes) {
        sound.Error = TWaveError::NoSamples;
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

// Finds, checks and decodes the format and the samples, reading nothing else: a file that cannot
// be a chime is refused after a few small reads, whatever its chunks claim.
template <class Source> TWaveSound Decode(const Source& source) {
    TLayout layout;
    if (const TWaveError error = FindChunks(source, layout); error != TWaveError::None) {
        return Failed(error);
    }
    // A chunk that claims more than the file holds is used as far as it goes.
    const auto held = [&](const TChunk& chunk) {
        return std::clamp<std::int64_t>(source.Size() - chunk.at, 0, chunk.length);
    };
    const std::int64_t formatBytes = held(layout.format);
    if (layout.format.length < 14 || formatBytes < 14) {
        return Failed(TWaveError::NotWave);
    }
    std::vector<std::uint8_t> formatBuffer;
    const std::optional<Bytes> formatChunk =
        source.Read(layout.format.at,
                    static_cast<std::size_t>(std::min<std::int64_t>(formatBytes, FormatBytesUsed)),
                    formatBuffer);
    if (!formatChunk) {
        return Failed(TWaveError::FileUnreadable);
    }
    TFormat format;
    if (!ReadFormat(*formatChunk, format)) {
        return Failed(TWaveError::NotWave);
    }
    if (format.channels == 0 || format.channels > 255 || format.rate == 0 ||
        format.rate > 0x7FFFFFFF || format.bits == 0 || format.blockAlign == 0) {
        return Failed(TWaveError::NotWave);
    }
    TMsAdpcm codec;
    bool fits = false;
    switch (format.coding) {
    case PcmCoding:
    case FloatCoding:
        fits = PcmFits(format);
        break;
    case ALawCoding:
    case MuLawCoding:
        fits = LawFits(format);
        break;
    case MsAdpcmCoding:
        fits = MsAdpcmFits(format, codec);
        break;
    case ImaAdpcmCoding:
        fits = ImaAdpcmFits(format);
        break;
    default:
        break;
    }
    if (!fits) {
        return Failed(TWaveError::NotWave);
    }
    const std::int64_t dataBytes = held(layout.data);
    if (const TWaveError error = CheckSize(format, dataBytes); error != TWaveError::None) {
        return Failed(error);
    }
    std::vector<std::uint8_t> dataBuffer;
    const std::optional<Bytes> samples =
        source.Read(layout.data.at, static_cast<std::size_t>(dataBytes), dataBuffer);
    if (!samples) {
        return Failed(TWaveError::FileUnreadable);
    }
    TDecoded decoded;
    switch (format.coding) {
    case PcmCoding:
    case FloatCoding:
        decoded = DecodePcm(format, *samples);
        break;
    case ALawCoding:
    case MuLawCoding:
        decoded = DecodeLaw(format, *samples);
        break;
    case MsAdpcmCoding:
        decoded = DecodeMsAdpcm(format, codec, *samples);
        break;
    default:
        decoded = DecodeImaAdpcm(format, *samples);
        break;
    }
    decoded.rate = static_cast<int>(format.rate);
    decoded.channels = format.channels;
    return Finish(std::move(decoded));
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
    return Decode(TFileSource(file.fd, status.st_size));
}

TWaveSound DecodeWave(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return Failed(TWaveError::FileEmpty);
    }
    if (static_cast<std::int64_t>(bytes.size()) > WaveLargestFile) {
        return Failed(TWaveError::FileTooLarge);
    }
    return Decode(TMemorySource(bytes));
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
    case TWaveError::TooManyChannels:
        return sound + " a trop de canaux : un carillon en a au plus " +
               std::to_string(WaveMostChannels);
    default:
        return "Code d'erreur inconnu";
    }
}
