#include "forms/Unit1.h"

#include "Version.h"
#include "engine/Exceptions.h"
#include "engine/Settings.h"
#include "forms/Globals.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/desktop/FixedWindow.h"
#include "platform/desktop/PowerServices.h"
#include "platform/desktop/TitleBar.h"
#include "platform/desktop/WindowActivation.h"
#include "platform/look/PictureIcon.h"
#include "platform/look/Theme.h"
#include "platform/shell/Application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString PictureResource(TPresetKey key) {
    return QStringLiteral(":/pictures/%1.svg").arg(Text(Presets[key].Picture));
}

using TMouseMoveHandler = void (TForm1::*)(QObject*, TShiftState, int, int);
using TNotifyHandler = void (TForm1::*)(QObject*);

// One picture of the preset bar: its preset, its picture and its frame (which rings it with 3
// pixels, give or take one), its handlers. The picture, hover and accessible texts are its
// preset's; its key is its place from the left, 1 to 8.
struct TPictureRow {
    TPresetKey Key;
    TImage* TForm1::*Image;
    const char* ImageName;
    int ImageLeft;
    TBevel* TForm1::*Bevel;
    const char* BevelName;
    int BevelLeft;
    TMouseMoveHandler MouseMove;
    TNotifyHandler Click;
};

// Place by place from the left, in the order of the preset table.
constexpr std::array<TPictureRow, PresetCount> PictureRows{{
    {TPresetKey::HardBoiledEgg, &TForm1::Image1, "Image1", 10, &TForm1::Bevel1, "Bevel1", 7,
     &TForm1::Image1MouseMove, &TForm1::Image1Click},
    {TPresetKey::MediumBoiledEgg, &TForm1::Image6, "Image6", 50, &TForm1::Bevel6, "Bevel6", 47,
     &TForm1::Image6MouseMove, &TForm1::Image6Click},
    {TPresetKey::SoftBoiledEgg, &TForm1::Image5, "Image5", 89, &TForm1::Bevel5, "Bevel5", 87,
     &TForm1::Image5MouseMove, &TForm1::Image5Click},
    {TPresetKey::Rice, &TForm1::Image2, "Image2", 130, &TForm1::Bevel2, "Bevel2", 127,
     &TForm1::Image2MouseMove, &TForm1::Image2Click},
    {TPresetKey::Tea, &TForm1::Image3, "Image3", 170, &TForm1::Bevel3, "Bevel3", 167,
     &TForm1::Image3MouseMove, &TForm1::Image3Click},
    {TPresetKey::Spaghetti, &TForm1::Image4, "Image4", 210, &TForm1::Bevel4, "Bevel4", 207,
     &TForm1::Image4MouseMove, &TForm1::Image4Click},
    {TPresetKey::Galette, &TForm1::Image7, "Image7", 250, &TForm1::Bevel7, "Bevel7", 247,
     &TForm1::Image7MouseMove, &TForm1::Image7Click},
    {TPresetKey::Custom, &TForm1::Image8, "Image8", 290, &TForm1::Bevel8, "Bevel8", 287,
     &TForm1::Image8MouseMove, &TForm1::Image8Click},
}};

