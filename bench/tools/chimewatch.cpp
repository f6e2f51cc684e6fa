// chimewatch: waits for the first non-silent sample that SDL's disk audio driver writes to its
// output file and reports when it landed there, on CLOCK_MONOTONIC.
//
//   chimewatch --file PATH [--wav WAV] [--timeout SECONDS]
//   chimewatch --stdin [--wav WAV] [--timeout SECONDS]
//
// Silence of the signed formats SDL writes is all-zero bytes, so the first non-zero byte is the
// first sound. The watcher follows the file through inotify on its folder (the driver creates,
// or truncates, the file each time the device is opened), reads each write as it lands and
// prints one line when sound appears, then exits:
//
//   chime ns=<monotonic> offset=<byte> write_bytes=<size of that write> opens=<n> writes=<n>
//         first_open_ns=<monotonic or 0> last_open_ns=<monotonic or 0>
//
// With --stdin it reads a raw recording from its standard input instead (parec of a PulseAudio
// null sink's monitor), stamping each read as it returns; offset and write_bytes then count the
// bytes read.
//
// With --wav it also prints the length of the leading digital silence of the WAV file
// ("wav_lead_ms=..."), which a measurement of the chime's start may want to know.
// Exit status 0 when sound was seen, 3 on timeout, 2 on a usage or I/O error.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Milliseconds of all-zero samples at the start of a PCM WAV file, or -1 when it cannot be read.
double WavLeadMs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return -1;
    }
    std::uint32_t byteRate = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = Le32(bytes.data() + pos + 4);
        const unsigned char* body = bytes.data() + pos + 8;
        if (std::memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            byteRate = Le32(body + 8);
            if (Le16(body) != 1 || Le16(body + 14) < 16) {
                return -1; // only signed PCM has all-zero silence
            }
        } else if (std::memcmp(bytes.data() + pos, "data", 4) == 0 && byteRate > 0) {
            const std::size_t end = std::min<std::size_t>(bytes.size(), pos + 8 + size);
            for (std::size_t k = pos + 8; k < end; ++k) {
                if (bytes[k] != 0) {
                    return 1e3 * static_cast<double>(k - (pos + 8)) / byteRate;
                }
            }
            return 1e3 * static_cast<double>(end - (pos + 8)) / byteRate;
        }
        pos += 8 + size + (size & 1);
    }
    return -1;
}

// The first non-zero byte of the stream on standard input.
int WatchStream(double timeoutS) {
    std::vector<unsigned char> chunk(64 * 1024);
    long long total = 0;
    long reads = 0;
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutS * 1e9);
    for (;;) {
        const std::int64_t left = deadline - NowNs();
        if (left <= 0) {
            std::fprintf(stderr, "chimewatch: no sound within %.0f s (%lld bytes read)\n", timeoutS,
                         total);
            return 3;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left / 1000000) + 1) <= 0) {
            continue;
        }
        const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
        const std::int64_t now = NowNs();
        if (n <= 0) {
            std::fprintf(stderr, "chimewatch: the stream ended without sound\n");
            return 3;
        }
        ++reads;
        for (ssize_t k = 0; k < n; ++k) {
            if (chunk[static_cast<std::size_t>(k)] != 0) {
                std::printf("chime ns=%lld offset=%lld write_bytes=%lld opens=0 writes=%ld "
                            "first_open_ns=0 last_open_ns=0\n",
                            static_cast<long long>(now), total + k, static_cast<long long>(n),
                            reads);
                return 0;
            }
        }
        total += n;
    }
}

void Usage() {
    std::fprintf(stderr,
                 "usage: chimewatch (--file PATH | --stdin) [--wav WAV] [--timeout SECONDS]\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    std::string wav;
    double timeoutS = 120;
    bool fromStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--stdin") {
            fromStdin = true;
            continue;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        if (arg == "--file") {
            file = argv[++i];
        } else if (arg == "--wav") {
            wav = argv[++i];
        } else if (arg == "--timeout") {
            timeoutS = std::atof(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }
    if (file.empty() == !fromStdin) {
        Usage();
        return 2;
    }
    if (!wav.empty()) {
        std::printf("wav_lead_ms=%.3f\n", WavLeadMs(wav));
        std::fflush(stdout);
    }
    if (fromStdin) {
        return WatchStream(timeoutS);
    }
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);

    const int in = inotify_init1(IN_CLOEXEC);
    if (in < 0 || inotify_add_watch(in, folder.c_str(), IN_OPEN | IN_MODIFY | IN_CREATE) < 0) {
        std::perror("chimewatch: inotify");
        return 2;
    }

    int fd = -1;
    off_t readTo = 0;
    long opens = 0;
    long writes = 0;
    std::int64_t firstOpenNs = 0;
    std::int64_t lastOpenNs = 0;
    std::vector<unsigned char> chunk;
    const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutS * 1e9);
    alignas(inotify_event) char events[64 * 1024];

    for (;;) {
        const std::int64_t left = deadline - NowNs();
        if (left <= 0) {
            std::fprintf(stderr, "chimewatch: no sound within %.0f s (opens=%ld writes=%ld)\n",
                         timeoutS, opens, writes);
            return 3;
        }
        pollfd pfd{in, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left / 1000000) + 1) <= 0) {
            continue;
        }
        const ssize_t got = read(in, events, sizeof events);
        const std::int64_t now = NowNs();
        bool modified = false;
        for (ssize_t off = 0; off < got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(events + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len == 0 || name != ev->name) {
                continue;
            }
            if ((ev->mask & IN_CREATE) && fd >= 0) {
                close(fd); // a new file under the same name
                fd = -1;
                readTo = 0;
            }
            if (ev->mask & IN_OPEN) {
                ++opens;
                lastOpenNs = now;
                if (firstOpenNs == 0) {
                    firstOpenNs = now;
                }
            }
            if (ev->mask & IN_MODIFY) {
                ++writes;
                modified = true;
            }
        }
        if (!modified) {
            continue;
        }
        if (fd < 0) {
            fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            continue;
        }
        if (st.st_size < readTo) {
            readTo = 0; // the driver truncated the file when it opened the device again
        }
        if (st.st_size == readTo) {
            continue;
        }
        chunk.resize(static_cast<std::size_t>(st.st_size - readTo));
        const ssize_t n = pread(fd, chunk.data(), chunk.size(), readTo);
        if (n <= 0) {
            continue;
        }
        for (ssize_t k = 0; k < n; ++k) {
            if (chunk[static_cast<std::size_t>(k)] != 0) {
                std::printf("chime ns=%lld offset=%lld write_bytes=%lld opens=%ld writes=%ld "
                            "first_open_ns=%lld last_open_ns=%lld\n",
                            static_cast<long long>(now), static_cast<long long>(readTo + k),
                            static_cast<long long>(n), opens, writes,
                            static_cast<long long>(firstOpenNs),
                            static_cast<long long>(lastOpenNs));
                return 0;
            }
        }
        readTo += n;
    }
}
