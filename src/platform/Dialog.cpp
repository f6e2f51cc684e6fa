/*
 * Builds a fixed-size modeless dialog, positions it once and turns Enter, Escape and the close box
 * into button clicks or hiding. Enter takes two paths: the event filter catches it on a registered
 * button before that button sees it, and keyPressEvent handles it when it reaches the dialog
 * itself. Until SetButtons registers the buttons, Escape merely hides and Enter acts only on a
 * focused button.
 */
#include "platform/Dialog.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/FixedWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// The caption shows no icon: a fully transparent one stands in for the program's icon, which Qt
// would otherwise give every window.
QIcon NoIcon() {
    QPixmap blank(16, 16);
    // A new pixmap's contents are undefined until it is filled.
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// The keypad flag is not tested, so Enter on the numeric keypad, which carries it, still counts as
// unmodified.
bool HasCommandModifier(const QKeyEvent* event) {
    return (event->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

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

// Half the spare width is added to the owner's left edge. A client 300 wide with margins of 10,
// over an owner 800 wide at 100, gives 100 + (800 - 310) / 2 = 345; over an owner 200 wide at 0 it
// gives -55, held at 0. The height works the same way.
QPoint TDialog::CentredPosition(const QRect& ownerFrame, const QSize& clientSize,
                                const QSize& frameMargins) {
    const int outerWidth = clientSize.width() + frameMargins.width();
    const int outerHeight = clientSize.height() + frameMargins.height();
    const int left = ownerFrame.left() + (ownerFrame.width() - outerWidth) / 2;
    const int top = ownerFrame.top() + (ownerFrame.height() - outerHeight) / 2;
    return {std::max(left, 0), std::max(top, 0)};
}

void TDialog::PlaceOverMainForm() {
    QWidget* owner = Application != nullptr ? Application->MainForm.data() : nullptr;
    QRect ownerFrame;
    QSize margins;
    // A hidden main window counts as none: the primary screen's available area is used instead.
    if (owner != nullptr && owner->isVisible()) {
        ownerFrame = owner->frameGeometry();
        // The dialog is not mapped yet, so its frame is not known: it gets the same decorations
        // as the main window's.
        margins = owner->frameGeometry().size() - owner->geometry().size();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        ownerFrame = screen->availableGeometry();
    } else {
        return;
    }
    move(CentredPosition(ownerFrame, size(), margins));
}

void TDialog::Display() {
    if (isVisible()) {
        return;
    }
    // Placing happens before show() and only once, or a dialog the user has moved would jump back
    // to the centre.
    if (!shownBefore_) {
        PlaceOverMainForm();
    }
    shownBefore_ = true;
    show();
    activateWindow();
}

QPushButton* TDialog::NewButton(const QString& name, const QString& caption,
                                const QRect& geometry) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAccessibleName(caption);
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
        // One button may fill both roles: Qt keeps a single registration per filter object.
        button->installEventFilter(this);
    }
    if (defaultButton != nullptr) {
        defaultButton->setDefault(true);
    }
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
            // Enter is consumed even when a modifier blocked the click, so neither the button nor
            // keyPressEvent acts on it afterwards.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's own handler is not called, so its built-in Enter and Escape behaviour cannot run as
// well.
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

// Bypasses QDialog's handler, so closing neither calls reject() nor clicks the cancel button,
// unlike Escape.
void TDialog::closeEvent(QCloseEvent* event) {
    // The close box only hides: the dialog lives until the program ends.
    hide();
    event->accept();
}
