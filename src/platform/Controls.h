#pragma once
// The controls the windows are built from: panels with a raised edge, highlight frames, pictures,
// text labels, the percentage gauge, the status line and the one-second timer. Every event that
// reaches a handler of a window is entered through Guarded.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QObject>
#include <QPalette>
#include <QPixmap>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QSvgRenderer;

// The keyboard modifiers held during a mouse event.
using TShiftState = Qt::KeyboardModifiers;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;

// Fixed colours, as red, green, blue.
inline const QColor clBlack{0, 0, 0};
inline const QColor clLime{0, 255, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clWhite{255, 255, 255};
inline const QColor clBlue{0, 0, 255};

// The desktop theme's colours.
QColor clBtnFace();
QColor clBtnHighlight();
QColor clBtnShadow();
QColor clWindowText();

// The classic light desktop's colours, whatever the theme: a light grey face (240, 240, 240), black
// text, a white highlight and a grey shadow (160, 160, 160). A control given this palette keeps
// them, and so do the controls inside it, for the fixed colours drawn on them to keep their
// contrast.
QPalette ClassicPalette();

// A font at a pixel size (not points), so that layouts keep their pixel sizes.
QFont PixelFont(const QString& family, int pixelSize, bool bold = false);

// An icon drawn from an SVG picture (":/pictures/zovudaz.svg"): the picture is read once, when
// the icon is made, and every size asked for is drawn from it. A window given this icon hands the
// desktop PictureIconSizes. A picture that cannot be read gives a null icon.
QIcon PictureIcon(const QString& resource);
inline constexpr int PictureIconSizes[] = {16, 24, 32, 48, 64};

// A panel: filled with its face colour (clBtnFace unless it has a palette of its own), with a
// one-pixel raised edge (light top and left, dark bottom and right, from the same palette) and no
// caption. Takes the pointer moves over its own surface.
class TPanel : public QWidget {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const QString& name);

    TMouseMoveEvent OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A highlight frame: a raised box of one-pixel lines whose inside is not painted. While visible it
// takes the pointer moves over its ring, so they do not reach the panel beneath; hidden, it lets
// them through.
class TBevel : public QWidget {
    Q_OBJECT
public:
    TBevel(QWidget* parent, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A picture drawn from an SVG resource, rendered for the screen's pixel ratio, with a click and a
// pointer-move handler. A picture that cannot be loaded leaves the control empty.
class TImage : public QWidget {
    Q_OBJECT
public:
    TImage(QWidget* parent, const QString& name);
    ~TImage() override;

    // ":/pictures/tea.svg"
    void SetPicture(const QString& resource);
    const QString& Picture() const { return picture_; }
    bool HasPicture() const { return renderer_ != nullptr; }

    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;

    // Runs the click handler, as a click with the mouse does (assistive technologies press the
    // picture this way).
    void Click();

    // When set, what assistive technologies read as the picture's name, asked afresh each time
    // (the hover text as it stands at that moment).
    std::function<QString()> AccessibleNameSource;

    // The picture as drawn on the screen, at the given pixel ratio (tests, screenshots).
    QPixmap Rendered(qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString picture_;
    // The picture read once, when it is set (none if it cannot be read); every rendering draws
    // from it.
    std::unique_ptr<QSvgRenderer> renderer_;
    QPixmap rendered_;
    bool pressed_ = false;
};

// A text label whose box takes the size of its text, with the left edge fixed, and is filled with
// the colour of the panel behind it.
class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* parent, const QString& name);

    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }

    void SetFontColor(const QColor& color);
    QColor FontColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;

    // Runs the click handler, as a click with the mouse does (the keyboard presses the clock this
    // way).
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// A horizontal percentage bar: white background, the fill colour growing from the left, a
// one-pixel black frame and the value written as "N%" in the middle, each pixel of the text the
// inverse of the colour beneath it. Assistive technologies read it as a progress bar with a value
// from MinValue to MaxValue, told of each change.
class TCGauge : public QWidget {
    Q_OBJECT
public:
    TCGauge(QWidget* parent, const QString& name);

    static constexpr int MinValue = 0;
    static constexpr int MaxValue = 100;

    // A value outside 0..100 is held at the nearer bound.
    void SetProgress(int value);
    int Progress() const { return progress_; }

    void SetForeColor(const QColor& color);
    QColor ForeColor() const { return foreColor_; }

    void SetBackColor(const QColor& color);
    QColor BackColor() const { return backColor_; }

    // "45%"
    QString PercentText() const;

    // The gauge as drawn, at the given pixel ratio (tests).
    QImage Rendered(qreal devicePixelRatio) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();

    int progress_ = 0;
    QColor foreColor_ = clLime;
    QColor backColor_ = clWhite;
};

// The status line: one text across the whole width, in the desktop's status-bar font, without a
// size grip.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    TStatusBar(QWidget* parent, const QString& name);

    void SetSimpleText(const QString& text);
    const QString& SimpleText() const { return simpleText_; }

private:
    QString simpleText_;
};

// The one-second timer, on a beat that follows real time. Enabling it from the stopped state
// anchors the beat to the boot clock (BootClock(): CLOCK_BOOTTIME, which counts on while the
// machine sleeps and ignores changes of the wall clock); beat n falls at anchor + n intervals, so
// no error builds up. Enabling it while it runs changes nothing: the next tick comes one interval
// after the previous one. When the event loop gets to run late (a stall, a suspend, a long
// handler), every beat that has passed is delivered at once, in order, one OnTimer each, until one
// of them stops the timer. A timer that cannot be started fails with EOutOfResources.
//
// Qt's timers run on CLOCK_MONOTONIC, which stops while the machine sleeps, and count in whole
// milliseconds. The beat is a timer of the kernel's on CLOCK_BOOTTIME instead (a timerfd, watched
// by the event loop), armed to the nanosecond for the time to the next beat alone (at most one
// interval); each firing reads the boot clock. A sleep counts on such a timer, so the beats that a
// suspend let pass come as soon as the machine runs again.
class TTimer : public QObject {
    Q_OBJECT
public:
    TTimer(QObject* parent, const QString& name);
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval() const { return interval_; }
    // A change while running anchors the beat anew; a value below 1 is ignored.
    void SetInterval(int milliseconds);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // Milliseconds to the next beat on the boot clock (0 when it is overdue), -1 when stopped.
    int RemainingTime() const;

    // Delivers every beat that has passed by now on the boot clock, and arms the timer for the
    // next one. Nothing happens when no beat is due or the timer is stopped.
    void CatchUp();

    TNotifyEvent OnTimer;

Q_SIGNALS:
    // The timer was started or stopped (not sent for an enable while it runs).
    void EnabledChanged(bool enabled);

private:
    void Start();
    void Arm(std::int64_t now);
    void Disarm();
    std::int64_t BeatAt(std::int64_t beat) const;

    // The kernel's timer, made at the first start.
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int interval_ = 1000;
    bool enabled_ = false;
    // The boot clock's reading at the start, and the number of the next beat to deliver.
    std::int64_t anchor_ = 0;
    std::int64_t nextBeat_ = 1;
};
