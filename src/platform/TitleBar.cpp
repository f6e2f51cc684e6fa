#include "platform/TitleBar.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int ButtonSize = 24;
constexpr int ButtonGap = 4;
constexpr int IconSize = 16;
constexpr int SideMargin = 6;

// The border on the three other sides, under everything else the window holds.
class TFrameEdge : public QWidget {
public:
    explicit TFrameEdge(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("OwnFrameEdge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        lower();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The bar's face: the window's colour, a shade darker, so that the bar stands apart from the
// client area under every theme, light or dark.
QColor BarColour(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return window.lightness() > 128 ? window.darker(110) : window.lighter(130);
}

std::optional<bool> compositorDrawsTitleBars;

} // namespace

void TellCompositorDrawsTitleBars(std::optional<bool> draws) {
    compositorDrawsTitleBars = draws;
}

bool OwnTitleBarWanted() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           compositorDrawsTitleBars == false;
}

void PutOwnTitleBarWhereWanted(QWidget* window) {
    if (OwnTitleBarWanted()) {
        PutOwnTitleBar(window);
    }
}

void PutOwnTitleBar(QWidget* window) {
    if (window->findChild<TTitleBar*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    const QMargins frame = OwnFrameMargins;
    // Qt keeps no frameless hint beside the hints of a title bar's buttons: the window keeps its
    // kind alone, and its title bar is told what the window asked for.
    const Qt::WindowFlags asked = window->windowFlags();
    window->setWindowFlags((asked & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    if (window->layout() != nullptr) {
        // The layout is given the client area: the window's rectangle less the frame.
        window->setContentsMargins(frame);
    } else {
        const QSize clientSize = window->size();
        auto* client = new QWidget(window);
        client->setObjectName(QStringLiteral("OwnFrameClient"));
        const QObjectList children = window->children();
        for (QObject* child : children) {
            if (auto* widget = qobject_cast<QWidget*>(child);
                widget != nullptr && widget != client && !widget->isWindow()) {
                // Reparented within the same window: the focus order stays as it was.
                widget->setParent(client);
            }
        }
        client->setGeometry(QRect(QPoint(frame.left(), frame.top()), clientSize));
        window->setFixedSize(clientSize.grownBy(frame));
    }
    new TFrameEdge(window);
    new TTitleBar(window, asked);
}

TTitleButton::TTitleButton(TKind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    const QString name =
        kind == TKind::Minimise ? QStringLiteral("Réduire") : QStringLiteral("Fermer");
    setObjectName(kind == TKind::Minimise ? QStringLiteral("TitleMinimise")
                                          : QStringLiteral("TitleClose"));
    setAccessibleName(name);
    setToolTip(name);
    // The keyboard has the desktop's keys for these; the tab order stays the window's own.
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void TTitleButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TTitleButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TTitleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool active = window()->isActiveWindow();
    if (hovered_ || isDown()) {
        QColor face = colours.color(QPalette::WindowText);
        face.setAlphaF(isDown() ? 0.25F : 0.12F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    QColor ink =
        colours.color(active ? QPalette::Active : QPalette::Inactive, QPalette::WindowText);
    if (!active) {
        ink.setAlphaF(0.55F);
    }
    QPen pen(ink, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre = QRectF(rect()).center();
    constexpr qreal half = 4.0;
    if (kind_ == TKind::Close) {
        painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    } else {
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, half));
    }
}

TTitleBar::TTitleBar(QWidget* window, Qt::WindowFlags asked) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("OwnTitleBar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The desktop's font, whatever the window's own.
    QFont font = QApplication::font();
    font.setWeight(QFont::DemiBold);
    setFont(font);
    if ((asked & Qt::WindowMinimizeButtonHint) != 0) {
        minimise_ = new TTitleButton(TTitleButton::TKind::Minimise, this);
        connect(minimise_, &QAbstractButton::clicked, window_, &QWidget::showMinimized);
    }
    close_ = new TTitleButton(TTitleButton::TKind::Close, this);
    // As the compositor's close would: the window's own close event decides.
    connect(close_, &QAbstractButton::clicked, window_, &QWidget::close);
    window->installEventFilter(this);
    Place();
}

void TTitleBar::Place() {
    const QMargins frame = OwnFrameMargins;
    setGeometry(0, 0, window_->width(), frame.top());
    const int top = (frame.top() - ButtonSize) / 2;
    int right = width() - SideMargin + ButtonGap;
    for (TTitleButton* button : {close_, minimise_}) {
        if (button != nullptr) {
            right -= ButtonSize + ButtonGap;
            button->setGeometry(right, top, ButtonSize, ButtonSize);
        }
    }
    if (QWidget* edge = window_->findChild<QWidget*>(QStringLiteral("OwnFrameEdge"),
                                                     Qt::FindDirectChildrenOnly)) {
        edge->setGeometry(window_->rect());
    }
    raise();
}

bool TTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Resize:
            Place();
            break;

        case QEvent::WindowTitleChange:
        case QEvent::WindowIconChange:
        case QEvent::ActivationChange:
            update();
            for (TTitleButton* button : {close_, minimise_}) {
                if (button != nullptr) {
                    button->update();
                }
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TTitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const bool active = window_->isActiveWindow();
    painter.fillRect(rect(), BarColour(colours));
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(1, height() - 1, width() - 2, height() - 1);

    int left = SideMargin;
    const QIcon icon = window_->windowIcon();
    if (!icon.isNull()) {
        const QRect place(left, (height() - IconSize) / 2, IconSize, IconSize);
        icon.paint(&painter, place, Qt::AlignCenter, active ? QIcon::Normal : QIcon::Disabled);
        left += IconSize + SideMargin;
    }
    int right = width() - SideMargin;
    for (const TTitleButton* button : {close_, minimise_}) {
        if (button != nullptr) {
            right = std::min(right, button->x() - SideMargin);
        }
    }
    // The caption is centred on the bar, as far as the icon and the buttons let it.
    const int side = std::max(left, width() - right);
    const QRect place(side, 0, std::max(width() - 2 * side, 0), height());
    QColor ink =
        colours.color(active ? QPalette::Active : QPalette::Inactive, QPalette::WindowText);
    if (!active) {
        ink.setAlphaF(0.55F);
    }
    painter.setPen(ink);
    painter.setFont(font());
    const QString caption =
        fontMetrics().elidedText(window_->windowTitle(), Qt::ElideRight, place.width());
    painter.drawText(place, Qt::AlignCenter, caption);
}

void TTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The compositor moves the window while the button is held; where it does not take the
    // drag on (no window system that does), the bar moves the window itself.
    QWindow* handle = window_->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    dragOffset_ = event->globalPosition().toPoint() - window_->pos();
}

void TTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_.has_value() && (event->buttons() & Qt::LeftButton) != 0) {
        window_->move(event->globalPosition().toPoint() - *dragOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragOffset_.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

// A window of a fixed size has no maximised state: a double-click on its bar does nothing.
void TTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