constexpr bool InPresetOrder() {
    for (std::size_t i = 0; i < PictureRows.size(); ++i) {
        if (TPresets::Index(PictureRows[i].Key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InPresetOrder(), "the pictures' places follow the preset table");

// The picture keys, 1 to 8 from the left.
constexpr int LastPlaceKey = Qt::Key_1 + static_cast<int>(PresetCount) - 1;

// The main row's keys that carry 1 to 8 on a US keyboard, by their XKB key codes (what Qt gives
// as the native scan code on xcb and on Wayland): 10 to 17, whatever the layout types on them.
constexpr quint32 FirstPlaceCode = 10;
constexpr quint32 LastPlaceCode = FirstPlaceCode + PresetCount - 1;

// The place from the left (0 to 7) that a key stands for, or -1. A key of the main row counts by
// its place: AZERTY types "&", "é", '"' there unshifted, Swiss French "+", '"', "*" shifted and
// QWERTZ "!", '"', "§", Lithuanian letters on both levels. Any other key counts by what it types:
// the keypad's digits, and keyboards without places, where the scan code is 0 (synthesised
// events) or a code of their own (virtual keyboards, which upload a keymap of their own).
int PlaceOfKey(const QKeyEvent& event) {
    const quint32 code = event.nativeScanCode();
    if (code >= FirstPlaceCode && code <= LastPlaceCode) {
        return static_cast<int>(code - FirstPlaceCode);
    }
    const int key = event.key();
    if (key >= Qt::Key_1 && key <= LastPlaceKey) {
        return key - Qt::Key_1;
    }
    return -1;
}

} // namespace

TForm1::TForm1() {
    setObjectName(QStringLiteral("Form1"));
    // The chime's file is decoded and the sound output checked on a worker while the window is
    // built (begun before Qt started, when the program's entry did so); the player is handed to
    // the window last, once every control exists.
    std::unique_ptr<TMediaPlayer> player = TakeOrBeginPlayer();
    BuildFrame();
    BuildPresetBar();
    BuildDisplay();
    BuildMenu();
    ConnectHandlers();
    BuildKeyboard();
    BuildDesktop();
    OpenChime(std::move(player));
}

std::unique_ptr<TMediaPlayer> TForm1::TakeOrBeginPlayer() {
    const QString chime = QString::fromLatin1(ChimeFileName);
    std::unique_ptr<TMediaPlayer> player = TakeEarlyPlayer(chime);
    if (!player) {
        player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
        player->FileName = chime;
        player->BeginOpen();
    }
    return player;
}

// The caption, the icon, the border, the font, and the three bands of the client area.
void TForm1::BuildFrame() {
    setWindowTitle(QStringLiteral("Zovudaz " ZOVUDAZ_VERSION " ;-)"));
    // The program's icon, which the application object holds; a window made on its own (the
    // window tests) draws it itself.
    setWindowIcon(Application != nullptr && !Application->Icon.isNull()
                      ? Application->Icon
                      : PictureIcon(QStringLiteral(":/pictures/zovudaz.svg")));
    // A single fixed border: a system menu, a minimise and a close button, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(ClientArea);

    Panel1 = new TPanel(ClientArea, QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, ClientWidth, 49);
    Panel2 = new TPanel(ClientArea, QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 49, ClientWidth, 92);
    // The display area's black, lime, red and white are fixed colours, drawn for a light face: it
    // keeps the classic light colours under a dark theme too (the labels fill their boxes with
    // its face), while the rest of the window follows the theme. Under a high-contrast setting it
    // takes that setting's black on white or white on black: its black is then the setting's
    // text colour, and the gauge's lime and red fill a black bar, where both stand out.
    Panel2->setPalette(DisplayPalette());
    StatusBar1 = new TStatusBar(ClientArea, QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 141, ClientWidth, 19);
}

// The preset bar: each picture above its frame, hidden until the pointer is over the picture.
void TForm1::BuildPresetBar() {
    for (const TPictureRow& row : PictureRows) {
        auto* frame = new TBevel(Panel1, QString::fromLatin1(row.BevelName));
        frame->setGeometry(row.BevelLeft, 6, 38, 38);
        frame->hide();
        this->*row.Bevel = frame;
        auto* picture = new TImage(Panel1, QString::fromLatin1(row.ImageName));
        picture->setGeometry(row.ImageLeft, 9, 32, 32);
        picture->SetPicture(PictureResource(row.Key));
        this->*row.Image = picture;
    }
}

// The display area: the sign, the clock and the gauge; and the timer that drives them.
void TForm1::BuildDisplay() {
    const QFont clockFont = PixelFont(QStringLiteral("Verdana"), 48, true);

    Label2 = new TLabel(Panel2, QStringLiteral("Label2"));
    Label2->move(88, 1);
    Label2->setFont(clockFont);
    Label2->SetFontColor(DisplayInk());
    Label2->SetCaption(QStringLiteral("00:00"));

    CGauge1 = new TCGauge(Panel2, QStringLiteral("CGauge1"));
    CGauge1->setGeometry(89, 62, 153, 18);
    if (ProgramContrast() == TContrast::Normal) {
        CGauge1->SetBackColor(clWhite);
    } else {
        CGauge1->SetBackColor(clBlack);
        CGauge1->SetFrameColor(DisplayInk());
    }
    CGauge1->SetForeColor(clLime);
    CGauge1->SetProgress(0);

    Label1 = new TLabel(Panel2, QStringLiteral("Label1"));
    Label1->move(64, 0);
    Label1->setFont(clockFont);
    // The display area's own window text colour.
    Label1->SetFontColor(Panel2->palette().color(QPalette::WindowText));
    Label1->SetCaption(QStringLiteral("-"));

    Timer1 = new TTimer(this, QStringLiteral("Timer1"));
    Timer1->SetInterval(1000);
    // While Timer1 runs the machine does not go to sleep on its own; after a sleep it catches up.
    new TKeepAwake(Timer1);
}

void TForm1::BuildMenu() {
    // The menu bar stays in the window (no desktop-wide menu), so the client area keeps its place.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    MainMenu1->setFont(QApplication::font("QMenuBar"));
    setMenuBar(MainMenu1);
    // Each menu and item has its mnemonic (Alt+F, Alt+A, then O, Q or A), the initial letter,
    // none repeated within its menu; the underline shows while Alt is held.
    Fichier1 = MainMenu1->addMenu(QStringLiteral("&Fichier"));
    Fichier1->setObjectName(QStringLiteral("Fichier1"));
    Fichier1->setFont(QApplication::font("QMenu"));
    Options1 = Fichier1->addAction(QStringLiteral("&Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    Quitter1 = Fichier1->addAction(QStringLiteral("&Quitter"));
    Quitter1->setObjectName(QStringLiteral("Quitter1"));
    Aide1 = MainMenu1->addMenu(QStringLiteral("&Aide"));
    Aide1->setObjectName(QStringLiteral("Aide1"));
    Aide1->setFont(QApplication::font("QMenu"));
    APropos1 = Aide1->addAction(QStringLiteral("&A Propos..."));
    APropos1->setObjectName(QStringLiteral("APropos1"));
    // F10 opens the first menu, as on GNOME and Xfce (Escape closes it).
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuKey"));
    connect(menuKey, &QShortcut::activated, this,
            [this] { MainMenu1->setActiveAction(Fichier1->menuAction()); });
    // Escape in an open menu closes it and gives the keys back to the window, as GNOME's menus
    // do: the presets' digits work again at once.
    Fichier1->installEventFilter(this);
    Aide1->installEventFilter(this);

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    RefuseMaximised(this);
}

void TForm1::ConnectHandlers() {
    const auto onMouseMove = [this](TMouseMoveHandler handler) -> TMouseMoveEvent {
        return [this, handler](QObject* s, TShiftState k, int x, int y) {
            (this->*handler)(s, k, x, y);
        };
    };
    const auto onNotify = [this](TNotifyHandler handler) -> TNotifyEvent {
        return [this, handler](QObject* s) { (this->*handler)(s); };
    };
    Panel1->OnMouseMove = onMouseMove(&TForm1::Panel1MouseMove);
    for (const TPictureRow& row : PictureRows) {
        TImage* const picture = this->*row.Image;
        picture->OnMouseMove = onMouseMove(row.MouseMove);
        picture->OnClick = onNotify(row.Click);
    }
    Label2->OnClick = onNotify(&TForm1::Label2Click);
    Timer1->OnTimer = onNotify(&TForm1::Timer1Timer);
    const struct {
        QAction* Action;
        TNotifyHandler Click;
    } menu[] = {
        {Options1, &TForm1::Options1Click},
        {Quitter1, &TForm1::Quitter1Click},
        {APropos1, &TForm1::APropos1Click},
    };
    for (const auto& item : menu) {
        QAction* const action = item.Action;
        const TNotifyHandler click = item.Click;
        connect(action, &QAction::triggered, this,
                [this, action, click] { Guarded(action, [&] { (this->*click)(action); }); });
    }
}

// The keyboard: Tab and Shift+Tab go round the clock and the eight pictures in their places;
// Space or Return presses the one that has the focus. The clock has it first, so that Space
// works the clock as before. Each picture names its key, 1 to 8, for screen readers.
void TForm1::BuildKeyboard() {
    Label2->setFocusPolicy(Qt::TabFocus);
    Label2->setAccessibleDescription(QStringLiteral("Espace"));
    QWidget* previous = Label2;
    int number = 1;
    for (const TPictureRow& row : PictureRows) {
        TImage* const picture = this->*row.Image;
        const TPresetKey key = row.Key;
        picture->AccessibleNameSource = [key] { return Text(Presets.HoverText(key)); };
        picture->setFocusPolicy(Qt::TabFocus);
        picture->setAccessibleDescription(QStringLiteral("Touche %1").arg(number++));
        setTabOrder(previous, picture);
        previous = picture;
    }
    Label2->setFocus();
    // Screen readers that keep names hear of a change when the user moves between windows, as
    // after a save of the Options dialog.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this] { RefreshAccessibleNames(); });
    Label2->setAccessibleName(ClockAccessibleName());
    StatusBar1->setAccessibleDescription(QStringLiteral("Ligne d'état"));
    CGauge1->setAccessibleDescription(QStringLiteral("Part du temps écoulée"));
    RefreshAccessibleNames();
}

void TForm1::BuildDesktop() {
    Desktop = new TDesktopServices(this);
    Desktop->Notifier->OnChosen = [this](const QString& token) { BringToFront(token); };
    // The finish counts as seen once the desktop has really made the window the active one.
    activation_ = new TWindowActivation(this);
    activation_->OnActive = [this] { Desktop->WindowActivated(); };
}

// The chime is opened last, once every control exists; without it the program does not start.
void TForm1::OpenChime(std::unique_ptr<TMediaPlayer> player) {
    MediaPlayer1 = player.release();
    MediaPlayer1->setParent(this);
    MediaPlayer1->Open();
    // A chime that found no sound output is said, like any failure. A notification that went
    // out at the finish is sent again, this time letting the desktop make its own sound.
    connect(MediaPlayer1, &TMediaPlayer::ChimeFailed, this, [this](const QString& message) {
        Desktop->Notifier->NotifyAloud();
        Guarded(MediaPlayer1, [&message] { throw EMCIDeviceError(message.toStdString()); });
    });
}

TForm1::~TForm1() {
    // Destroying the menus moves the focus, and the window's own parts are gone by then.
    disconnect(focusWatch_);
    // The timer stops and the sound device closes, silencing a chime that still plays.
    if (Timer1 != nullptr) {
        Timer1->SetEnabled(false);
    }
    if (MediaPlayer1 != nullptr) {
        MediaPlayer1->Close();
    }
}

void TForm1::RefreshAccessibleNames() {
    for (const TPictureRow& row : PictureRows) {
        TImage* const picture = this->*row.Image;
        const QString name = Text(Presets.HoverText(row.Key));
        if (picture->accessibleName() != name) {
            picture->setAccessibleName(name);
        }
    }
}

QString TForm1::ClockAccessibleName() const {
    const QString mode =
        Countdown.ShowElapsed ? QStringLiteral("Temps écoulé") : QStringLiteral("Temps restant");
    return mode + QLatin1Char(' ') + Label2->Caption();
}

void TForm1::ShowClockView(const TClockView& view) {
    Label1->SetCaption(Text(view.SignText));
    Label2->SetCaption(Text(view.ClockText));
    Label2->setAccessibleName(ClockAccessibleName());
}

// A move over a picture: its frame shows, its hover text goes to the status line, and every other
// frame is hidden.
void TForm1::Highlight(TPresetKey key) {
    for (const TPictureRow& row : PictureRows) {
        (this->*row.Bevel)->setVisible(row.Key == key);
    }
    // The preset's label may lose its middle, never the minutes.
    StatusBar1->SetSimpleText(Text(Presets.HoverText(key)), Text(Presets[key].HoverLabel).size());
    RefreshAccessibleNames();
}

void TForm1::StartCountdown(std::int32_t minutes, const std::string& summaryLabel) {
    Countdown.Start(minutes, summaryLabel);
    // The desktop forgets the previous finish.
    Desktop->CountdownStarted();
    Label1->SetFontColor(DisplayInk());
    Label2->SetFontColor(DisplayInk());
    CGauge1->SetForeColor(clLime);
    CGauge1->SetProgress(0);
    Label2->SetCaption(QStringLiteral("00:00"));
    Label2->setAccessibleName(ClockAccessibleName());
    Timer1->SetEnabled(true);
}

QColor TForm1::DisplayInk() const {
    return Panel2->palette().color(QPalette::Active, QPalette::WindowText);
}

void TForm1::StartPreset(TPresetKey key) {
    StartCountdown(Presets[key].Minutes, Presets[key].SummaryLabel);
}

void TForm1::FormShow(QObject*) {
    LoadSettings(Presets);
}

void TForm1::Panel1MouseMove(QObject*, TShiftState, int, int) {
    for (const TPictureRow& row : PictureRows) {
        (this->*row.Bevel)->hide();
    }
    StatusBar1->SetSimpleText(QString());
    RefreshAccessibleNames();
}

void TForm1::Image1MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::HardBoiledEgg);
}
void TForm1::Image2MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::Rice);
}
void TForm1::Image3MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::Tea);
}
void TForm1::Image4MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::Spaghetti);
}
void TForm1::Image5MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::SoftBoiledEgg);
}
void TForm1::Image6MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::MediumBoiledEgg);
}
void TForm1::Image7MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::Galette);
}
void TForm1::Image8MouseMove(QObject*, TShiftState, int, int) {
    Highlight(TPresetKey::Custom);
}

