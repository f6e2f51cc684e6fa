#pragma once
// The settings file "Zovudaz.ini": nine lines, header, seven preset minutes, the custom time.

#include "engine/AtomicFile.h"
#include "engine/Presets.h"

#include <array>
#include <cstddef>
#include <string>

inline constexpr const char* SettingsFileName = "Zovudaz.ini";
inline constexpr const char* SettingsHeader = "Temps de Cuisson:";

// Reads the file into the table. EFOpenError when it cannot be opened (nothing changes);
// EConvertError at the first value line that does not convert (the lines before it stay stored,
// uncapped; line 9 is already stored). The cap is applied only when all seven convert.
void LoadSettings(TPresets& presets, const std::string& fileName = SettingsFileName);

// The same, from bytes already read (Windows-1252).
void LoadSettingsFromBytes(TPresets& presets, const std::string& bytes);

// The first nine lines of the bytes: a line ends at CR LF, at a lone CR or at a lone LF; the
// lines that the bytes do not have are empty.
inline constexpr std::size_t SettingsLineCount = 1 + PresetCount;
std::array<std::string, SettingsLineCount> SettingsLines(const std::string& bytes);

// Only the first nine lines matter: reading stops after the ninth line end, at the end of the
// file, after this many bytes of lines 2 to 9, or after SettingsFileLimit bytes in all (line 1,
// which is skipped whatever it holds, counts only against that one), so a huge or endless file
// cannot hold the program.
inline constexpr std::size_t SettingsReadLimit = 64 * 1024;
inline constexpr std::size_t SettingsFileLimit = 1024 * 1024;

// How far the file is read, and in pieces of what size: the limits above, in reads of 4 KiB (the
// fuzzer tries small ones). The value lines' limit is exact when a piece is no larger than it:
// the read that meets the end of line 1 takes the rest of its piece.
struct TSettingsReadLimits {
    std::size_t ValueBytes = SettingsReadLimit;
    std::size_t FileBytes = SettingsFileLimit;
    std::size_t ChunkBytes = 4096;
};

// The bytes of the file that the load looks at. EFOpenError when it cannot be opened or read, or
// is not a plain file (a folder, a named pipe, a device).
std::string ReadSettingsBytes(const std::string& fileName, const TSettingsReadLimits& limits = {});

// The nine lines, CR LF after each.
std::string SettingsBytes(const std::array<std::string, CookingPresetCount>& presetTexts,
                          const std::string& minutesText);

// The file with the built-in times (the presets' defaults and the custom time "2"), as the
// program writes it: what the package installs and the launcher gives a new user.
std::string BuiltInSettingsBytes();

// Writes the nine lines in one step (WriteFileAtomically): on any failure the old file stays as
// it was. EFCreateError when the file or its folder cannot be written (a read-only file is
// refused); EWriteError when the write falls short.
void SaveSettings(const std::array<std::string, CookingPresetCount>& presetTexts,
                  const std::string& minutesText, const std::string& fileName = SettingsFileName,
                  const TFileWriter& writer = TFileWriter{});
