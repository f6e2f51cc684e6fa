#include "engine/WaveFile.h"

#include "engine/FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <sndfile.h>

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

// ---- The file, read by the rules of SDL 2's loader with its default settings: the RIFF length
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

// ---- What the decoding takes, by the rules of SDL 2's loader, and the layout it gives: PCM 8-bit
// stays unsigned 8-bit, 16-bit signed 16-bit, 24-bit is widened into the top three bytes of signed
// 32-bit samples, 32-bit PCM and 32-bit float stay as they are; A-law, mu-law, MS ADPCM and IMA
// ADPCM become signed 16-bit.

bool PcmFits(const TFormat& format) {
    if (format.coding == PcmCoding) {
        if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32) {
            return false;
        }
    } else if (format.bits != 32) {
        return false;
    }
    // A frame may be given as several blocks: the bytes are the same. 24-bit samples are widened
    // by whole frames, so there the block must be the frame.
    const unsigned frameBits = unsigned{format.channels} * format.bits;
    if (format.bits == 24 && format.coding == PcmCoding) {
        return format.blockAlign * 8U == frameBits;
    }
    return frameBits % (format.blockAlign * 8U) == 0;
}

// A-law and mu-law (G.711): one byte per sample.
bool LawFits(const TFormat& format) {
    return format.bits == 8 && format.blockAlign == format.channels;
}

// The coefficient pairs of MS ADPCM that every encoder writes first; a block names one of them.
constexpr std::array<std::int16_t, 14> MsStandardCoefficients = {
    256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
constexpr std::size_t MsStandardPairs = MsStandardCoefficients.size() / 2;

// MS ADPCM: blocks of a header (predictor, delta and two samples per channel) and 4-bit codes.
bool MsAdpcmFits(TFormat& format) {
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
    const std::size_t count = std::min<std::size_t>(Little16(chunk.data() + 20), 256);
    if (chunk.size() < 22 + count * 4 || format.extraSize < 4 + count * 4 ||
        count < MsStandardPairs) {
        return false;
    }
    for (std::size_t i = 0; i < MsStandardCoefficients.size(); ++i) {
        if (Signed16(chunk.data() + 22 + i * 2) != MsStandardCoefficients[i]) {
            return false;
        }
    }
    const std::size_t codesPerBlock = (format.blockAlign - headerBytes) * 8 / format.bits;
    if (format.framesPerBlock == 0) {
        format.framesPerBlock = static_cast<std::uint32_t>(codesPerBlock / channels + 2);
    }
    return format.framesPerBlock >= 2 && codesPerBlock >= (format.framesPerBlock - 2) * channels;
}

// IMA ADPCM: blocks of a header (a sample and a step index per channel) and 4-bit codes in words
// of four bytes, one channel's after the other's.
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

// ---- The samples, decoded by libsndfile. It reads, from memory, a plain file written from the
// format as checked above (one format chunk in the form every reader takes, no other chunk) and
// the whole blocks of the samples, in place. What it gives is taken in the samples' own width, so
// nothing is scaled: the bytes as they are, or 16-bit and 32-bit integers as stored.

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The head of a WAV file holding `dataBytes` of samples; `extra` follows the size of the
// format's extension, which PCM does without.
std::vector<std::uint8_t> PlainHead(std::uint16_t coding, unsigned channels, std::uint32_t rate,
                                    unsigned blockAlign, unsigned bits,
                                    const std::vector<std::uint8_t>& extra,
                                    std::uint32_t dataBytes) {
    const std::uint32_t formatBytes =
        coding == PcmCoding ? 16 : 18 + static_cast<std::uint32_t>(extra.size());
    std::vector<std::uint8_t> head{'R', 'I', 'F', 'F'};
    Put32(head, 4 + 8 + formatBytes + 8 + dataBytes);
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(head, formatBytes);
    Put16(head, coding);
    Put16(head, channels);
    Put32(head, rate);
    Put32(head, static_cast<std::uint32_t>(std::uint64_t{rate} * blockAlign));
    Put16(head, blockAlign);
    Put16(head, bits);
    if (coding != PcmCoding) {
        Put16(head, static_cast<unsigned>(extra.size()));
        head.insert(head.end(), extra.begin(), extra.end());
    }
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    Put32(head, dataBytes);
    return head;
}

// A file in memory, as libsndfile reads one: a head, then the samples.
class TPlainFile {
public:
    TPlainFile(std::vector<std::uint8_t> head, Bytes data) : head_(std::move(head)), data_(data) {}
    TPlainFile(const TPlainFile&) = delete;
    TPlainFile& operator=(const TPlainFile&) = delete;
    ~TPlainFile() {
        if (file_ != nullptr) {
            sf_close(file_);
        }
    }

    // Whether libsndfile takes the file as a sound of `channels` channels.
    bool Open(int channels) {
        static SF_VIRTUAL_IO io = {&Length, &Seek, &Read, nullptr, &Tell};
        SF_INFO info{};
        file_ = sf_open_virtual(&io, SFM_READ, &info, this);
        return file_ != nullptr && info.channels == channels;
    }
    SNDFILE* File() const { return file_; }

private:
    sf_count_t Size() const { return static_cast<sf_count_t>(head_.size() + data_.size()); }
    static TPlainFile& Of(void* self) { return *static_cast<TPlainFile*>(self); }
    static sf_count_t Length(void* self) { return Of(self).Size(); }
    static sf_count_t Tell(void* self) { return Of(self).at_; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        TPlainFile& file = Of(self);
        const sf_count_t from = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? file.at_
                                                     : file.Size();
        if (offset < -from || offset > file.Size() - from) {
            return -1;
        }
        file.at_ = from + offset;
        return file.at_;
    }
    static sf_count_t Read(void* to, sf_count_t count, void* self) {
        TPlainFile& file = Of(self);
        auto* out = static_cast<std::uint8_t*>(to);
        sf_count_t done = 0;
        while (done < count && file.at_ < file.Size()) {
            const auto at = static_cast<std::size_t>(file.at_);
            const Bytes part = at < file.head_.size() ? Bytes(file.head_).subspan(at)
                                                      : file.data_.subspan(at - file.head_.size());
            const auto size = static_cast<std::size_t>(
                std::min<sf_count_t>(count - done, sf_count_t(part.size())));
            std::copy_n(part.begin(), size, out + done);
            done += static_cast<sf_count_t>(size);
            file.at_ += static_cast<sf_count_t>(size);
        }
        return done;
    }

    std::vector<std::uint8_t> head_;
    Bytes data_;
    SNDFILE* file_ = nullptr;
    sf_count_t at_ = 0;
};

void Put16Samples(std::vector<std::uint8_t>& out, const std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Put16(out, static_cast<std::uint16_t>(samples[i]));
    }
}

