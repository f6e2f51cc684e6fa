#include "platform/controls/Dialog.h"

#include "platform/controls/Controls.h"
#include "platform/desktop/FixedWindow.h"
#include "platform/desktop/TitleBar.h"
#include "platform/desktop/WindowActivation.h"
#include "platform/desktop/X11.h"
#include "platform/shell/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The caption shows no icon: a fully transparent one stands in for the program's icon, which Qt
// would otherwise give every window.
QIcon NoIcon() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

bool HasCommandModifier(const QKeyEvent* event) {
    return (event->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The frame's margins around a top-level window: what the window manager says, or else what Qt
// makes of where it finds the frame.
QMargins FrameMargins(const QWidget* window) {
    if (const std::optional<QMargins> said = NetFrameExtents(window)) {
        return *said;
    }
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

} // namespace

std::optional<QMargins> NetFrameExtents(const QWidget* window) {
    xcb_connection_t* const connection = X11Connection();
    if (connection == nullptr || window == nullptr || window->internalWinId() == 0) {
        return std::nullopt;
    }
    const xcb_atom_t atom = X11ExistingAtom(connection, "_NET_FRAME_EXTENTS");
    if (atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> margins;
    if (reply != nullptr && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        std::uint32_t value[4];
        std::memcpy(value, xcb_get_property_value(reply), sizeof value);
        // Left, right, top, bottom.
        margins = QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]),
                           static_cast<int>(value[1]), static_cast<int>(value[3]));
    }
    std::free(reply);
    return margins;
}

int CaptionWidth(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault() || button->isDefault()) {
        option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    // What the style keeps around the place it draws the caption in, at the button's width.
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int margins = std::max(option.rect.width() - contents.width(), 0);
    return button->fontMetrics().horizontalAdvance(option.text) + margins;
}

TDialog::TDialog(const QString& caption, int clientWidth, int clientHeight)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    setWindowIcon(NoIcon());
    setFixedSize(clientWidth, clientHeight);
    RefuseMaximised(this);
    setSizeGripEnabled(false);
    setModal(false);
    setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    setAccessibleName(caption);
}

QPoint TDialog::CentredPosition(const QRect& ownerFrame, const QSize& clientSize,
                                const QSize& frameMargins) {
    const int outerWidth = clientSize.width() + frameMargins.width();
    const int outerHeight = clientSize.height() + frameMargins.height();
    const int left = ownerFrame.left() + (ownerFrame.width() - outerWidth) / 2;
    const int top = ownerFrame.top() + (ownerFrame.height() - outerHeight) / 2;
    return {std::max(left, 0), std::max(top, 0)};
}

