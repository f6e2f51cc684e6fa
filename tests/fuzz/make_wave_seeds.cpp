// Writes the fuzzer's seeds for the chime's reader: the odd WAV files of the tests, one file each,
// cut at the length the fuzzer reads.
// Usage: make_wave_seeds <folder>      (tests/fuzz/seeds/wave_file)

#include "../support/WaveCases.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wave_seeds <folder>\n");
        return 2;
    }
    // scripts/fuzz.sh runs the fuzzers with -max_len=4096.
    constexpr std::size_t Longest = 4096;
    int written = 0;
    for (const wavecases::TWaveCase& wave : wavecases::WaveCases()) {
        std::string name = "wave-";
        for (const char c : wave.name) {
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '-';
        }
        const std::string path = std::string(argv[1]) + "/" + name + ".wav";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::size_t size = std::min(wave.bytes.size(), Longest);
        out.write(reinterpret_cast<const char*>(wave.bytes.data()),
                  static_cast<std::streamsize>(size));
        if (!out) {
            std::fprintf(stderr, "make_wave_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