void TForm1::Image1Click(QObject*) {
    StartPreset(TPresetKey::HardBoiledEgg);
}
void TForm1::Image2Click(QObject*) {
    StartPreset(TPresetKey::Rice);
}
void TForm1::Image3Click(QObject*) {
    StartPreset(TPresetKey::Tea);
}
void TForm1::Image4Click(QObject*) {
    StartPreset(TPresetKey::Spaghetti);
}
void TForm1::Image5Click(QObject*) {
    StartPreset(TPresetKey::SoftBoiledEgg);
}
void TForm1::Image6Click(QObject*) {
    StartPreset(TPresetKey::MediumBoiledEgg);
}
void TForm1::Image7Click(QObject*) {
    StartPreset(TPresetKey::Galette);
}

void TForm1::Image8Click(QObject*) {
    if (Form2 != nullptr) {
        Form2->Display();
    }
}

void TForm1::Timer1Timer(QObject*) {
    const TTickResult tick = Countdown.Tick();
    ShowClockView(Countdown.View());
    CGauge1->SetProgress(tick.Percent);
    const QString summary = Text(Countdown.SummaryText);
    // The label may lose its middle, never the minutes or the times.
    StatusBar1->SetSimpleText(summary, Text(Countdown.SummaryLabel).size());
    // The task-bar entry follows; at the finish, someone busy elsewhere is notified.
    Desktop->CountdownTicked(tick.Percent, tick.Finished, summary, isActiveWindow());
    if (tick.Warning) {
        CGauge1->SetForeColor(clRed);
    }
    if (tick.Finished) {
        Timer1->SetEnabled(false);
        Label2->SetFontColor(clRed);
        Label1->SetFontColor(clRed);
        // Someone busy elsewhere sees the task-bar entry ask for attention.
        if (!isActiveWindow()) {
            activation_->Alert();
            Q_EMIT AttentionRequested();
        }
        // Returns at once, whatever the sound server does: the output is sought on a worker.
        MediaPlayer1->Play();
    }
}

