#pragma once
// The program's windows as the start-up makes them, for the dialogs' tests: the application
// object with a failure-box recorder, the four windows, the chime in a folder of their own and a
// fixed clock; and a temporary working folder per test.

#include "Application.h"
#include "Settings.h"
#include "TimeText.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace dialogs_test {

// 14:05:09.000, 24-hour clock.
class TFixedClock final : public TLocalClock {
public:
    std::int32_t Milliseconds = ((14 * 60 + 5) * 60 + 9) * 1000;
    std::int32_t MillisecondsOfDay() const override { return Milliseconds; }
    TTimeFormat LongTimeFormat() const override { return TTimeFormat{}; }
};

// Makes a temporary folder the current directory for as long as it lives.
class TWorkingFolder {
public:
    TWorkingFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~TWorkingFolder() { QDir::setCurrent(previous_); }
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }

    bool Write(const QString& name, const QByteArray& bytes) const {
        QFile file(File(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    QByteArray Read(const QString& name) const {
        QFile file(File(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool Exists(const QString& name) const { return QFile::exists(File(name)); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The four windows, made in the start-up's order, with every failure box recorded instead of
// shown. The main window is created in a folder that holds the chime.
class TProgram {
public:
    TProgram() {
        const QString source = qEnvironmentVariable("ZOVUDAZ_SOURCE_DIR");
        TWorkingFolder folder;
        QFile::copy(source + QStringLiteral("/resources/chimes.wav"),
                    folder.File(QStringLiteral("chimes.wav")));
        application_ = std::make_unique<TApplication>();
        Application->SetPresenter(
            [this](const QString&, const QString& text) { Messages.append(text); });
        Application->Initialize();
        Application->Title = QStringLiteral("Zovudaz");
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Application->CreateForm(Form3);
        Application->CreateForm(Form4);
        Countdown.SetClock(Clock);
        Form1->show();
        QTest::qWaitForWindowExposed(Form1);
    }
    ~TProgram() {
        Countdown.SetClock(SystemClock());
        application_.reset();
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The built-in presets, no countdown, every dialog hidden, the main window active, no message.
    void Reset() {
        for (const TPreset& preset : Presets.Entries())
            Presets.SetMinutes(preset.Key, preset.DefaultMinutes);
        Presets.SetMinutesText("2");
        Form1->Timer1->SetEnabled(false);
        Countdown.ElapsedSeconds = 0;
        Countdown.ElapsedMinutes = 0;
        Countdown.TotalMinutes = 0;
        Countdown.StartTimeText.clear();
        Countdown.SummaryText.clear();
        for (QWidget* dialog : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3),
                                static_cast<QWidget*>(Form4)})
            dialog->hide();
        // The main window is where the user is before opening a dialog.
        Form1->activateWindow();
        QTest::qWaitForWindowActive(Form1);
        Messages.clear();
    }

    TFixedClock Clock;
    QStringList Messages;

private:
    std::unique_ptr<TApplication> application_;
};

} // namespace dialogs_test
