#include "Settings.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- Windows-1252

namespace {

// 0x80..0x9F; the five bytes the code page leaves undefined stand for the control characters of
// the same number, so that every byte has a character and comes back unchanged.
constexpr char32_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte for a character, or '?' when the code page has none.
char Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

} // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b <= 0x9F) {
            AppendUtf8(out, HighControls[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed sequence gives one character; anything else is one '?' per byte.
        std::size_t length = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            min = 0x10000;
        }
        bool ok = length != 0 && i + length <= n;
        for (std::size_t k = 1; ok && k < length; ++k) {
            const unsigned char cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (cont & 0x3F);
            }
        }
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += Cp1252Byte(c);
        i += length;
    }
    return out;
}

// ---- reading

namespace {

constexpr std::size_t LineCount = 9;

// The first nine lines; a line ends at CR LF, a lone CR or a lone LF; missing lines are empty.
std::array<std::string, LineCount> FirstLines(const std::string& bytes) {
    std::array<std::string, LineCount> lines;
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n && line < LineCount) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines[line++] = bytes.substr(start, i - start);
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            ++i;
        }
        ++i;
        start = i;
    }
    if (line < LineCount && start < n) {
        lines[line] = bytes.substr(start);
    }
    return lines;
}

constexpr TPresetKey CookingKeys[CookingPresetCount] = {
    TPresetKey::HardBoiledEgg, TPresetKey::MediumBoiledEgg,
    TPresetKey::SoftBoiledEgg, TPresetKey::Rice,
    TPresetKey::Tea,           TPresetKey::Spaghetti,
    TPresetKey::Galette,
};

struct TFd {
    int fd = -1;
    TFd() = default;
    explicit TFd(int f) : fd(f) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Closes now and says whether the close went well.
    bool Close() {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

} // namespace

void LoadSettingsFromBytes(TPresets& presets, const std::string& bytes) {
    const auto lines = FirstLines(bytes);
    presets.SetMinutesText(Cp1252ToUtf8(lines[8]));
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        presets.SetMinutes(CookingKeys[i], ParseWholeNumber(Cp1252ToUtf8(lines[i + 1])));
    }
    presets.CapAll();
}

std::string ReadSettingsBytes(const std::string& fileName) {
    // Non-blocking, so that a named pipe cannot hold the program; only a plain file is read.
    TFd file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0) {
        throw EFOpenError::ForFile(fileName);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        throw EFOpenError::ForFile(fileName);
    }
    // Line 1 is skipped whatever it holds, so it does not count against the limit of the value
    // lines; the whole read stays within SettingsFileLimit.
    std::string bytes;
    std::size_t lineEnds = 0;
    std::size_t headerBytes = 0; // line 1 and its line end, once that end has been seen
    char previous = 0;
    std::vector<char> buffer(4096);
    auto valueRoom = [&]() -> std::size_t {
        if (lineEnds == 0) {
            return SettingsFileLimit;
        }
        const std::size_t used = bytes.size() - headerBytes;
        return used < SettingsReadLimit ? SettingsReadLimit - used : 0;
    };
    while (lineEnds < LineCount && bytes.size() < SettingsFileLimit && valueRoom() > 0) {
        const std::size_t want =
            std::min({buffer.size(), SettingsFileLimit - bytes.size(), valueRoom()});
        const ssize_t got = ::read(file.fd, buffer.data(), want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EFOpenError::ForFile(fileName);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t k = 0; k < got && lineEnds < LineCount; ++k) {
            const char c = buffer[static_cast<std::size_t>(k)];
            if (c == '\r' || (c == '\n' && previous != '\r')) {
                if (++lineEnds == 1) {
                    headerBytes = bytes.size() + static_cast<std::size_t>(k) + 1;
                }
            }
            previous = c;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

void LoadSettings(TPresets& presets, const std::string& fileName) {
    LoadSettingsFromBytes(presets, ReadSettingsBytes(fileName));
}

// ---- writing

std::string SettingsBytes(const std::array<std::string, CookingPresetCount>& presetTexts,
                          const std::string& minutesText) {
    std::string bytes = SettingsHeader;
    bytes += "\r\n";
    for (const std::string& text : presetTexts) {
        bytes += Utf8ToCp1252(text);
        bytes += "\r\n";
    }
    bytes += Utf8ToCp1252(minutesText);
    bytes += "\r\n";
    return bytes;
}

std::string BuiltInSettingsBytes() {
    const TPresets builtIn;
    std::array<std::string, CookingPresetCount> texts;
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        texts[i] = DecimalText(builtIn.Entries()[i].DefaultMinutes);
    }
    return SettingsBytes(texts, builtIn.MinutesText());
}

ssize_t TFileWriter::Write(int fd, const void* data, std::size_t size) const {
    return ::write(fd, data, size);
}

int TFileWriter::Sync(int fd) const {
    return ::fsync(fd);
}

namespace {

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for once its symbolic links are followed; the file itself need not
// exist. Empty when the links cannot be followed (a loop, a link that cannot be read).
std::string FollowLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return errno == ENOENT ? path : std::string();
        }
        if (!S_ISLNK(st.st_mode)) {
            return path;
        }
        std::vector<char> target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            return std::string();
        }
        const std::string link(target.data(), static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return std::string();
}