void TForm1::Label2Click(QObject*) {
    Countdown.ToggleDisplay();
    ShowClockView(Countdown.View());
}

void TForm1::Options1Click(QObject*) {
    if (Form3 != nullptr) {
        Form3->Display();
    }
}

void TForm1::Quitter1Click(QObject*) {
    if (Application != nullptr) {
        Application->Terminate();
    }
}

void TForm1::APropos1Click(QObject*) {
    if (Form4 != nullptr) {
        Form4->Display();
    }
}

// By the window's outer frame, as the dialogs are centred over it.
void TForm1::CentreOnScreen() {
    QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) {
        return;
    }
    const QRect available = where->availableGeometry();
    const QRect client = geometry();
    const QRect frame = frameGeometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (!centring_) {
        centring_ = std::make_unique<TFrameCentring>(this);
    }
    const QSize size = client.size();
    centring_->Centre(
        [available, size](const QSize& frameMargins) {
            return TDialog::CentredPosition(available, size, frameMargins);
        },
        margins);
}

// The user chose the finish's notification: the window comes back from minimised and to the
// front, with the keyboard (on Wayland, with the token the notification came with, if any).
void TForm1::BringToFront(const QString& token) {
    activation_->Request(token);
}

// Qt leaves the menu bar in its keyboard mode once Escape has closed a menu. The menu had taken
// the keyboard from the window (its popup does, on X11 and on Wayland), so by the time the window
// is active again the menu bar shows nothing highlighted, yet keeps every key until a second
// Escape. It is left here as that second Escape would leave it.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Fichier1 || watched == Aide1) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            QTimer::singleShot(0, this, [this] { LeaveMenuBar(); });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::LeaveMenuBar() {
    if (QApplication::activePopupWidget() != nullptr || !MainMenu1->hasFocus()) {
        return;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(MainMenu1, &escape);
    if (MainMenu1->hasFocus()) {
        MainMenu1->clearFocus();
    }
}