// PCM and float: the bytes as they are, 24 bits widened to 32; A-law and mu-law to 16 bits.
TDecoded DecodeFrames(const TFormat& format, Bytes data) {
    const unsigned channels = format.channels;
    const bool law = format.coding == ALawCoding || format.coding == MuLawCoding;
    const unsigned frameBytes = channels * format.bits / 8;
    const std::size_t frames = data.size() / frameBytes;
    TDecoded out;
    if (frames == 0) {
        out.ok = true; // no sound, which is not libsndfile's to say
        return out;
    }
    const Bytes whole = data.first(frames * frameBytes);
    TPlainFile file(PlainHead(format.coding, channels, format.rate, frameBytes, format.bits, {},
                              static_cast<std::uint32_t>(whole.size())),
                    whole);
    if (!file.Open(static_cast<int>(channels))) {
        return out;
    }
    if (format.coding == FloatCoding) {
        out.format = TSampleFormat::F32;
    } else if (law || format.bits == 16) {
        out.format = TSampleFormat::S16;
    } else if (format.bits == 8) {
        out.format = TSampleFormat::U8;
    } else {
        out.format = TSampleFormat::S32;
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (law) {
        std::vector<std::int16_t> samples(frames * channels);
        if (sf_readf_short(file.File(), samples.data(), count) != count) {
            return out;
        }
        out.samples.reserve(samples.size() * 2);
        Put16Samples(out.samples, samples.data(), samples.size());
    } else if (format.bits == 24) {
        // libsndfile gives 24-bit samples in the top three bytes of its 32-bit integers.
        std::vector<std::int32_t> samples(frames * channels);
        if (sf_readf_int(file.File(), samples.data(), count) != count) {
            return out;
        }
        out.samples.reserve(samples.size() * 4);
        for (const std::int32_t sample : samples) {
            Put32(out.samples, static_cast<std::uint32_t>(sample));
        }
    } else {
        out.samples.resize(whole.size());
        if (sf_read_raw(file.File(), out.samples.data(), sf_count_t(whole.size())) !=
            sf_count_t(whole.size())) {
            return out;
        }
    }
    out.ok = true;
    return out;
}

// The ADPCM codings, block by block: libsndfile decodes each block whole (the frames its bytes
// hold); the first frames per block of the format are kept. Its header field for them has 16
// bits, so a block that holds more frames cannot be handed over.
constexpr std::size_t MostFramesPerBlock = 0xFFFF;

// MS ADPCM. libsndfile takes blocks of at least seven frames: shorter ones are handed over with
// codes of 0 after theirs, which change none of the frames before them.
TDecoded DecodeMsAdpcm(const TFormat& format, Bytes data) {
    constexpr std::size_t FewestFrames = 7;
    const std::size_t channels = format.channels;
    const std::size_t blocks = data.size() / format.blockAlign;
    std::size_t given = format.blockAlign;
    while (2 * (given - 6 * channels) / channels < FewestFrames) {
        ++given;
    }
    const std::size_t held = 2 * (given - 6 * channels) / channels;
    TDecoded out;
    if (held > MostFramesPerBlock) {
        return out;
    }
    if (blocks == 0) {
        out.ok = true;
        return out;
    }
    // A block names one of the standard pairs, the ones libsndfile knows.
    for (std::size_t block = 0; block < blocks; ++block) {
        for (std::size_t c = 0; c < channels; ++c) {
            if (data[block * format.blockAlign + c] >= MsStandardPairs) {
                return out;
            }
        }
    }
    std::vector<std::uint8_t> padded;
    Bytes whole = data.first(blocks * format.blockAlign);
    if (given != format.blockAlign) {
        padded.resize(blocks * given);
        for (std::size_t b = 0; b < blocks; ++b) {
            const Bytes block = whole.subspan(b * format.blockAlign, format.blockAlign);
            std::copy(block.begin(), block.end(), padded.begin() + std::ptrdiff_t(b * given));
        }
        whole = padded;
    }
    std::vector<std::uint8_t> extra;
    Put16(extra, static_cast<unsigned>(held));
    Put16(extra, MsStandardPairs);
    for (const std::int16_t coefficient : MsStandardCoefficients) {
        Put16(extra, static_cast<std::uint16_t>(coefficient));
    }
    TPlainFile file(PlainHead(MsAdpcmCoding, format.channels, format.rate,
                              static_cast<unsigned>(given), 4, extra,
                              static_cast<std::uint32_t>(whole.size())),
                    whole);
    if (!file.Open(format.channels)) {
        return out;
    }
    std::vector<std::int16_t> block(held * channels);
    out.samples.reserve(blocks * format.framesPerBlock * channels * 2);
    for (std::size_t b = 0; b < blocks; ++b) {
        if (sf_readf_short(file.File(), block.data(), sf_count_t(held)) != sf_count_t(held)) {
            return TDecoded{};
        }
        Put16Samples(out.samples, block.data(), format.framesPerBlock * channels);
    }
    out.ok = true;
    return out;
}

// IMA ADPCM, which libsndfile decodes in one or two channels: each channel is handed over as a
// sound of its own, its header and its words of each block, and the channels are put together
// again.
TDecoded DecodeImaAdpcm(const TFormat& format, Bytes data) {
    const std::size_t channels = format.channels;
    const std::size_t words = (format.blockAlign - 4 * channels) / (4 * channels);
    const std::size_t held = 1 + 8 * words;
    const std::size_t blocks = data.size() / format.blockAlign;
    const std::size_t kept = format.framesPerBlock;
    TDecoded out;
    if (held > MostFramesPerBlock) {
        return out;
    }
    if (kept > held || blocks == 0) {
        out.ok = true; // no block, or blocks too short for their codes: no sound
        return out;
    }
    std::vector<std::uint8_t> extra;
    Put16(extra, static_cast<unsigned>(held));
    const std::size_t monoBlock = 4 + 4 * words;
    std::vector<std::vector<std::uint8_t>> parts(channels);
    std::vector<std::unique_ptr<TPlainFile>> files;
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<std::uint8_t>& part = parts[c];
        part.reserve(blocks * monoBlock);
        for (std::size_t b = 0; b < blocks; ++b) {
            const Bytes block = data.subspan(b * format.blockAlign, format.blockAlign);
            const Bytes header = block.subspan(c * 4, 4);
            part.insert(part.end(), header.begin(), header.end());
            for (std::size_t w = 0; w < words; ++w) {
                const Bytes word = block.subspan(4 * channels + (w * channels + c) * 4, 4);
                part.insert(part.end(), word.begin(), word.end());
            }
        }
        files.push_back(std::make_unique<TPlainFile>(
            PlainHead(ImaAdpcmCoding, 1, format.rate, static_cast<unsigned>(monoBlock), 4, extra,
                      static_cast<std::uint32_t>(part.size())),
            part));
        if (!files.back()->Open(1)) {
            return out;
        }
    }
    std::vector<std::int16_t> block(held);
    std::vector<std::int16_t> frames(kept * channels);
    out.samples.reserve(blocks * kept * channels * 2);
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t c = 0; c < channels; ++c) {
            if (sf_readf_short(files[c]->File(), block.data(), sf_count_t(held)) !=
                sf_count_t(held)) {
                return TDecoded{};
            }
            for (std::size_t i = 0; i < kept; ++i) {
                frames[i * channels + c] = block[i];
            }
        }
        Put16Samples(out.samples, frames.data(), frames.size());
    }
    out.ok = true;
    return out;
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
        fits = MsAdpcmFits(format);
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
    case MsAdpcmCoding:
        decoded = DecodeMsAdpcm(format, *samples);
        break;
    case ImaAdpcmCoding:
        decoded = DecodeImaAdpcm(format, *samples);
        break;
    default:
        decoded = DecodeFrames(format, *samples);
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