// The temporary file beside the target, created exclusively.
int CreateTemporary(const std::string& target, std::string& tempName) {
    static unsigned counter = 0;
    const std::string prefix = DirectoryOf(target) + "/." + BaseNameOf(target) + ".";
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = prefix + std::to_string(::getpid()) + "-" + std::to_string(stamp % 1000000) +
                   "-" + std::to_string(++counter) + ".tmp";
        const int fd =
            ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The process id in a name this program gives its temporary files: "." + base + "." + pid + "-"
// + digits + "-" + digits + ".tmp"; 0 for any other name.
pid_t TemporaryOwner(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base + ".";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Three runs of digits with a '-' between them.
    int runs = 0;
    std::size_t i = 0;
    long long pid = 0;
    while (i < middle.size()) {
        const std::size_t start = i;
        while (i < middle.size() && middle[i] >= '0' && middle[i] <= '9') {
            if (runs == 0 && pid < 100000000) {
                pid = pid * 10 + (middle[i] - '0');
            }
            ++i;
        }
        if (i == start || i - start > 20) {
            return 0;
        }
        ++runs;
        if (i < middle.size()) {
            if (middle[i] != '-' || runs == 3) {
                return 0;
            }
            ++i;
            if (i == middle.size()) {
                return 0;
            }
        }
    }
    return runs == 3 && pid > 0 && pid < 100000000 ? static_cast<pid_t>(pid) : 0;
}

// A save that is cut short (the program killed, the machine off) leaves its temporary file
// behind. The next save removes such leftovers: only files named as this program names them, for
// this settings file, in its folder, plain files of this user, and only when the process that made
// one is gone or the file is older than any save takes.
constexpr std::time_t StaleSeconds = 10;

void RemoveStaleTemporaries(const std::string& target) {
    const std::string base = BaseNameOf(target);
    DIR* folder = ::opendir(DirectoryOf(target).c_str());
    if (folder == nullptr) {
        return;
    }
    const int at = ::dirfd(folder);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryOwner(name, base);
        if (owner == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        const bool old = now - st.st_mtime >= StaleSeconds;
        const bool orphaned = owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH;
        if (old || orphaned) {
            ::unlinkat(at, name.c_str(), 0);
        }
    }
    ::closedir(folder);
}

// Removes the temporary file unless it has become the settings file.
struct TTemporary {
    std::string name;
    bool kept = false;
    ~TTemporary() {
        if (!name.empty() && !kept) {
            ::unlink(name.c_str());
        }
    }
};

} // namespace

void SaveSettings(const std::array<std::string, CookingPresetCount>& presetTexts,
                  const std::string& minutesText, const std::string& fileName,
                  const TFileWriter& writer) {
    const std::string target = FollowLinks(fileName);
    if (target.empty()) {
        throw EFCreateError::ForFile(fileName);
    }

    // An existing file must be a plain file that may be written: a read-only file is refused,
    // never replaced (the rename below would replace it without asking).
    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        exists = true;
        if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(target.c_str(), W_OK) != 0) {
            throw EFCreateError::ForFile(fileName);
        }
    } else if (errno != ENOENT) {
        throw EFCreateError::ForFile(fileName);
    }

    RemoveStaleTemporaries(target);
    TTemporary temp;
    TFd file(CreateTemporary(target, temp.name));
    if (file.fd < 0) {
        temp.name.clear(); // nothing was created
        throw EFCreateError::ForFile(fileName);
    }
    if (exists) {
        // The new file keeps the old one's permissions and, where allowed, its owner.
        if (::fchmod(file.fd, old.st_mode & 07777) != 0) {
            // the file stays readable and writable by its maker; nothing is lost
        }
        if (::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
            // the maker stays the owner
        }
    }

    const std::string bytes = SettingsBytes(presetTexts, minutesText);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writer.Write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EWriteError();
        }
        done += std::min(static_cast<std::size_t>(n), bytes.size() - done);
    }
    if (writer.Sync(file.fd) != 0) {
        throw EWriteError();
    }
    if (!file.Close()) {
        throw EWriteError();
    }
    if (::rename(temp.name.c_str(), target.c_str()) != 0) {
        throw EFCreateError::ForFile(fileName);
    }
    temp.kept = true;

    // The new name on disk too; a folder that cannot be synced still holds the file.
    TFd dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) {
        ::fsync(dir.fd);
    }
}
