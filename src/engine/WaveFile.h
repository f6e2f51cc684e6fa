#pragma once
// The chime's file: a RIFF WAVE file read and decoded to the samples the player hands to the
// sound output. Anyone can drop a file named chimes.wav in the folder, so every length in it is
// checked against the file and against the limits of a chime before anything is allocated, and
// nothing is read but the chunk heads, the format and the samples of a chime, whatever the chunks
// claim and wherever they stand.
//
// The file is read by the rules of SDL 2's WAV loader with its default settings, and what it
// refuses is refused; the samples are then decoded by libsndfile, as sox decodes them: PCM 8-bit
// stays unsigned 8-bit, 16-bit stays signed 16-bit, 24-bit is widened into the top three bytes of
// signed 32-bit samples, 32-bit PCM and 32-bit float stay as they are; A-law, mu-law, MS ADPCM and
// IMA ADPCM become signed 16-bit. All samples are little-endian, channels interleaved. Beyond
// SDL's rules it refuses what a chime cannot be: a rate sound cards do not play, more channels
// than the sound outputs take, samples beyond the limits below (as decoded, or as stored: a block
// layout can keep a few frames in megabytes), more than a thousand chunks before the samples; and
// what libsndfile does not decode: MS ADPCM blocks that name coefficients of their own, ADPCM
// blocks of more than 65,535 frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Why a chime cannot be had. The values are kept by the player as its error code.
enum class TWaveError : int {
    None = 0,
    FileMissing,    // no such file
    FileUnreadable, // not a plain file (a folder, a named pipe, a device), or reading failed
    FileEmpty,
    FileTooLarge,    // larger than WaveLargestFile
    TooLong,         // beyond WaveLongestSeconds or WaveLargestSamples (decoded or stored)
    NotWave,         // not a WAV file, or a coding, rate or layout that is not played
    NoSamples,       // a valid file without one whole sample frame
    TooManyChannels, // more than WaveMostChannels
};

// The layout of the decoded samples.
enum class TSampleFormat {
    U8,  // unsigned 8-bit, silence 0x80
    S16, // signed 16-bit little-endian
    S32, // signed 32-bit little-endian
    F32, // IEEE float 32-bit little-endian
};

// A chime is a few seconds; anything far larger is not a chime.
inline constexpr std::int64_t WaveLargestFile = 256 * 1024 * 1024;
// The most sound kept, decoded: whichever of the two comes first.
inline constexpr std::int64_t WaveLongestSeconds = 60;
inline constexpr std::int64_t WaveLargestSamples = 16 * 1024 * 1024; // bytes
// The sample rates that sound cards play; a header outside them is not a chime (at 1 Hz one
// buffer would last minutes, at 2 GHz the drain alone would be hundreds of megabytes).
inline constexpr int WaveLowestRate = 8000;
inline constexpr int WaveHighestRate = 384000;
// 7.1 surround: the most channels the sound outputs take (SDL's, for one, opens no more).
inline constexpr int WaveMostChannels = 8;

// What reading gives: the cause when it failed, otherwise the decoded sound, never empty.
struct TWaveSound {
    TWaveError Error = TWaveError::None;
    TSampleFormat Format = TSampleFormat::S16;
    int Rate = 0;     // WaveLowestRate .. WaveHighestRate
    int Channels = 0; // 1 .. WaveMostChannels
    // Whole frames, at most WaveLargestSamples bytes and WaveLongestSeconds long.
    std::vector<std::uint8_t> Samples;

    explicit operator bool() const { return Error == TWaveError::None; }
    int SampleBytes() const; // 1, 2 or 4
    int FrameBytes() const { return SampleBytes() * Channels; }
    std::int64_t Frames() const;
};

// Reads and decodes the file. It is opened without blocking, so that a named pipe or a device
// cannot hold the caller, and only a plain file (or a link to one) is read. What the format
// declares is checked before the samples are read, so a file that cannot be a chime is refused
// after a few small reads, whatever its size; a chime's reads are at most its format's first
// kilobyte and WaveLargestSamples bytes of samples, and a block.
TWaveSound ReadWaveFile(const std::string& path);

// The same for the bytes of a whole file already in memory.
TWaveSound DecodeWave(std::span<const std::uint8_t> bytes);

// The French text for a failure, naming the file as the user gave it, e.g.
// "Le fichier son ./chimes.wav est introuvable". "Code d'erreur inconnu" for None.
std::string DescribeWaveError(TWaveError error, const std::string& file);
