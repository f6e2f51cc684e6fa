#pragma once
// Shared helpers for the window tests: a recorder that stands in for the failure box, a short WAV
// written on demand, a temporary working folder, and the program made and started as the
// executable makes and starts it, on the manual clock (ManualClock.h).

#include "ManualClock.h"
#include "platform/shell/Application.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zovudaz_test {

// Every failure box, recorded instead of shown, with whatever the test wants to know at that
// moment (OnShow runs inside the box's place, like the box's own loop would).
class TFailureRecorder {
public:
    struct TBox {
        QString Title;
        QString Text;
    };

    TFailureRecorder();
    ~TFailureRecorder();
    TFailureRecorder(const TFailureRecorder&) = delete;
    TFailureRecorder& operator=(const TFailureRecorder&) = delete;

    std::vector<TBox> Boxes;
    std::function<void(const TBox&)> OnShow;

    QStringList Texts() const;
    void Clear() { Boxes.clear(); }
};

// A mono 16-bit PCM WAV of the given length: a soft tone whose samples are all distinct from
// silence, so that what a sound device received can be compared sample for sample.
QByteArray WavBytes(int frames, int rate = 44100, int channels = 1);
bool WriteWav(const QString& path, int frames, int rate = 44100, int channels = 1);
// The sample bytes of WavBytes (what follows the 44-byte header).
QByteArray WavSamples(const QByteArray& wav);

// Makes a temporary folder the current directory for as long as it lives.
class TWorkFolder {
public:
    TWorkFolder();
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    QString Path() const { return dir_->path(); }
    QString File(const QString& name) const { return dir_->filePath(name); }
    bool Write(const QString& name, const QByteArray& bytes) const;
    QByteArray Read(const QString& name) const;
    bool Exists(const QString& name) const;
    // Replaces the folder with a new, empty one, made the current directory in its place.
    void Renew();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_;
};

// The settings file's bytes for seven preset minutes and the custom time.
QByteArray SettingsFile(const QStringList& presets, const QString& custom);
// The settings file with the built-in times, as the program writes it.
QByteArray BuiltInSettingsFile();

// The program as it starts, made by CreateProgram in a working folder that holds a short chime:
// the countdown runs on a manual clock, the presets start built-in, and every failure box is
// recorded. Nothing is on the screen and only the main window exists until Show(), which does
// what Run does before its loop: the main window comes up and, once it has been painted, the
// dialogs are made.
class TProgram {
public:
    // chimeFrames: the length of the chime written into the folder.
    explicit TProgram(int chimeFrames = 4410);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Starts the program as Run does and waits until the main window is on the screen.
    bool Show();

    // Everything a test may have changed, as at the start of the program, for a program shown
    // once and used by several tests: a new working folder with the chime, a new countdown, the
    // built-in presets, the clock at 14:05:09, a new recorder, the timer off, every dialog hidden
    // and the main window active.
    void Reset();

    TWorkFolder Folder;
    TInstalledClock<TManualClock> Clock;
    std::unique_ptr<TFailureRecorder> Recorder;

private:
    int chimeFrames_;
    std::unique_ptr<TApplication> application_;
};

} // namespace zovudaz_test
