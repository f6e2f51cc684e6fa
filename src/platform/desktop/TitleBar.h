#pragma once
// A title bar of the program's own, for a Wayland compositor that leaves the windows' title bars
// to their programs (mutter, Weston). Qt would draw one of its own there, with a maximise button
// that none of its decorations leaves out for a window of a fixed size. This one has what the
// window's flags ask for: the window's icon and caption, a minimise button where the window has
// one, and the close button; no maximise button, and a double-click does nothing. Dragging it
// moves the window; a thin border closes the frame on the other three sides. The client area
// keeps its size, and what it holds keeps its place in it: the frame is drawn around it, as a
// window manager's frame would be. Where the desktop says where a title bar's buttons go (GNOME's
// button layout, read through the settings portal), the bar follows it; otherwise minimise and
// close are on the right.

#include <QAbstractButton>
#include <QMargins>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QDBusConnection;
class QDBusMessage;
class QDBusVariant;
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

// Which of the title bar's buttons go on each side, each side from left to right.
struct TButtonLayout {
    std::vector<TTitleButton::TKind> Left;
    std::vector<TTitleButton::TKind> Right;

    // Minimise and close, on the right.
    static TButtonLayout Default();
    // GNOME's way of saying it: the left side's buttons, a colon, the right side's, each side's
    // names parted by commas ("appmenu:close", "close,minimize:"). "close" and "minimize" are
    // the bar's; the other names (maximize, appmenu, icon, spacer) are left out, each button is
    // taken where it comes first, and a text without a colon names the left side alone.
    static TButtonLayout Parse(const QString& layout);
    bool operator==(const TButtonLayout&) const = default;
};

// The desktop's button layout, for every title bar of the program: asked for once, without
// waiting, through the settings portal on the session bus (ReadOne, or Read where the portal is
// older), and followed when the desktop changes it (SettingChanged). Until the portal answers,
// and without a bus, a portal or the setting, it is TButtonLayout::Default().
class TDesktopButtonLayout : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Service = "org.freedesktop.portal.Desktop";
    static constexpr const char* Path = "/org/freedesktop/portal/desktop";
    static constexpr const char* Interface = "org.freedesktop.portal.Settings";
    static constexpr const char* Namespace = "org.gnome.desktop.wm.preferences";
    static constexpr const char* Key = "button-layout";

    // The program's one.
    static TDesktopButtonLayout& Desktop();
    explicit TDesktopButtonLayout(QObject* parent = nullptr);

    // Asks the portal, the first time only.
    void Ask();
    const TButtonLayout& Layout() const { return layout_; }
    // The portal has answered, or is known to be absent (tests).
    bool Settled() const { return settled_; }

Q_SIGNALS:
    void Changed();

private Q_SLOTS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value,
                        const QDBusMessage& message);

private:
    void LearnOwner(const QDBusConnection& bus);
    void Read(const QDBusConnection& bus, const QString& method);
    void Take(const QVariant& value);

    TButtonLayout layout_ = TButtonLayout::Default();
    // The unique name of the portal's owner, as the bus tells it, and of the portal that answered
    // (its changes are heard from it alone).
    QString owner_;
    QString portal_;
    bool answered_ = false;
    bool asked_ = false;
    bool settled_ = false;
};

class TTitleBar : public QWidget {
    Q_OBJECT
public:
    // The bar of `window`, with the buttons that `asked` (the window's flags before it was made
    // frameless) asks for.
    TTitleBar(QWidget* window, Qt::WindowFlags asked);

    TTitleButton* MinimiseButton() const { return minimise_; }
    TTitleButton* CloseButton() const { return close_; }

    // Puts the buttons where `layout` says; a button it leaves out is hidden. The bar follows
    // the desktop's layout by itself; this is for tests.
    void SetLayout(const TButtonLayout& layout);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();

    TTitleButton* Button(TTitleButton::TKind kind) const;

    QWidget* window_;
    TButtonLayout layout_;
    TTitleButton* minimise_ = nullptr;
    TTitleButton* close_ = nullptr;
    // Where a drag that the window system does not take on began: the pointer's place on the
    // screen less the window's.
    std::optional<QPoint> dragOffset_;
};
