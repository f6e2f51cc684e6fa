#pragma once
// The program's windows as the start-up makes them, for the dialogs' tests: the application
// object with a failure-box recorder, the four windows, the chime in a folder of their own and a
// clock standing at 14:05:09 (the working folder and the clock are those of ProgramFixture.h).

#include "Application.h"
#include "ProgramFixture.h"
#include "Settings.h"
#include "TimeText.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

namespace dialogs_test {

using zovudaz_test::TWorkFolder;

// The four windows, made in the start-up's order, with every failure box recorded instead of
// shown. The main window is created in a folder that holds the chime.
class TProgram {
public:
    TProgram() {
        const QString source = qEnvironmentVariable("ZOVUDAZ_SOURCE_DIR");
        TWorkFolder folder;
        QFile::copy(source + QStringLiteral("/resources/chimes.wav"),
                    folder.File(QStringLiteral("chimes.wav")));
        application_ = std::make_unique<TApplication>();
        Application->SetPresenter(
            [this](const QString&, const QString& text) { Messages.append(text); });
        zovudaz_test::CreateTheWindows();
        Countdown.SetClock(Clock);
        Form1->show();
        // Every test of the dialogs measures or activates against the main window on the screen.
        QVERIFY2(QTest::qWaitForWindowExposed(Form1), "the main window was not exposed");
    }
    ~TProgram() {
        Countdown.SetClock(SystemClock());
        application_.reset();
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The built-in presets, no countdown, every dialog hidden, the main window active, no message.
    void Reset() {
        for (const TPreset& preset : Presets.Entries()) {
            Presets.SetMinutes(preset.Key, preset.DefaultMinutes);
        }
        Presets.SetMinutesText("2");
        Form1->Timer1->SetEnabled(false);
        Countdown.ElapsedSeconds = 0;
        Countdown.ElapsedMinutes = 0;
        Countdown.TotalMinutes = 0;
        Countdown.StartTimeText.clear();
        Countdown.SummaryText.clear();
        for (QWidget* dialog : {static_cast<QWidget*>(Form2), static_cast<QWidget*>(Form3),
                                static_cast<QWidget*>(Form4)}) {
            dialog->hide();
        }
        // The main window is where the user is before opening a dialog.
        Form1->activateWindow();
        Messages.clear();
        QVERIFY2(QTest::qWaitForWindowActive(Form1), "the main window did not become active");
    }

    zovudaz_test::TManualClock Clock;
    QStringList Messages;

private:
    std::unique_ptr<TApplication> application_;
};

} // namespace dialogs_test
