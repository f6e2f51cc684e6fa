#pragma once
// The controls the windows are built from: panels with a raised edge, highlight frames, pictures,
// text labels, the percentage gauge and the status line. Every event that reaches a handler of a
// window is entered through Guarded.

#include "platform/core/Events.h"
#include "platform/look/Theme.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPalette>
#include <QPixmap>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
struct TPicture;

// A font at a pixel size (not points), so that layouts keep their pixel sizes, in the family
// `family` is drawn in (InstalledFamily: "Verdana" where it is installed, its stand-in otherwise).
QFont PixelFont(const QString& family, int pixelSize, bool bold = false);

// Whether a control that has the focus shows its focus frame: once the keyboard brought the focus
// to it (Tab, Shift+Tab, a mnemonic), and again when its window comes back to the front; not when
// the window gave it the focus on its own or a click did, so that the pointer's user sees the
// window as it always was.
class TFocusCue {
public:
    // True when the frame's state changed.
    bool FocusIn(const QFocusEvent* event);
    bool FocusOut(const QFocusEvent* event);
    bool Shown() const { return shown_; }

private:
    bool shown_ = false;
    bool byKeyboard_ = false;
};

// Space, Return and Enter (of the keypad too) without Ctrl, Alt or Meta: the keys that press a
// focused control as a click does.
bool IsPressKey(const QKeyEvent* event);

// A click with the left button: pressed and then released over the same control.
class TClickTracker {
public:
    void Press(const QMouseEvent* event);
    // True when this release ends a click: the left button, pressed over the control and let go
    // inside `box`.
    bool Release(const QMouseEvent* event, const QRect& box);

private:
    bool pressed_ = false;
};

// A panel: filled with its face colour (clBtnFace unless it has a palette of its own), with a
// one-pixel raised edge (light top and left, dark bottom and right, from the same palette) and no
// caption. Takes the pointer moves over its own surface. A picture on it that shows its focus
// has a dotted frame in the text colour drawn 2 pixels around it, inside the ring of its
// highlight frame, so that nothing moves.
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

// A picture drawn from an SVG resource, rendered for the screen's pixel ratio (taken as drawn when
// the program was built, where it was), with a click and a pointer-move handler. A picture that
// cannot be loaded leaves the control empty. One that takes the focus (its window decides) is
// pressed by IsPressKey's keys as by a click; a key held down presses it once.
class TImage : public QWidget {
    Q_OBJECT
public:
    TImage(QWidget* parent, const QString& name);
    ~TImage() override;

    // ":/pictures/tea.svg"
    void SetPicture(const QString& resource);
    const QString& Picture() const { return picture_; }
    bool HasPicture() const;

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

    // True while it has the focus and shows it (TFocusCue).
    bool FocusShown() const { return hasFocus() && cue_.Shown(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString picture_;
    // Drawn when the program was built at this size (PictureIcon.h, BuiltPicture): taken as it
    // is at the ratios drawn then.
    bool built_ = false;
    // The SVG, read once: when the picture is set, or for a built one the first time a ratio or
    // size is asked for that was not drawn (none if it cannot be read).
    mutable std::unique_ptr<TPicture> renderer_;
    mutable bool read_ = false;
    QPixmap rendered_;
    TClickTracker clicks_;
    TFocusCue cue_;
};

// A text label whose box takes the size of its text, with the left edge fixed, and is filled with
// the colour of the panel behind it. One with a click handler that takes the focus (its window
// decides) is pressed by IsPressKey's keys as by a click, and shows its focus as a dotted frame in
// its text colour along the inside of its box.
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

    // True while it has the focus and shows it (TFocusCue).
    bool FocusShown() const { return hasFocus() && cue_.Shown(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TClickTracker clicks_;
    TFocusCue cue_;
};

// A horizontal percentage bar: white background, the fill colour growing from the left, a
// one-pixel frame (black unless set) and the value written as "N%" in the middle, each pixel of the
// text the inverse of the colour beneath it. Assistive technologies read it as a progress bar with
// a value from MinValue to MaxValue, told of each change.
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

    void SetFrameColor(const QColor& color);
    QColor FrameColor() const { return frameColor_; }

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
    QColor frameColor_ = clBlack;
};

// A line of text fitted into `width` pixels: in `font` if it fits; else in the largest smaller
// pixel size of it, down to `smallestPixelSize`, that fits; else, in that smallest size, with
// characters taken from the middle of its label (its first `labelLength` characters) and an
// ellipsis in their place, as few as needed. What follows the label is never cut. A font that is
// not larger than the smallest size is kept as it is.
struct TFittedLine {
    QFont Font;
    QString Text;
};
TFittedLine FitLine(const QString& text, qsizetype labelLength, const QFont& font, int width,
                    int smallestPixelSize, const QPaintDevice* device);

// The status line: one text across the whole width (6 pixels kept free at either end), in the
// desktop's status-bar font, without a size grip. A text too wide for it is fitted (FitLine), no
// smaller than the window's own font; assistive technologies read the whole text.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    TStatusBar(QWidget* parent, const QString& name);

    // `labelLength`: how many characters at the start are the label, which may lose its middle
    // when nothing else makes the text fit.
    void SetSimpleText(const QString& text, qsizetype labelLength = 0);
    const QString& SimpleText() const { return simpleText_; }

    // What the line shows, and in which font.
    const QString& ShownText() const { return shown_.Text; }
    const QFont& ShownFont() const { return shown_.Font; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Fit();

    QString simpleText_;
    qsizetype labelLength_ = 0;
    TFittedLine shown_;
};