TFrameCentring::~TFrameCentring() {
    if (filtering_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void TFrameCentring::Centre(TFramePlace place, const QMargins& margins) {
    const QSize frameSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QPoint frame = place(frameSize);
    window_->setGeometry(QRect(frame + QPoint(margins.left(), margins.top()), window_->size()));
    if (X11Connection() == nullptr) {
        return;
    }
    place_ = std::move(place);
    placedMargins_ = margins;
    if (!filtering_) {
        filtering_ = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

bool TFrameCentring::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (!place_ || type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* const connection = X11Connection();
    if (connection != nullptr && change->window == window_->internalWinId() &&
        change->atom == X11ExistingAtom(connection, "_NET_FRAME_EXTENTS")) {
        Settle();
    }
    return false;
}

void TFrameCentring::Settle() {
    const std::optional<QMargins> own = NetFrameExtents(window_);
    if (!own || !place_) {
        return;
    }
    const TFramePlace place = std::move(place_);
    place_ = nullptr;
    if (*own != placedMargins_) {
        const QPoint frame = place(QSize(own->left() + own->right(), own->top() + own->bottom()));
        window_->setGeometry(QRect(frame + QPoint(own->left(), own->top()), window_->size()));
    }
}

// The dialog is not mapped yet, so its frame is not known: it is taken to be the main window's
// until the window manager says what the dialog's own is.
void TDialog::PlaceOverMainForm() {
    QWidget* owner = Application != nullptr ? Application->MainForm.data() : nullptr;
    if (owner != nullptr && owner->isVisible()) {
        const QMargins margins = FrameMargins(owner);
        const QRect ownerFrame = owner->geometry().marginsAdded(margins);
        const QSize client = size();
        centring_.Centre(
            [ownerFrame, client](const QSize& frame) {
                return CentredPosition(ownerFrame, client, frame);
            },
            margins);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(CentredPosition(screen->availableGeometry(), size(), QSize()));
    }
}

void TDialog::FitButtons() {
    // From the rightmost button to the left.
    std::vector<TDesignedButton> row = buttons_;
    std::sort(row.begin(), row.end(), [](const TDesignedButton& a, const TDesignedButton& b) {
        return a.Geometry.left() > b.Geometry.left();
    });
    const TDesignedButton* right = nullptr;
    int rightLeft = 0;
    for (const TDesignedButton& designed : row) {
        const QRect& box = designed.Geometry;
        const int width = std::max(box.width(), CaptionWidth(designed.Button));
        int edge = box.right();
        if (right != nullptr && right->Geometry.top() == box.top()) {
            const int gap = right->Geometry.left() - box.right() - 1;
            edge = std::min(edge, rightLeft - gap - 1);
        }
        const QRect fitted(edge - width + 1, box.top(), width, box.height());
        if (designed.Button->geometry() != fitted) {
            designed.Button->setGeometry(fitted);
        }
        right = &designed;
        rightLeft = fitted.left();
    }
}

void TDialog::showEvent(QShowEvent* event) {
    FitButtons();
    QDialog::showEvent(event);
}

void TDialog::hideEvent(QHideEvent* event) {
    // A window manager that never told the frame leaves the place as it is.
    centring_.Forget();
    QDialog::hideEvent(event);
}

void TDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        FitButtons();
    }
}

void TDialog::Display() {
    if (isVisible() && !isMinimized()) {
        return;
    }
    if (!shownBefore_) {
        PlaceOverMainForm();
    }
    shownBefore_ = true;
    // A window manager that draws a minimise button on dialogs lets the user minimise one: it is
    // still visible to Qt, and comes back as at a first showing.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    activateWindow();
}

QPushButton* TDialog::NewButton(const QString& name, const QString& caption,
                                const QRect& geometry) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAccessibleName(caption);
    buttons_.push_back({button, geometry});
    FitButtons();
    return button;
}

void TDialog::SetButtons(QPushButton* defaultButton, QPushButton* cancelButton) {
    defaultButton_ = defaultButton;
    cancelButton_ = cancelButton;
    for (QPushButton* button : {defaultButton, cancelButton}) {
        if (button == nullptr) {
            continue;
        }
        // A focused push button would take Enter with any modifier held: the dialog decides.
        button->setAutoDefault(true);
        button->installEventFilter(this);
    }
    if (defaultButton != nullptr) {
        defaultButton->setDefault(true);
    }
    FitButtons();
}

bool TDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto* button = qobject_cast<QPushButton*>(watched);
            button != nullptr && (button == defaultButton_ || button == cancelButton_) &&
            IsEnter(key)) {
            if (!HasCommandModifier(key)) {
                button->click();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDialog::keyPressEvent(QKeyEvent* event) {
    if (HasCommandModifier(event)) {
        event->ignore();
        return;
    }
    if (IsEnter(event)) {
        QWidget* focus = focusWidget();
        if (auto* button = qobject_cast<QPushButton*>(focus); button != nullptr) {
            button->click();
        } else if (defaultButton_ != nullptr) {
            defaultButton_->click();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (cancelButton_ != nullptr) {
            cancelButton_->click();
        } else {
            hide();
        }
        return;
    }
    event->ignore();
}

void TDialog::setVisible(bool visible) {
    if (visible) {
        PutOwnTitleBarWhereWanted(this);
    } else if (isVisible() && isActiveWindow()) {
        // Left to itself, the window manager gives the keyboard to whichever window it likes
        // (another program's, as GNOME's does). The main window asks for it while the dialog
        // still has it: on Wayland its token is asked for with the dialog's surface.
        if (auto* activation = TWindowActivation::Of(
                Application != nullptr ? Application->MainForm.data() : nullptr)) {
            activation->TakeKeyboard();
        }
    }
    QDialog::setVisible(visible);
}

void TDialog::closeEvent(QCloseEvent* event) {
    // The close box only hides: the dialog lives until the program ends.
    hide();
    event->accept();
}
