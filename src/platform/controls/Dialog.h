#pragma once
// The program's modeless dialogs: top-level (not kept above the main window), fixed frame with a
// close box only, centred over the main window at their first showing, back where the user left
// them afterwards; the close box, like Escape, hides. Their push buttons are as wide as designed,
// or as their caption needs under the style in use when that is more.

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;

// What the window manager's frame adds around a top-level window's client area, as it says in
// _NET_FRAME_EXTENTS; none when it does not say (no window manager, one that does not keep the
// property, not on X11).
std::optional<QMargins> NetFrameExtents(const QWidget* window);

// The width a push button needs for its caption under its style: the caption's width and what the
// style keeps around the place it draws a caption in (not the smallest width it likes buttons to
// have).
int CaptionWidth(const QPushButton* button);

// Centres a top-level window by its outer frame at its first showing. The client area is placed,
// not the frame: window managers agree on where a client goes (static gravity), not all on how
// they take a frame's place. The window is not mapped yet, so its frame is not known: it is taken
// to have the margins given, and once the window manager says what the window's own are
// (_NET_FRAME_EXTENTS), the client is moved so that the frame is centred as it is.
class TFrameCentring : private QAbstractNativeEventFilter {
public:
    explicit TFrameCentring(QWidget* window) : window_(window) {}
    ~TFrameCentring() override;
    TFrameCentring(const TFrameCentring&) = delete;
    TFrameCentring& operator=(const TFrameCentring&) = delete;

    // Where the outer frame goes for a frame that adds the given size to the client area.
    using TFramePlace = std::function<QPoint(const QSize& frameMargins)>;

    // Places the window, not shown yet, where `place` wants its frame, the frame taken to add
    // `margins` to the client area; once the window manager tells the window's own margins, the
    // client is moved to where `place` wants a frame of that size. Where the window system says
    // nothing (not X11), the place stays as it was taken.
    void Centre(TFramePlace place, const QMargins& margins);
    // The window hides: a later word from the window manager does not move the window the user
    // may have moved meanwhile.
    void Forget() { place_ = nullptr; }

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    void Settle();

    QWidget* window_;
    // Where the frame goes, and the margins the client was placed with, until the window
    // manager tells the window's own.
    TFramePlace place_;
    QMargins placedMargins_;
    bool filtering_ = false;
};

class TDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDialog(const QString& caption, int clientWidth, int clientHeight);

    // Makes the dialog visible and active. When it is open on screen already, nothing happens:
    // it is neither raised nor activated; a minimised one is restored. The first time, it is
    // centred over Application->MainForm.
    void Display();

    // True once the dialog has been shown at least once.
    bool ShownBefore() const { return shownBefore_; }

    // Where the dialog's outer frame goes when it is first shown over a window whose outer frame
    // lies at `ownerFrame`: centred, each coordinate at least 0. `frameMargins` is the size that
    // the window manager's frame adds to the client area.
    static QPoint CentredPosition(const QRect& ownerFrame, const QSize& clientSize,
                                  const QSize& frameMargins);

    // The program's own title bar is put on before the first showing, where the compositor
    // draws none. A dialog that hides while it has the keyboard gives it to the main window.
    void setVisible(bool visible) override;

protected:
    // A push button of the dialog, at `geometry` in its client area; the caption is also what
    // assistive technologies call it. A caption that needs more than the designed width widens
    // its button to the left, keeping the right edge; the buttons to its left give way, keeping
    // their designed gaps.
    QPushButton* NewButton(const QString& name, const QString& caption, const QRect& geometry);

    // Enter clicks the default button, or the push button that has the focus; Escape clicks the
    // cancel button. Both only without Shift, Ctrl or Alt.
    void SetButtons(QPushButton* defaultButton, QPushButton* cancelButton);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceOverMainForm();
    void FitButtons();

    bool shownBefore_ = false;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    struct TDesignedButton {
        QPushButton* Button;
        QRect Geometry;
    };
    std::vector<TDesignedButton> buttons_;
    TFrameCentring centring_{this};
};
