// Any file as the settings file, read with the program's limits and with small ones: the reader
// gives a beginning of the file, within the limits, and as far as the nine lines go whenever they
// fit within them; the nine lines it splits are those of a plain reading of the rules (CR LF,
// lone CR and lone LF end a line).
//
// The first three bytes of the input choose the small limits (reads of 1 to 16 bytes, so that
// reads end anywhere in a CR LF; value lines and the file of up to a few hundred bytes); the
// rest is the file.

#include "engine/Settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

using TLines = std::array<std::string, SettingsLineCount>;

// The rules read plainly: every CR LF and every lone CR becomes LF, then the text is cut at LF.
TLines ModelLines(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += bytes[i];
        }
    }
    TLines lines;
    std::size_t line = 0;
    std::size_t start = 0;
    while (line < SettingsLineCount && start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines[line] = text.substr(start);
            break;
        }
        lines[line++] = text.substr(start, end - start);
        start = end + 1;
    }
    return lines;
}

// Where the first line end ends (npos when there is none), and where the ninth does (the end of
// the file when there are fewer): a line end is a CR, or an LF that no CR comes just before.
void LineEnds(const std::string& bytes, std::size_t& first, std::size_t& ninth) {
    first = std::string::npos;
    ninth = bytes.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool end = bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'));
        if (!end) {
            continue;
        }
        if (++count == 1) {
            first = i + 1;
        }
        if (count == SettingsLineCount) {
            ninth = i + 1;
            return;
        }
    }
}

// The file, in memory, named by a path that the reader opens as it opens any file.
struct TMemoryFile {
    int fd = ::memfd_create("settings", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};

void Store(const TMemoryFile& file, const std::string& bytes) {
    if (file.fd < 0 || ::ftruncate(file.fd, 0) != 0) {
        Fail("no file in memory");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) {
            Fail("the file in memory cannot be written");
        }
        done += static_cast<std::size_t>(n);
    }
}

void CheckRead(const std::string& path, const std::string& bytes,
               const TSettingsReadLimits& limits) {
    const std::string read = ReadSettingsBytes(path, limits);
    std::size_t first = 0;
    std::size_t ninth = 0;
    LineEnds(bytes, first, ninth);
    // As far as the limits allow, and as far as the nine lines go within that.
    const std::size_t valueEnd =
        first == std::string::npos ? limits.FileBytes : first + limits.ValueBytes;
    const std::size_t most = std::min({bytes.size(), limits.FileBytes, valueEnd});
    const std::size_t least = std::min(ninth, most);
    if (read.size() > bytes.size() || bytes.compare(0, read.size(), read) != 0) {
        Fail("what is read is not the beginning of the file");
    }
    if (read.size() > most) {
        Fail("more is read than the limits allow");
    }
    if (read.size() < least) {
        Fail("reading stops before the nine lines or the limits");
    }
    if (ninth <= most && SettingsLines(read) != SettingsLines(bytes)) {
        Fail("the nine lines read are not those of the file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    TSettingsReadLimits small;
    small.ChunkBytes = 1 + data[0] % 16u;
    small.ValueBytes = small.ChunkBytes + data[1] % 64u;
    small.FileBytes = data[2] * std::size_t{2};
    const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);

    if (SettingsLines(bytes) != ModelLines(bytes)) {
        Fail("the lines are not those of the rules");
    }
    static const TMemoryFile file;
    Store(file, bytes);
    CheckRead(file.path, bytes, TSettingsReadLimits{});
    CheckRead(file.path, bytes, small);
    return 0;
}
