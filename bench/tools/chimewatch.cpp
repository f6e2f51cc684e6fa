// chimewatch: waits for the first non-silent sample of a sound output and reports when it came,
// on CLOCK_MONOTONIC. Silence of the signed PCM formats is all-zero bytes, so the first non-zero
// byte is the first sound.
//
//   chimewatch --file PATH --wav WAV [--timeout SECONDS]
//   chimewatch --stdin [--wav WAV] [--timeout SECONDS]
//
// --file follows the file that SDL's disk audio driver writes. The driver opens it anew ("wb")
// each time a device is opened, then its audio thread hands the output one buffer after the
// other, paced in real time, through stdio: a buffer smaller than stdio's 4 KiB block only
// reaches the file with a later one. So the watcher reports two times: when the first sound was
// seen in the file (an upper bound), and when it was handed to the output, which is the device's
// opening (inotify's IN_OPEN of the file) plus the sample's place in the stream, converted with the
// byte rate of WAV (the player opens the device in the file's own format). The watcher creates
// and opens the file itself before anything else does, so every IN_OPEN it sees is the driver's.
//
// --stdin reads a raw recording (parec of a PulseAudio null sink's monitor) and stamps each read as
// it returns; both times are then that of the read.
//
// "watching" on stdout once the file is being watched; when the sound comes, one line more and the
// watcher exits:
//   chime ns=<seen> handed_ns=<handed to the output> offset=<byte in the stream>
//         read_bytes=<size of the read that held it> opens=<device openings seen>
// With --wav a first line gives the WAV file's leading digital silence: wav_lead_ms=<ms>.
// Exit status 0 when sound came, 3 on timeout, 2 on a usage or I/O error.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct TWav {
    std::uint32_t byteRate = 0; // 0 when the file is no signed PCM WAV
    double leadMs = -1;         // all-zero samples at its start
};

TWav ReadWav(const std::string& path) {
    TWav wav;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return wav;
    }
    std::uint32_t byteRate = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = Le32(bytes.data() + pos + 4);
        const unsigned char* body = bytes.data() + pos + 8;
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            if (Le16(body) != 1 || Le16(body + 14) < 16) {
                return wav; // only signed PCM has all-zero silence
            }
            byteRate = Le32(body + 8);
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0 && byteRate > 0) {
            const std::size_t end = std::min<std::size_t>(bytes.size(), pos + 8 + size);
            std::size_t k = pos + 8;
            while (k < end && bytes[k] == 0) {
                ++k;
            }
            wav.byteRate = byteRate;
            wav.leadMs = 1e3 * static_cast<double>(k - (pos + 8)) / byteRate;
            return wav;
        }
        pos += 8 + size + (size & 1);
    }
    return wav;
}

void Report(std::int64_t seen, std::int64_t handed, long long offset, long long readBytes,
            long opens) {
    std::printf("chime ns=%lld handed_ns=%lld offset=%lld read_bytes=%lld opens=%ld\n",
                static_cast<long long>(seen), static_cast<long long>(handed), offset, readBytes,
                opens);
}

// Waits until fd is readable or the deadline passes; false on timeout.
bool WaitReadable(int fd, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = deadline - NowNs();
        if (left <= 0) {
            return false;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left / 1000000) + 1) > 0) {
            return true;
        }
    }
}

int WatchStream(std::int64_t deadline) {
    std::vector<unsigned char> chunk(64 * 1024);
    long long total = 0;
    while (WaitReadable(STDIN_FILENO, deadline)) {
        const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
        const std::int64_t now = NowNs();
        if (n <= 0) {
            std::fprintf(stderr, "chimewatch: the stream ended without sound\n");
            return 3;
        }
        const auto* hit =
            std::find_if(chunk.data(), chunk.data() + n, [](unsigned char b) { return b != 0; });
        if (hit != chunk.data() + n) {
            Report(now, now, total + (hit - chunk.data()), n, 0);
            return 0;
        }
        total += n;
    }
    std::fprintf(stderr, "chimewatch: no sound in time (%lld bytes read)\n", total);
    return 3;
}

int WatchFile(const std::string& file, std::uint32_t byteRate, std::int64_t deadline) {
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);

    const int fd = open(file.c_str(), O_RDONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = inotify_init1(IN_CLOEXEC);
    if (fd < 0 || in < 0 || inotify_add_watch(in, folder.c_str(), IN_OPEN | IN_MODIFY) < 0) {
        std::perror("chimewatch");
        return 2;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    off_t readTo = 0;
    long opens = 0;
    std::int64_t openedNs = 0;
    std::vector<unsigned char> chunk;
    alignas(inotify_event) char events[64 * 1024];

    while (WaitReadable(in, deadline)) {
        const ssize_t got = read(in, events, sizeof events);
        const std::int64_t now = NowNs();
        bool modified = false;
        for (ssize_t off = 0; off < got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(events + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len == 0 || name != ev->name) {
                continue;
            }
            if (ev->mask & IN_OPEN) {
                // A device was opened: its stream starts at the beginning of the emptied file.
                ++opens;
                openedNs = now;
                readTo = 0;
            }
            modified = modified || (ev->mask & IN_MODIFY) != 0;
        }
        struct stat st {};
        if (!modified || fstat(fd, &st) != 0 || st.st_size <= readTo) {
            continue;
        }
        chunk.resize(static_cast<std::size_t>(st.st_size - readTo));
        const ssize_t n = pread(fd, chunk.data(), chunk.size(), readTo);
        if (n <= 0) {
            continue;
        }
        const auto* hit =
            std::find_if(chunk.data(), chunk.data() + n, [](unsigned char b) { return b != 0; });
        if (hit != chunk.data() + n) {
            const long long offset = readTo + (hit - chunk.data());
            const auto handed =
                openedNs + static_cast<std::int64_t>(1e9 * static_cast<double>(offset) / byteRate);
            Report(now, handed, offset, n, opens);
            return 0;
        }
        readTo += n;
    }
    std::fprintf(stderr, "chimewatch: no sound in time (%ld device openings seen)\n", opens);
    return 3;
}

void Usage() {
    std::fprintf(stderr, "usage: chimewatch --file PATH --wav WAV [--timeout SECONDS]\n"
                         "       chimewatch --stdin [--wav WAV] [--timeout SECONDS]\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    std::string wavPath;
    double timeoutS = 120;
    bool fromStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--stdin") {
            fromStdin = true;
        } else if (i + 1 >= argc) {
            Usage();
            return 2;
        } else if (arg == "--file") {
            file = argv[++i];
        } else if (arg == "--wav") {
            wavPath = argv[++i];
        } else if (arg == "--timeout") {
            timeoutS = std::atof(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }
    if (file.empty() == !fromStdin || (!fromStdin && wavPath.empty())) {
        Usage();
        return 2;
    }
    TWav wav;
    if (!wavPath.empty()) {
        wav = ReadWav(wavPath);
        if (wav.byteRate == 0) {
            std::fprintf(stderr, "chimewatch: %s is no signed PCM WAV file\n", wavPath.c_str());
            return 2;
        }
        std::printf("wav_lead_ms=%.3f\n", wav.leadMs);
        std::fflush(stdout);
    }
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutS * 1e9);
    return fromStdin ? WatchStream(deadline) : WatchFile(file, wav.byteRate, deadline);
}
