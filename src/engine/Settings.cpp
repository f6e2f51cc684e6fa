/*
 * Turns the bytes of the settings file into the preset table, and texts back into bytes. A load
 * reads a bounded prefix of the file, cuts it into lines, converts them from Windows-1252 to UTF-8
 * and stores them in the table, capping last. A save takes the opposite path: the whole content is
 * built in memory before the writing starts. Reader and writer must agree on the position of each
 * line, because nothing in the file names a preset.
 */
#include "engine/Settings.h"

#include "engine/Cp1252.h"
#include "engine/Exceptions.h"
#include "engine/FileDescriptor.h"
#include "engine/Numbers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- reading

std::array<std::string, SettingsLineCount> SettingsLines(const std::string& bytes) {
    std::array<std::string, SettingsLineCount> lines;
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n && line < SettingsLineCount) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines[line++] = bytes.substr(start, i - start);
        // CR LF is one line end: counted as two, "a\r\nb" would give an empty line between "a" and
        // "b" and shift the presets after it.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            ++i;
        }
        ++i;
        start = i;
    }
    // A last line without a line end still counts; after a final line end start equals n and
    // nothing is added.
    if (line < SettingsLineCount && start < n) {
        lines[line] = bytes.substr(start);
    }
    return lines;
}

void LoadSettingsFromBytes(TPresets& presets, const std::string& bytes) {
    const auto lines = SettingsLines(bytes);
    // Line 1 is the header; each preset has the line after it, in the order of the preset table.
    const auto line = [&lines](TPresetKey key) {
        // Custom has index 7, so its text is lines[8], the ninth line.
        return Cp1252ToUtf8(lines[1 + TPresets::Index(key)]);
    };
    presets.SetMinutesText(line(TPresetKey::Custom));
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        const TPresetKey key = presets.Entries()[i].Key;
        presets.SetMinutes(key, ParseWholeNumber(line(key)));
    }
    presets.CapAll();
}

std::string ReadSettingsBytes(const std::string& fileName, const TSettingsReadLimits& limits) {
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
    // lines; the whole read stays within the limit of the file.
    std::string bytes;
    std::size_t lineEnds = 0;
    std::size_t headerBytes = 0; // line 1 and its line end, once that end has been seen
    char previous = 0;
    // With a piece of 0 bytes, read would return 0 and look like the end of the file.
    std::vector<char> buffer(std::max<std::size_t>(limits.ChunkBytes, 1));
    auto valueRoom = [&]() -> std::size_t {
        if (lineEnds == 0) {
            return limits.FileBytes;
        }
        // No underflow: headerBytes is set while a piece is scanned, and this runs again only once
        // that piece has been appended.
        const std::size_t used = bytes.size() - headerBytes;
        return used < limits.ValueBytes ? limits.ValueBytes - used : 0;
    };
    while (lineEnds < SettingsLineCount && bytes.size() < limits.FileBytes && valueRoom() > 0) {
        // At least 1, since the loop condition leaves room under both limits; a read of 0
        // therefore means the end of the file.
        const std::size_t want =
            std::min({buffer.size(), limits.FileBytes - bytes.size(), valueRoom()});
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
        for (ssize_t k = 0; k < got && lineEnds < SettingsLineCount; ++k) {
            const char c = buffer[static_cast<std::size_t>(k)];
            // previous outlives the piece, so a CR LF split between two reads still counts once.
            if (c == '\r' || (c == '\n' && previous != '\r')) {
                if (++lineEnds == 1) {
                    // The piece is not in bytes yet: a CR at k = 17 of the first piece gives 18.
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

void SaveSettings(const std::array<std::string, CookingPresetCount>& presetTexts,
                  const std::string& minutesText, const std::string& fileName,
                  const TFileWriter& writer) {
    // The bytes are complete before the call, so an exception while building them leaves the file
    // untouched.
    WriteFileAtomically(fileName, SettingsBytes(presetTexts, minutesText), writer);
}
