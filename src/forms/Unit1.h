#pragma once
// The main window.

#include "engine/Countdown.h"
#include "engine/Presets.h"
#include "platform/controls/Controls.h"
#include "platform/core/Timer.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/sound/MediaPlayer.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdint>
#include <memory>
#include <string>

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // The one start of a countdown, for a preset picture and for the custom-time dialog:
    // Start, then the clock and the sign black (the display area's text colour), the gauge lime at
    // 0, the clock "00:00", the timer on. A refused start (EConvertError) leaves the display and
    // the timer untouched.
    void StartCountdown(std::int32_t minutes, const std::string& summaryLabel);

    // Gives every picture its hover text as it now stands as accessible name. Runs on every
    // pointer move, at show and when the window is activated; whoever changes the presets may
    // call it too.
    void RefreshAccessibleNames();

    // The size of the client area under the menu bar.
    static constexpr int ClientWidth = 332;
    static constexpr int ClientHeight = 160;

    // The components, in the order of the window's definition.
    TPanel* Panel1 = nullptr;
    TBevel* Bevel1 = nullptr;
    TImage* Image1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TBevel* Bevel4 = nullptr;
    TBevel* Bevel3 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TImage* Image4 = nullptr;
    TBevel* Bevel5 = nullptr;
    TImage* Image5 = nullptr;
    TPanel* Panel2 = nullptr;
    TLabel* Label2 = nullptr;
    TBevel* Bevel6 = nullptr;
    TImage* Image6 = nullptr;
    TBevel* Bevel7 = nullptr;
    TImage* Image7 = nullptr;
    TCGauge* CGauge1 = nullptr;
    TTimer* Timer1 = nullptr;
    TMediaPlayer* MediaPlayer1 = nullptr;
    TBevel* Bevel8 = nullptr;
    TImage* Image8 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* Fichier1 = nullptr;
    QAction* Options1 = nullptr;
    QAction* Quitter1 = nullptr;
    QMenu* Aide1 = nullptr;
    QAction* APropos1 = nullptr;
    TLabel* Label1 = nullptr;

    // The client area that holds the three bands.
    QWidget* ClientArea = nullptr;

    // The countdown on the task-bar entry and the notification at its finish.
    TDesktopServices* Desktop = nullptr;

    // The event handlers.
    void FormShow(QObject* Sender);
    void Panel1MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image1MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image2MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image3MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image4MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image5MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image6MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image7MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image8MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    void Image1Click(QObject* Sender);
    void Image2Click(QObject* Sender);
    void Image3Click(QObject* Sender);
    void Image4Click(QObject* Sender);
    void Image5Click(QObject* Sender);
    void Image6Click(QObject* Sender);
    void Image7Click(QObject* Sender);
    void Image8Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Label2Click(QObject* Sender);
    void Options1Click(QObject* Sender);
    void Quitter1Click(QObject* Sender);
    void APropos1Click(QObject* Sender);

    // The clock's accessible name: its mode and its text, "Temps restant 02:59".
    QString ClockAccessibleName() const;

    // The first showing reads the settings (FormShow) before the window is made on the screen.
    void setVisible(bool visible) override;

Q_SIGNALS:
    // A countdown finished while the window was not the active one: the desktop was asked to
    // draw the user's attention to it.
    void AttentionRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keys 1 to 8 press the picture in that place, Space the clock (unless a picture has the
    // focus).
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The steps of the construction, in their order.
    static std::unique_ptr<TMediaPlayer> TakeOrBeginPlayer();
    void BuildFrame();
    void BuildPresetBar();
    void BuildDisplay();
    void BuildMenu();
    void ConnectHandlers();
    void BuildKeyboard();
    void BuildDesktop();
    void OpenChime(std::unique_ptr<TMediaPlayer> player);
    // The keys back to the window from a menu bar that Escape left in its keyboard mode.
    void LeaveMenuBar();

    void Highlight(TPresetKey key);
    void StartPreset(TPresetKey key);
    void ShowClockView(const TClockView& view);
    // The display area's black: its own text colour (black but under a high-contrast setting).
    QColor DisplayInk() const;
    void CentreOnScreen();
    void BringToFront(const QString& token);

    bool settingsLoaded_ = false;
    bool centred_ = false;
    std::unique_ptr<class TFrameCentring> centring_;
    QMetaObject::Connection focusWatch_;
    class TWindowActivation* activation_ = nullptr;
};

extern TForm1* Form1;
