/*
 * Checks how the settings travel between presets and their nine-line file: a header, seven cooking
 * times and the custom time. Byte-level tests fix the format and what a damaged text leaves
 * behind, then file tests cover odd file types, size limits, permissions and links. Saving is
 * tested as all or nothing: the bytes go to a temporary beside the target, and the old file must
 * survive a failed save. Writers derived from TFileWriter are passed into SaveSettings to force
 * errors or look at the folder in mid-save. Locks held by other processes and a small full file
 * system cover what those writers cannot imitate.
 */
#include "TestSupport.h"
#include "engine/Exceptions.h"
#include "engine/Settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

namespace {

using namespace std::string_literals;

using TTexts = std::array<std::string, CookingPresetCount>;
using TMinutes = std::array<std::int32_t, CookingPresetCount>;

const TTexts DefaultTexts = {"11", "6", "3", "10", "3", "10", "40"};
const TMinutes DefaultMinutes = {11, 6, 3, 10, 3, 10, 40};
// The header takes 17 characters and its line end 2, and the eight value lines take 28 bytes, 47
// in all.
const std::string DefaultFile = "Temps de Cuisson:\r\n11\r\n6\r\n3\r\n10\r\n3\r\n10\r\n40\r\n2\r\n";

// Copies the cooking minutes only, so that one comparison covers them; the custom time is text and
// is compared apart through MinutesText.
TMinutes MinutesOf(const TPresets& presets) {
    TMinutes m{};
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        m[i] = presets.Entries()[i].Minutes;
    }
    return m;
}

// Root is not bound by permission bits, so tests that rely on a refused access ask this first.
bool IsRoot() {
    return ::geteuid() == 0;
}

// ---- the bytes of the file

TEST(SettingsBytes, TheBuiltInValuesMakeThe47ByteFile) {
    const std::string bytes = SettingsBytes(DefaultTexts, "2");
    EXPECT_EQ(bytes, DefaultFile);
    EXPECT_EQ(bytes.size(), 47u);
    // The one definition the package and the window tests take the file from.
    EXPECT_EQ(BuiltInSettingsBytes(), DefaultFile);
}

TEST(SettingsBytes, KeepTheUsersFormAndWriteSingleBytes) {
    // The texts are written as typed, neither parsed nor capped. In the last line é becomes the
    // byte E9, € the byte 80, and 中, which the code page lacks, a question mark.
    const std::string bytes = SettingsBytes({"007", " 8", "+5", "$3B", "0x3b", "-5", "0"}, "é€中");
    EXPECT_EQ(bytes, "Temps de Cuisson:\r\n007\r\n 8\r\n+5\r\n$3B\r\n0x3b\r\n-5\r\n0\r\n"
                     "\xE9\x80?\r\n");
}

// ---- loading from bytes

struct TLoadCase {
    const char* Name;
    std::string Bytes;
    // The state expected after the load, also when it fails: lines before the bad one are stored,
    // lines after it are not.
    TMinutes Minutes;
    std::string MinutesText;
    std::string Error; // empty: the load succeeds
};

void PrintTo(const TLoadCase& c, std::ostream* os) {
    *os << c.Name;
}

class LoadTable : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(LoadTable, StoresWhatTheFileHolds) {
    const TLoadCase& c = GetParam();
    TPresets presets;
    std::vector<std::string> told;
    presets.OnMinutesTextChanged([&](const std::string& t) { told.push_back(t); });
    try {
        LoadSettingsFromBytes(presets, c.Bytes);
        // Reached only when nothing was thrown, so a row that expects an error fails here.
        EXPECT_EQ(c.Error, "") << "the load should have failed";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), c.Error);
    }
    EXPECT_EQ(MinutesOf(presets), c.Minutes);
    EXPECT_EQ(presets.MinutesText(), c.MinutesText);
    // Holds for failing rows too: the custom text is stored exactly once even if an earlier line
    // cannot be parsed.
    EXPECT_EQ(told, std::vector<std::string>{c.MinutesText}) << "line 9 is stored once";
}

// Starts with a blank, so that a row only has to put the quoted text in front.
const std::string Bad = " n'est pas une valeur entière correcte";

