/*
 * Gives tests a whole program to drive: a temporary working folder with a chime in it, fresh
 * global state, the forms, and a recorder that takes failure boxes in place of a display. TProgram
 * puts these together in its constructor, Show starts the application, and Reset brings the same
 * forms back to a starting state between cases. The forms work on globals such as Countdown,
 * Presets and Application, so the order of setting up and tearing down matters. The WAV and
 * settings helpers build file contents byte by byte for the folder.
 */
#include "ProgramFixture.h"

#include "engine/Countdown.h"
#include "engine/Presets.h"
#include "engine/Settings.h"
#include "forms/Globals.h"
#include "forms/Program.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace zovudaz_test {

// The presenter holds this object's address, so the recorder must stay where it is until its
// destructor takes the presenter away. The box is stored before OnShow runs, so the hook already
// finds it in Boxes.
TFailureRecorder::TFailureRecorder() {
    Application->SetPresenter([this](const QString& title, const QString& text) {
        Boxes.push_back({title, text});
        if (OnShow) {
            OnShow(Boxes.back());
        }
    });
}

TFailureRecorder::~TFailureRecorder() {
    if (Application != nullptr) {
        Application->SetPresenter({});
    }
}

QStringList TFailureRecorder::Texts() const {
    QStringList texts;
    for (const TBox& box : Boxes) {
        texts.append(box.Text);
    }
    return texts;
}

namespace {

void Put16(QByteArray& bytes, quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void Put32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

} // namespace

// Writes a 44-byte header and then 16-bit PCM, the same sample in each channel. For 100 stereo
// frames the data takes 100 * 2 * 2 = 400 bytes, the RIFF size is 436 (the file less its first 8
// bytes) and the file is 444 bytes long.
QByteArray WavBytes(int frames, int rate, int channels) {
    const quint32 dataBytes = static_cast<quint32>(frames) * 2 * static_cast<quint32>(channels);
    QByteArray bytes;
    bytes.append("RIFF", 4);
    Put32(bytes, 36 + dataBytes);
    bytes.append("WAVE", 4);
    bytes.append("fmt ", 4);
    Put32(bytes, 16);
    Put16(bytes, 1); // PCM
    Put16(bytes, static_cast<quint16>(channels));
    Put32(bytes, static_cast<quint32>(rate));
    Put32(bytes, static_cast<quint32>(rate * channels * 2));
    Put16(bytes, static_cast<quint16>(channels * 2));
    Put16(bytes, 16);
    bytes.append("data", 4);
    Put32(bytes, dataBytes);
    for (int frame = 0; frame < frames; ++frame) {
        // Never 0, so the end of the sound is told apart from the silence after it.
        const double wave = std::sin(2.0 * M_PI * 440.0 * frame / rate);
        // The samples stay between -7000 and 9000, well inside 16 bits.
        const auto sample = static_cast<qint16>(1000 + std::lround(8000.0 * wave));
        for (int channel = 0; channel < channels; ++channel) {
            Put16(bytes, static_cast<quint16>(sample));
        }
    }
    return bytes;
}

bool WriteWav(const QString& path, int frames, int rate, int channels) {
    QFile file(path);
    const QByteArray bytes = WavBytes(frames, rate, channels);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray WavSamples(const QByteArray& wav) {
    // 44 is 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header. It holds for
    // what WavBytes writes, not for a WAV with further chunks.
    return wav.mid(44);
}

TWorkFolder::TWorkFolder()
    : dir_(std::make_unique<QTemporaryDir>()), previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_->path());
}

TWorkFolder::~TWorkFolder() {
    // The body runs before dir_ is destroyed, so the process has left the temporary folder by the
    // time it is deleted.
    QDir::setCurrent(previous_);
}

void TWorkFolder::Renew() {
    auto fresh = std::make_unique<QTemporaryDir>();
    // The new folder becomes current first, because the assignment below deletes the old one.
    QDir::setCurrent(fresh->path());
    dir_ = std::move(fresh);
}

bool TWorkFolder::Write(const QString& name, const QByteArray& bytes) const {
    QFile file(File(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray TWorkFolder::Read(const QString& name) const {
    QFile file(File(name));
    // A file that can't be opened reads as empty, just like an empty one; Exists tells them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TWorkFolder::Exists(const QString& name) const {
    return QFile::exists(File(name));
}

QByteArray SettingsFile(const QStringList& presets, const QString& custom) {
    QByteArray bytes = "Temps de Cuisson:\r\n";
    for (const QString& value : presets) {
        bytes += value.toLatin1() + "\r\n";
    }
    bytes += custom.toLatin1() + "\r\n";
    return bytes;
}

QByteArray BuiltInSettingsFile() {
    return QByteArray::fromStdString(BuiltInSettingsBytes());
}

// The chime and the globals are ready before CreateProgram runs. The recorder comes after the
// application because its constructor already uses Application.
TProgram::TProgram(int chimeFrames) : chimeFrames_(chimeFrames) {
    WriteWav(Folder.File(QStringLiteral("chimes.wav")), chimeFrames_);
    // A fresh countdown (stamped with the manual clock) and the built-in presets, as at program
    // start.
    Countdown = TCountdown();
    Presets = TPresets();
    application_ = std::make_unique<TApplication>();
    Recorder = std::make_unique<TFailureRecorder>();
    CreateProgram();
}

TProgram::~TProgram() {
    if (application_) {
        // The forms go while the application and the recorder still exist; then the recorder
        // withdraws its presenter, and the application goes last.
        application_->DestroyForms();
    }
    Recorder.reset();
    application_.reset();
}

bool TProgram::Show() {
    Application->Start();
    return QTest::qWaitForWindowExposed(Form1);
}

void TProgram::Reset() {
    Folder.Renew();
    WriteWav(Folder.File(QStringLiteral("chimes.wav")), chimeFrames_);
    // The clock's settings as made; it stays the one installed.
    static_cast<TManualClock&>(Clock) = TManualClock();
    Countdown = TCountdown();
    // In place: the custom-time dialog listens to the presets.
    for (const TPreset& preset : Presets.Entries()) {
        Presets.SetMinutes(preset.Key, preset.DefaultMinutes);
    }
    Presets.SetMinutesText("2");
    // The old recorder lets go of the failure box before the new one takes it.
    Recorder.reset();
    Recorder = std::make_unique<TFailureRecorder>();
    Form1->Timer1->SetEnabled(false);
    for (QWidget* dialog : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3),
                            static_cast<QWidget*>(Form4)}) {
        dialog->hide();
    }
    // The main window is where the user is before opening a dialog.
    Form1->activateWindow();
    // On failure QVERIFY2 records it and returns from Reset only, so the calling test runs on
    // unless it checks for itself.
    QVERIFY2(QTest::qWaitForWindowActive(Form1), "the main window did not become active");
}

} // namespace zovudaz_test