void TForm1::setVisible(bool visible) {
    // The settings are read once, when the window is first shown, before it comes up on the
    // screen: a failure box stands alone until it is confirmed, then the window comes up all the
    // same. A restore from minimised does not read them again.
    if (visible && !isVisible() && !settingsLoaded_) {
        settingsLoaded_ = true;
        Guarded(this, [this] { FormShow(this); });
    }
    if (visible) {
        PutOwnTitleBarWhereWanted(this);
    }
    QMainWindow::setVisible(visible);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen();
    }
    RefreshAccessibleNames();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (Application != nullptr) {
        Application->Terminate();
    }
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        RefreshAccessibleNames();
        // Qt also says so on its own request: the finish is seen once the desktop confirms it.
        activation_->Reported();
    }
    return QMainWindow::event(event);
}

// The keyboard: the keys 1 to 8, of the main row or of the keypad, press the picture in that
// place from the left, and Space presses the clock, as a click does (a picture that has the focus
// takes Space and Return itself). The main row's keys count by their place, whatever the layout
// types on them, with or without Shift; with Ctrl, Alt or Meta the keys keep their meaning for
// the menus and the desktop. A key held down starts its preset once: the repeats that follow do
// nothing. The menus, while the keyboard is in them (a menu open, or a title highlighted in the
// menu bar), keep every key; a menu bar that has only kept the focus lets the keys through.
void TForm1::keyPressEvent(QKeyEvent* event) {
    const int place = PlaceOfKey(*event);
    const bool space = event->key() == Qt::Key_Space;
    const bool held =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    const bool inMenus = QApplication::activePopupWidget() != nullptr ||
                         (MainMenu1->hasFocus() && MainMenu1->activeAction() != nullptr);
    if ((place < 0 && !space) || held || inMenus) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) {
        return;
    }
    if (place >= 0) {
        (this->*PictureRows[static_cast<std::size_t>(place)].Image)->Click();
    } else {
        Label2->Click();
    }
}