INSTANTIATE_TEST_SUITE_P(
    LoadSettings, LoadTable,
    ::testing::Values(
        TLoadCase{"CrLf",
                  "Temps de Cuisson:\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
                  {1, 2, 3, 4, 5, 6, 7},
                  "8",
                  ""},
        TLoadCase{"LfAlone",
                  "Temps de Cuisson:\n1\n2\n3\n4\n5\n6\n7\n8\n",
                  {1, 2, 3, 4, 5, 6, 7},
                  "8",
                  ""},
        TLoadCase{"CrAlone",
                  "Temps de Cuisson:\r1\r2\r3\r4\r5\r6\r7\r8\r",
                  {1, 2, 3, 4, 5, 6, 7},
                  "8",
                  ""},
        TLoadCase{"Mixed",
                  "Temps de Cuisson:\r\n1\n2\r3\r\n4\n5\r6\n7\r\n8",
                  {1, 2, 3, 4, 5, 6, 7},
                  "8",
                  ""},
        TLoadCase{"LfThenCrIsTwoLineEnds", "H\n\r1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",
                  DefaultMinutes, "7", "''" + Bad},
        TLoadCase{"HeaderAlone", "Temps de Cuisson:\r\n", DefaultMinutes, "", "''" + Bad},
        TLoadCase{"Empty", "", DefaultMinutes, "", "''" + Bad},
        TLoadCase{"AbcOnLine4",
                  "T\r\n12\r\n7\r\nabc\r\n4\r\n5\r\n6\r\n7\r\n30\r\n",
                  {12, 7, 3, 10, 3, 10, 40},
                  "30",
                  "'abc'" + Bad},
        TLoadCase{"SeventyFiveCapped",
                  "T\r\n75\r\n6\r\n3\r\n10\r\n3\r\n10\r\n1000\r\n2\r\n",
                  {59, 6, 3, 10, 3, 10, 59},
                  "2",
                  ""},
        TLoadCase{"SeventyFiveUncappedWhenTheLoadStops",
                  "T\r\n75\r\n6\r\nabc\r\n10\r\n3\r\n10\r\n40\r\n2\r\n",
                  {75, 6, 3, 10, 3, 10, 40},
                  "2",
                  "'abc'" + Bad},
        TLoadCase{"CustomNotCapped",
                  "T\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n75\r\n",
                  {1, 2, 3, 4, 5, 6, 7},
                  "75",
                  ""},
        TLoadCase{"LeadingBlank",
                  "T\r\n 8\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
                  {8, 2, 3, 4, 5, 6, 7},
                  "8",
                  ""},
        TLoadCase{"TrailingBlank", "T\r\n8 \r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", DefaultMinutes,
                  "8", "'8 '" + Bad},
        TLoadCase{"UsersForms",
                  "T\r\n007\r\n+5\r\n$3B\r\n0x3b\r\n-5\r\n0\r\n$FFFFFFFF\r\n 007\r\n",
                  {7, 5, 59, 59, -5, 0, -1},
                  " 007",
                  ""},
        TLoadCase{"OtherHeaderAndExtraLines",
                  "[Zovudaz]\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nabc\r\n",
                  {1, 2, 3, 4, 5, 6, 7},
                  "8",
                  ""},
        TLoadCase{"NoFinalLineEnd",
                  "T\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n42",
                  {1, 2, 3, 4, 5, 6, 7},
                  "42",
                  ""},
        TLoadCase{"CustomLineMissing",
                  "T\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",
                  {1, 2, 3, 4, 5, 6, 7},
                  "",
                  ""},
        // Single bytes, read as Windows-1252; NUL is a character like any other.
        TLoadCase{"BinaryCustomLine",
                  "T\0x\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\0\x80\xE9\xFF\x81\r\n"s,
                  {1, 2, 3, 4, 5, 6, 7},
                  "\0€éÿ\u0081"s,
                  ""},
        TLoadCase{"AccentedValue", "T\r\n\xE9\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
                  DefaultMinutes, "8", "'é'" + Bad},
        TLoadCase{"NulInValue", "T\r\n5\0\r\n"s, DefaultMinutes, "", "'5\0'"s + Bad}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- loading from a file

class SettingsFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    std::string Ini() const { return dir / "Zovudaz.ini"; }

    // The load fails with EFOpenError and changes nothing.
    void ExpectOpenRefused(const std::string& name) {
        TPresets presets;
        int told = 0;
        presets.OnMinutesTextChanged([&](const std::string&) { ++told; });
        try {
            LoadSettings(presets, name);
            ADD_FAILURE() << name << " was loaded";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Impossible d'ouvrir le fichier " + name);
        }
        // The presets must still have their built-in values and the listener must have heard
        // nothing: the file has to be opened and read before anything is stored.
        EXPECT_EQ(MinutesOf(presets), DefaultMinutes);
        EXPECT_EQ(presets.MinutesText(), "2");
        EXPECT_EQ(told, 0);
    }

    TTempDir dir;
};

TEST_F(SettingsFile, LoadsAFile) {
    ASSERT_TRUE(
        WriteWholeFile(Ini(), "Temps de Cuisson:\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
    TPresets presets;
    LoadSettings(presets, Ini());
    EXPECT_EQ(MinutesOf(presets), (TMinutes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(presets.MinutesText(), "8");
}

TEST_F(SettingsFile, AMissingFileChangesNothing) {
    ExpectOpenRefused(Ini());
}

TEST_F(SettingsFile, AFolderIsNoSettingsFile) {
    ASSERT_EQ(::mkdir(Ini().c_str(), 0755), 0);
    ExpectOpenRefused(Ini());
}

TEST_F(SettingsFile, ANamedPipeIsRefusedWithoutWaiting) {
    // A plain open of a pipe for reading waits until a writer appears, and none ever does here, so
    // such an attempt would hang the test.
    ASSERT_EQ(::mkfifo(Ini().c_str(), 0644), 0);
    ExpectOpenRefused(Ini());
}

TEST_F(SettingsFile, ALinkToAnEndlessDeviceIsRefused) {
    // The link itself is small and harmless to open; it is the type of its target that has to be
    // looked at, since reading it would never reach an end.
    ASSERT_EQ(::symlink("/dev/zero", Ini().c_str()), 0);
    ExpectOpenRefused(Ini());
}

TEST_F(SettingsFile, AnUnreadableFileChangesNothing) {
    if (IsRoot()) {
        GTEST_SKIP() << "root reads every file; run the tests as an ordinary user to try this";
    }
    ASSERT_TRUE(WriteWholeFile(Ini(), DefaultFile));
    ASSERT_EQ(::chmod(Ini().c_str(), 0), 0);
    ExpectOpenRefused(Ini());
}

// The name is relative: the file of the current folder is the one read.
TEST_F(SettingsFile, TheFileOfTheCurrentFolderIsRead) {
    // The current folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const auto previous = std::filesystem::current_path();
    ASSERT_TRUE(WriteWholeFile(Ini(), "T\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
    std::filesystem::current_path(dir.Path());
    TPresets presets;
    LoadSettings(presets);
    EXPECT_EQ(MinutesOf(presets), (TMinutes{1, 2, 3, 4, 5, 6, 7}));

    std::filesystem::create_directory(dir / "elsewhere");
    // The settings file now lies one folder up. It must not be searched for there, and the message
    // carries the relative name as it was asked for.
    std::filesystem::current_path(dir / "elsewhere");
    TPresets fresh;
    try {
        LoadSettings(fresh);
        ADD_FAILURE() << "a file in another folder was read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Impossible d'ouvrir le fichier Zovudaz.ini");
    }
    std::filesystem::current_path(previous);
}

// Only the first nine lines are read; a huge file (sparse, so the test costs no disk) does not
// hold the program, whether its size comes after the nine lines or inside the first.
TEST_F(SettingsFile, AHugeFileIsReadOnlyAsFarAsItMatters) {
    // Shifting 10 by 30 bits gives ten gibibytes, more than 32 bits can hold, hence off_t from the
    // start.
    const off_t huge = off_t{10} << 30;
    ASSERT_TRUE(WriteWholeFile(Ini(), "T\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
    ASSERT_EQ(::truncate(Ini().c_str(), huge), 0);
    // The text is 27 bytes long and followed by NUL bytes only. Reading must end soon after the
    // ninth line end instead of running through the rest.
    EXPECT_LT(ReadSettingsBytes(Ini()).size(), SettingsReadLimit);
    TPresets presets;
    LoadSettings(presets, Ini());
    EXPECT_EQ(MinutesOf(presets), (TMinutes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(presets.MinutesText(), "8");

    // Cutting to zero first drops the old text, so that growing the file again leaves NUL bytes
    // alone and no line end anywhere.
    ASSERT_EQ(::truncate(Ini().c_str(), 0), 0);
    ASSERT_EQ(::truncate(Ini().c_str(), huge), 0); // one line of ten gigabytes of NUL
    EXPECT_EQ(ReadSettingsBytes(Ini()).size(), SettingsFileLimit);
    TPresets other;
    EXPECT_THROW(LoadSettings(other, Ini()), EConvertError);
    EXPECT_EQ(MinutesOf(other), DefaultMinutes);
    EXPECT_EQ(other.MinutesText(), "");
}

// Line 1 is skipped whatever it holds, however long; the value lines still have their limit.
TEST_F(SettingsFile, ALongHeaderLineIsSkipped) {
    // Each kind of line end is tried, because finding the end of the skipped line is a step of its
    // own for the reader.
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(end == "\r\n" ? "CR LF" : end == "\n" ? "LF" : "CR");
        const std::string header(70000, 'T');
        ASSERT_TRUE(WriteWholeFile(Ini(), header + end + "1" + end + "2" + end + "3" + end + "4" +
                                              end + "5" + end + "6" + end + "7" + end + "8" + end));
        TPresets presets;
        LoadSettings(presets, Ini());
        EXPECT_EQ(MinutesOf(presets), (TMinutes{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(presets.MinutesText(), "8");
    }
    const std::string longValue(SettingsReadLimit, '1');
    ASSERT_TRUE(WriteWholeFile(Ini(), "T\n" + longValue + "\n2\n"));
    EXPECT_EQ(ReadSettingsBytes(Ini()).size(), 2 + SettingsReadLimit);
}

TEST_F(SettingsFile, ReadingStopsAfterTheNinthLine) {
    std::string bytes = DefaultFile;
    bytes += std::string(200000, 'x');
    ASSERT_TRUE(WriteWholeFile(Ini(), bytes));
    const std::string read = ReadSettingsBytes(Ini());
    EXPECT_LT(read.size(), SettingsReadLimit);
    // The reader may return some bytes past the ninth line, so only the beginning is compared.
    EXPECT_EQ(read.substr(0, DefaultFile.size()), DefaultFile);
}

// ---- saving

TEST_F(SettingsFile, SavesTheNineLinesAndLoadsThemBack) {
    // The file keeps "007" as typed, while loading it gives the number 7.
    SaveSettings({"007", "6", "3", "10", "3", "10", "40"}, "7", Ini());
    EXPECT_EQ(ReadWholeFile(Ini()),
              "Temps de Cuisson:\r\n007\r\n6\r\n3\r\n10\r\n3\r\n10\r\n40\r\n7\r\n");
    TPresets presets;
    LoadSettings(presets, Ini());
    EXPECT_EQ(presets[TPresetKey::HardBoiledEgg].Minutes, 7);
    EXPECT_EQ(presets.MinutesText(), "7");
    // The folder is listed in full, so any leftover under another name would show.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zovudaz.ini"}) << "a temporary file is left";
}

TEST_F(SettingsFile, SavingTheBuiltInValuesWritesThe47Bytes) {
    SaveSettings(DefaultTexts, "2", Ini());
    EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
}

TEST_F(SettingsFile, SavingReplacesAnOldFileAndKeepsItsPermissions) {
    // Much longer than the new content, so writing over it without cutting it would leave a tail
    // of z.
    ASSERT_TRUE(WriteWholeFile(Ini(), std::string(5000, 'z')));
    ASSERT_EQ(::chmod(Ini().c_str(), 0640), 0);
    SaveSettings(DefaultTexts, "2", Ini());
    EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. A new file that takes the old
    // one's place has a mode of its own, so 0640 must be carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsFile, SavingIntoTheCurrentFolder) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    SaveSettings(DefaultTexts, "2");
    // Restored before the checks, which use the full path and need no current folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zovudaz.ini"});
}

// The save must fail with EFCreateError and leave the old file as it was.
class SaveRefusal : public SettingsFile {
protected:
    void ExpectCreateRefused(const std::string& name) {
        try {
            // These values differ from DefaultFile, so a write that did go through would change
            // the content the tests compare afterwards.
            SaveSettings({"1", "2", "3", "4", "5", "6", "7"}, "8", name);
            ADD_FAILURE() << name << " was written";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Impossible de créer le fichier " + name);
        }
    }
};

TEST_F(SaveRefusal, AReadOnlyFileIsNeverReplaced) {
    ASSERT_TRUE(WriteWholeFile(Ini(), DefaultFile));
    // Replacing a file needs write permission on the folder, not on the file, so the file's own
    // mode has to be looked at. Root is not skipped: the refusal is expected even where opening
    // for writing would succeed.
    ASSERT_EQ(::chmod(Ini().c_str(), 0444), 0);
    ExpectCreateRefused(Ini());
    EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zovudaz.ini"});
}

TEST_F(SaveRefusal, AFolderOfThatNameIsNotReplaced) {
    ASSERT_EQ(::mkdir(Ini().c_str(), 0755), 0);
    ExpectCreateRefused(Ini());
    EXPECT_TRUE(std::filesystem::is_directory(Ini()));
}

TEST_F(SaveRefusal, AFolderThatDoesNotExist) {
    // The folder "none" must not be created along the way; a save makes a file, not a path.
    ExpectCreateRefused(dir / "none/Zovudaz.ini");
}

TEST_F(SaveRefusal, AFolderThatCannotBeWritten) {
    const std::string sub = dir / "locked";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    ASSERT_TRUE(WriteWholeFile(sub + "/Zovudaz.ini", DefaultFile));
    bool mounted = false;
    if (IsRoot()) {
#ifdef __linux__
        // root writes into any folder: make this one a read-only file system instead.
        mounted =
            ::mount(sub.c_str(), sub.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, sub.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        // The first mount may have succeeded and only the change to read-only failed, so the
        // unmount is tried before skipping.
        if (!mounted) {
            ::umount2(sub.c_str(), MNT_DETACH);
            GTEST_SKIP() << "root, and a read-only bind mount is not allowed here ("
                         << std::strerror(errno) << ")";
        }
#else
        GTEST_SKIP() << "root writes into any folder";
#endif
    } else {
        // Without write permission no temporary can be created in the folder, although the
        // settings file itself is writable.
        ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
    }
    ExpectCreateRefused(sub + "/Zovudaz.ini");
    EXPECT_EQ(ReadWholeFile(sub + "/Zovudaz.ini"), DefaultFile);
#ifdef __linux__
    // The mount must go before the permissions are restored, since a read-only file system refuses
    // chmod. Detaching works even if something still uses the folder.
    if (mounted) {
        ::umount2(sub.c_str(), MNT_DETACH);
    }
#endif
    ::chmod(sub.c_str(), 0755);
    // Counts the entries: the old file alone, with no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SaveRefusal, ALoopOfLinks) {
    // The link names itself, so following it has to stop with an error instead of going round for
    // ever.
    ASSERT_EQ(::symlink("Zovudaz.ini", Ini().c_str()), 0);
    ExpectCreateRefused(Ini());
}

// ---- symbolic links: the file pointed to is replaced, the link stays

TEST_F(SettingsFile, ThroughALinkTheTargetIsReplaced) {
    std::filesystem::create_directory(dir / "real");
    ASSERT_TRUE(WriteWholeFile(dir / "real/settings.ini", "old"));
    // A relative target is meant from the folder of the link, not from the current folder, which
    // is a different one here.
    ASSERT_EQ(::symlink("real/settings.ini", Ini().c_str()), 0);
    SaveSettings(DefaultTexts, "2", Ini());
    EXPECT_TRUE(std::filesystem::is_symlink(Ini()));
    EXPECT_EQ(std::filesystem::read_symlink(Ini()), "real/settings.ini");
    EXPECT_EQ(ReadWholeFile(dir / "real/settings.ini"), DefaultFile);
    // Upper-case letters sort before lower-case ones, so the settings file comes first.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zovudaz.ini", "real"}));
    // The temporary belongs in the folder of the target, where it can take the target's place by a
    // rename within one file system.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary file is left beside the target";
}

TEST_F(SettingsFile, AChainOfLinksAndADanglingOne) {
    ASSERT_EQ(::symlink("second", Ini().c_str()), 0);
    // One step of the chain is relative and the other absolute, and the final file is not there
    // yet: the save has to create it at the end of the chain.
    ASSERT_EQ(::symlink((dir / "target.ini").c_str(), (dir / "second").c_str()), 0);
    SaveSettings(DefaultTexts, "2", Ini()); // target.ini does not exist yet
    EXPECT_TRUE(std::filesystem::is_symlink(Ini()));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "second"));
    EXPECT_EQ(ReadWholeFile(dir / "target.ini"), DefaultFile);
    // Now the target exists, so the same chain is walked once more with a file to replace.
    SaveSettings({"1", "2", "3", "4", "5", "6", "7"}, "8", Ini());
    TPresets presets;
    LoadSettings(presets, Ini());
    EXPECT_EQ(presets.MinutesText(), "8");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zovudaz.ini", "second", "target.ini"}));
}

TEST_F(SaveRefusal, ALinkToAReadOnlyFile) {
    ASSERT_TRUE(WriteWholeFile(dir / "target.ini", DefaultFile));
    // The permissions of the file pointed to decide, not those of the link.
    ASSERT_EQ(::chmod((dir / "target.ini").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("target.ini", Ini().c_str()), 0);
    ExpectCreateRefused(Ini());
    EXPECT_EQ(ReadWholeFile(dir / "target.ini"), DefaultFile);
}

// ---- writes that fall short, through the seam

// Takes at most `budget` bytes in all, then says the disk is full; may sync badly.
class TShortWriter : public TFileWriter {
public:
    TShortWriter(std::size_t budget, std::size_t perCall, ssize_t atEnd, int endErrno,
                 int interruptions, int syncResult)
        : budget_(budget), perCall_(perCall), atEnd_(atEnd), endErrno_(endErrno),
          interruptions_(interruptions), syncResult_(syncResult) {}

    ssize_t Write(int fd, const void* data, std::size_t size) const override {
        // Interruptions come before the budget is looked at and use none of it. The caller has to
        // repeat the call, as EINTR is no failure of the disk.
        if (interruptions_ > 0) {
            --interruptions_;
            errno = EINTR;
            return -1;
        }
        // From here on the answer stays the same: either -1 with the chosen error, or 0, which a
        // caller must not take as a reason to try for ever.
        if (written_ >= budget_) {
            errno = endErrno_;
            return atEnd_;
        }
        // The check above keeps the difference from going below zero. With a budget of 20, a
        // request for 43 bytes writes 20, and the next call gets the final answer.
        const std::size_t n = std::min({size, perCall_, budget_ - written_});
        // The bytes really go to the file, so a failed save leaves a half-filled temporary that
        // has to be removed.
        const ssize_t done = ::write(fd, data, n);
        if (done > 0) {
            written_ += static_cast<std::size_t>(done);
        }
        return done;
    }
    int Sync(int fd) const override {
        // Reports a failed flush although the bytes were all accepted, as a disk may do with
        // delayed writes.
        if (syncResult_ != 0) {
            errno = EIO;
            return syncResult_;
        }
        return ::fsync(fd);
    }

private:
    std::size_t budget_;
    std::size_t perCall_;
    ssize_t atEnd_;
    int endErrno_;
    // Counts down inside Write, which is const in the interface; hence mutable here and for the
    // bytes written.
    mutable int interruptions_;
    int syncResult_;
    mutable std::size_t written_ = 0;
};

struct TWriteCase {
    const char* Name;
    // Bytes accepted in all before the writer answers with AtEnd and EndErrno.
    std::size_t Budget;
    std::size_t PerCall;
    ssize_t AtEnd;
    int EndErrno;
    int Interruptions;
    int SyncResult;
    bool Succeeds;
};

void PrintTo(const TWriteCase& c, std::ostream* os) {
    *os << c.Name;
}

// SettingsFile is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WriteSeam : public SettingsFile, public ::testing::WithParamInterface<TWriteCase> {};

TEST_P(WriteSeam, AFailedWriteLeavesTheOldFileAndNoTrace) {
    const TWriteCase& c = GetParam();
    const TShortWriter writer(c.Budget, c.PerCall, c.AtEnd, c.EndErrno, c.Interruptions,
                              c.SyncResult);
    // Has 43 bytes: 19 for the header line and 3 for each of the eight values. The row with a
    // budget of 42 falls short by exactly one.
    const std::string newFile = "Temps de Cuisson:\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n";
    for (const bool oldFileExists : {true, false}) {
        SCOPED_TRACE(oldFileExists ? "over an old file" : "no file before");
        // The first round may leave a file, which would spoil the case that starts with none.
        std::filesystem::remove(Ini());
        if (oldFileExists) {
            ASSERT_TRUE(WriteWholeFile(Ini(), DefaultFile));
        }
        // The writer counts its bytes and interruptions, so each round gets a new copy; with the
        // used one the second round would start on a spent budget.
        const TShortWriter fresh = writer;
        bool failed = false;
        try {
            SaveSettings({"1", "2", "3", "4", "5", "6", "7"}, "8", Ini(), fresh);
        } catch (const EWriteError& e) {
            failed = true;
            EXPECT_EQ(e.Message(), "Erreur d'écriture dans le flux");
        }
        // Catches both a failure that was swallowed and an error raised although the write was
        // merely slow or interrupted.
        EXPECT_EQ(failed, !c.Succeeds);
        if (c.Succeeds) {
            EXPECT_EQ(ReadWholeFile(Ini()), newFile);
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zovudaz.ini"});
        } else if (oldFileExists) {
            EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zovudaz.ini"});
        } else {
            // Neither a temporary nor an empty settings file may remain.
            EXPECT_TRUE(dir.Names().empty()) << "a file was left behind";
        }
    }
}

// More than a million bytes, far above any file written here, so it stands for no limit.
constexpr std::size_t All = 1 << 20;

// Notes what the folder holds when the bytes are written.
class TWatchingWriter : public TFileWriter {
public:
    explicit TWatchingWriter(const TTempDir& dir) : dir_(dir) {}
    ssize_t Write(int fd, const void* data, std::size_t size) const override {
        // Each call replaces the list, so it shows the folder just before the last piece was
        // written.
        SeenWhileWriting = dir_.Names();
        return TFileWriter::Write(fd, data, size);
    }
    mutable std::vector<std::string> SeenWhileWriting;

private:
    const TTempDir& dir_;
};

// The id of a process that has ended.
pid_t EndedProcess() {
    // The child leaves at once through _exit, which skips exit handlers and does not flush output
    // buffers inherited from the test. Waiting for it removes its entry from the process table, so
    // the id then names no process until it is given out again.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Another process that holds a lock on each of the files, as a second instance does on the
// temporary it is writing, until this object ends.
class THolder {
public:
    explicit THolder(const std::vector<std::string>& paths) {
        // The child writes one byte to ready once it holds the locks; it then waits on release,
        // which the parent closes to let it go.
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // The descriptors are left open on purpose: a flock lock goes when its descriptor is
            // closed, here at the end of the process. If one file cannot be locked the child
            // leaves without writing its byte.
            for (const std::string& path : paths) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                    ::_exit(1);
                }
            }
            char c = 'r';
            if (::write(ready[1], &c, 1) == 1) {
                // The parent writes nothing; the read returns when the parent closes its end. That
                // is why the child had to close its own copy of the writing end first.
                [[maybe_unused]] const ssize_t n = ::read(release[0], &c, 1); // until released
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        // Waits until the locks are in place. If the child ended early the read meets the end of
        // the pipe and Held() stays false, which needs the parent's copy of the writing end closed
        // beforehand.
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    // Closing the pipe comes first, as it is what makes the child end; waiting before it would
    // last for ever.
    ~THolder() {
        ::close(release_);
        int status = 0;
        if (pid_ > 0) {
            ::waitpid(pid_, &status, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Whether some descriptor holds a lock on the file.
bool IsHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Asks for the lock without waiting; only EWOULDBLOCK means that someone else has it. If the
    // lock is granted, closing the descriptor gives it back. The lock belongs to the opened file,
    // not to the process, so one held by this very process is seen as well.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void MakeOld(const std::string& path) {
    // Access time and modification time are both set one hour back.
    const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
}

TEST_F(SettingsFile, ASaveRemovesTheTemporariesThatCrashedSavesLeft) {
    const std::string dead = std::to_string(EndedProcess());
    // The parent of the test serves as a process that is still running, to show that a living
    // process in the name does not protect a file.
    const std::string alive = std::to_string(::getppid());
    // Whatever the age or the process named: a temporary that no one holds is a leftover.
    const std::vector<std::string> stale = {
        ".Zovudaz.ini." + dead + "-123456-1.tmp",  // its process is gone
        ".Zovudaz.ini." + alive + "-654321-7.tmp", // a save that never ended, long ago
        ".Zovudaz.ini." + alive + "-333333-4.tmp", // a save that never ended, just now
    };
    // Held by another process: instances saving right now, one of them for an hour.
    const std::vector<std::string> held = {
        ".Zovudaz.ini." + alive + "-111111-2.tmp",
        ".Zovudaz.ini." + dead + "-222222-3.tmp",
    };
    // Each name misses the pattern in one respect: no numbers, too few or too many of them,
    // something after .tmp, another settings file, no leading dot, or nothing in common at all.
    std::vector<std::string> kept = {
        ".Zovudaz.ini.abc.tmp",
        ".Zovudaz.ini." + dead + "-1.tmp",
        ".Zovudaz.ini." + dead + "-1-2-3.tmp",
        ".Zovudaz.ini." + dead + "-1-2.tmp.bak",
        ".Other.ini." + dead + "-1-2.tmp",
        "Zovudaz.ini." + dead + "-1-2.tmp",
        "notes.txt",
    };
    for (const std::string& name : stale) {
        ASSERT_TRUE(WriteWholeFile(dir / name, "Temps de"));
    }
    std::vector<std::string> heldPaths;
    for (const std::string& name : held) {
        ASSERT_TRUE(WriteWholeFile(dir / name, "Temps de"));
        heldPaths.push_back(dir / name);
        // Files under lock have to survive as well, so they join the list; the loop below then
        // writes them once more with the same text.
        kept.push_back(name);
    }
    for (const std::string& name : kept) {
        ASSERT_TRUE(WriteWholeFile(dir / name, "Temps de"));
    }
    // Has to follow the writes above, since writing sets a new modification time. One leftover and
    // one locked file are made old: age must neither condemn nor save a file.
    MakeOld(dir / stale[1]);
    MakeOld(dir / held[1]);
    // Another user's, of the right name.
    if (IsRoot()) {
        const std::string others = ".Zovudaz.ini." + dead + "-4-4.tmp";
        ASSERT_TRUE(WriteWholeFile(dir / others, "Temps de"));
        // Only root can give a file to another user, so this case is tried only then.
        ASSERT_EQ(::chown((dir / others).c_str(), 65534, 65534), 0);
        kept.push_back(others);
    }
    // Of the right name, but not a plain file: a folder, and a link to a file elsewhere.
    const std::string folder = ".Zovudaz.ini." + dead + "-2-2.tmp";
    const std::string link = ".Zovudaz.ini." + dead + "-3-3.tmp";
    ASSERT_TRUE(std::filesystem::create_directory(dir / folder));
    TTempDir elsewhere;
    // If the clean-up followed the link, this file would be the one to suffer; its content is
    // compared at the end.
    ASSERT_TRUE(WriteWholeFile(elsewhere / "precious", "keep me"));
    std::filesystem::create_symlink(elsewhere / "precious", dir / link);

    std::vector<std::string> survivors = kept;
    survivors.push_back(folder);
    survivors.push_back(link);
    // Made after the files exist, as the child opens them by name, and kept until the end of the
    // test so that the locks last through the save.
    const THolder holder(heldPaths);
    ASSERT_TRUE(holder.Held());
    const TWatchingWriter writer(dir);
    SaveSettings(DefaultTexts, "2", Ini(), writer);

    // Gone before the new file was written; the save's own temporary is the only new name.
    std::vector<std::string> whileWriting = writer.SeenWhileWriting;
    for (const std::string& name : survivors) {
        const auto found = std::find(whileWriting.begin(), whileWriting.end(), name);
        // Stops the test here if the name is gone, because erase must not be given the end
        // iterator.
        ASSERT_NE(found, whileWriting.end()) << name << " was removed";
        whileWriting.erase(found);
    }
    // With the survivors taken out, one name is left. The settings file is not among them, which
    // shows that it appears only when the save is complete.
    ASSERT_EQ(whileWriting.size(), 1u);
    // Searching from the end at position 0 can match only at the start, so this asks whether the
    // name begins with the prefix and this process's id.
    EXPECT_EQ(whileWriting[0].rfind(".Zovudaz.ini." + std::to_string(::getpid()) + "-", 0), 0u);
    survivors.push_back("Zovudaz.ini");
    std::sort(survivors.begin(), survivors.end());
    EXPECT_EQ(dir.Names(), survivors);
    EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
    EXPECT_EQ(ReadWholeFile(elsewhere / "precious"), "keep me");
}

// While its bytes are flushed, the save's temporary is an hour old and a second instance saves
// the same file: the second save leaves the first one's temporary alone, and the first save
// ends well, last, with its own content.
class TSecondSaveWhileSyncing : public TFileWriter {
public:
    explicit TSecondSaveWhileSyncing(const TTempDir& dir) : dir_(dir) {}
    int Sync(int fd) const override {
        // At this point the bytes are written but the settings file is not replaced yet, so the
        // temporary of the outer save is still in the folder under its own name.
        for (const std::string& name : dir_.Names()) {
            if (name.rfind(".Zovudaz.ini.", 0) == 0) {
                Temporary = name;
            }
        }
        const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0},
                                     {std::time(nullptr) - 3600, 0}};
        ::futimens(fd, longAgo);
        HeldWhileWriting = IsHeld(dir_ / Temporary);
        // Uses the default writer, so its flush does not come back into this method. Its clean-up
        // meets the outer temporary, which is old by now, and only the lock can spare it.
        SaveSettings({"1", "2", "3", "4", "5", "6", "7"}, "8", dir_ / "Zovudaz.ini");
        SecondSaveWrote = ReadWholeFile(dir_ / "Zovudaz.ini").value_or("");
        SeenAfterSecondSave = dir_.Names();
        // The outer save goes on with a real flush and puts its own content in place afterwards.
        return TFileWriter::Sync(fd);
    }
    mutable std::string Temporary;
    mutable bool HeldWhileWriting = false;
    mutable std::string SecondSaveWrote;
    mutable std::vector<std::string> SeenAfterSecondSave;

private:
    const TTempDir& dir_;
};

TEST_F(SettingsFile, ASlowSaveIsNotCancelledByASecondInstance) {
    ASSERT_TRUE(WriteWholeFile(Ini(), "old"));
    const TSecondSaveWhileSyncing writer(dir);
    SaveSettings(DefaultTexts, "2", Ini(), writer);
    ASSERT_FALSE(writer.Temporary.empty());
    // Checked separately, because without the lock the outer save might still end well by chance
    // of timing.
    EXPECT_TRUE(writer.HeldWhileWriting) << "the temporary was not locked while it was written";
    EXPECT_EQ(writer.SecondSaveWrote,
              "Temps de Cuisson:\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
    EXPECT_EQ(writer.SeenAfterSecondSave,
              (std::vector<std::string>{writer.Temporary, "Zovudaz.ini"}));
    // The outer save finishes last, so its values replace those of the second one.
    EXPECT_EQ(ReadWholeFile(Ini()), DefaultFile);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zovudaz.ini"});
}

// The failing rows run out at once, half-way or one byte before the end, get 0 instead of an
// error, or fail only at the flush. The last two must succeed: 43 bytes in pieces of 3 take
// fifteen calls, and three interruptions are simply repeated.
INSTANTIATE_TEST_SUITE_P(
    SaveSettings, WriteSeam,
    ::testing::Values(TWriteCase{"FullAtOnce", 0, All, -1, ENOSPC, 0, 0, false},
                      TWriteCase{"FullHalfWay", 20, All, -1, ENOSPC, 0, 0, false},
                      TWriteCase{"FullOneByteShort", 42, All, -1, ENOSPC, 0, 0, false},
                      TWriteCase{"NothingWritten", 10, All, 0, 0, 0, 0, false},
                      TWriteCase{"InputOutputError", 5, All, -1, EIO, 0, 0, false},
                      TWriteCase{"SyncFails", All, All, -1, ENOSPC, 0, -1, false},
                      TWriteCase{"ShortWritesThatComplete", All, 3, -1, ENOSPC, 0, 0, true},
                      TWriteCase{"InterruptedThenWhole", All, All, -1, ENOSPC, 3, 0, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- a disk that is really full

#ifdef __linux__
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        if (!IsRoot()) {
            GTEST_SKIP() << "mounting a tiny file system needs root; the seam tests cover the "
                            "full disk otherwise";
        }
        // Mounted over the test's own folder, so that filling it up touches no other disk.
        if (::mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=8k,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        // Set only after a successful mount, because TearDown also runs for a skipped test and
        // must then unmount nothing.
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            ::umount2(dir.Path().c_str(), MNT_DETACH);
        }
    }
    // Fills the file system to its last byte.
    void Fill() {
        const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(512, 'f');
        // Whole blocks fill most of the space quickly; single bytes then take what a block no
        // longer fits into. Both loops end when a write is refused.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        ::close(fd);
    }

    TTempDir dir;
    bool mounted = false;
};

TEST_F(FullDisk, TheOldFileSurvivesAndNoTemporaryStays) {
    const std::string ini = dir / "Zovudaz.ini";
    SaveSettings(DefaultTexts, "2", ini);
    Fill();
    try {
        SaveSettings({"1", "2", "3", "4", "5", "6", "7"}, "8", ini);
        // The temporary can still get a name on a full disk but no room for its bytes, so the
        // error expected is the one for writing, not the one for creating.
        FAIL() << "the save went through on a full disk";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Erreur d'écriture dans le flux");
    }
    EXPECT_EQ(ReadWholeFile(ini), DefaultFile);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zovudaz.ini", "filler"}));

    // With the space free again the same save goes through: the failure left nothing that stands
    // in the way of the next attempt.
    std::filesystem::remove(dir / "filler");
    SaveSettings({"1", "2", "3", "4", "5", "6", "7"}, "8", ini);
    TPresets presets;
    LoadSettings(presets, ini);
    EXPECT_EQ(presets.MinutesText(), "8");
}
#endif

} // namespace
