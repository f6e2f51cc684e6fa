#pragma once
// A title bar of the program's own, for a Wayland compositor that leaves the windows' title bars
// to their programs (mutter, Weston). Qt would draw one of its own there, with a maximise button
// that none of its decorations leaves out for a window of a fixed size. This one has what the
// window's flags ask for: the window's icon and caption, a minimise button where the window has
// one, and the close button; no maximise button, and a double-click does nothing. Dragging it
// moves the window; a thin border closes the frame on the other three sides. The client area
// keeps its size, and what it holds keeps its place in it: the frame is drawn around it, as a
// window manager's frame would be.

#include <QAbstractButton>
#include <QMargins>
#include <QPoint>
#include <QWidget>

#include <optional>

class QWindow;

// What the display check found out, before Qt starts: whether the Wayland compositor that Qt is
// sent to draws the windows' title bars itself; unknown when it was not asked.
void TellCompositorDrawsTitleBars(std::optional<bool> draws);

// Whether the program's windows draw their own title bar: on Wayland, when the compositor is
// known to draw none.
bool OwnTitleBarWanted();

// Puts the program's own title bar on `window` (below) where it is wanted; called before each
// showing of a top-level window.
void PutOwnTitleBarWhereWanted(QWidget* window);

// Gives the top-level `window`, not shown yet, the program's own frame: a frameless window made
// larger by the frame, its client area inside at the same size. A window that has it already is
// left alone. A window with a layout (a main window) has its layout kept inside the frame; the
// children of one without are moved into a client area of the same size.
void PutOwnTitleBar(QWidget* window);

// What the program's own frame adds around a client area.
inline constexpr QMargins OwnFrameMargins{1, 30, 1, 1};

// One of the title bar's buttons: a glyph on the bar, a round face under the pointer.
class TTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class TKind { Minimise, Close };
    TTitleButton(TKind kind, QWidget* parent);
    TKind Kind() const { return kind_; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TKind kind_;
    bool hovered_ = false;
};

class TTitleBar : public QWidget {
    Q_OBJECT
public:
    // The bar of `window`, with the buttons that `asked` (the window's flags before it was made
    // frameless) asks for.
    TTitleBar(QWidget* window, Qt::WindowFlags asked);

    TTitleButton* MinimiseButton() const { return minimise_; }
    TTitleButton* CloseButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    QWidget* window_;
    TTitleButton* minimise_ = nullptr;
    TTitleButton* close_ = nullptr;
    // Where a drag that the window system does not take on began: the pointer's place on the
    // screen less the window's.
    std::optional<QPoint> dragOffset_;
};
