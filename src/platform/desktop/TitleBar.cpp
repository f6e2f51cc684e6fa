#include "platform/desktop/TitleBar.h"

#include "platform/desktop/DesktopBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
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
    TDesktopButtonLayout::Desktop().Ask();
}

TButtonLayout TButtonLayout::Default() {
    return {{}, {TTitleButton::TKind::Minimise, TTitleButton::TKind::Close}};
}

TButtonLayout TButtonLayout::Parse(const QString& layout) {
    TButtonLayout parsed;
    const qsizetype colon = layout.indexOf(QLatin1Char(':'));
    const QString sides[2] = {layout.left(colon < 0 ? layout.size() : colon),
                              colon < 0 ? QString() : layout.mid(colon + 1)};
    std::vector<TTitleButton::TKind> taken;
    for (int side = 0; side < 2; ++side) {
        for (const QString& name : sides[side].split(QLatin1Char(','))) {
            const QString word = name.trimmed();
            TTitleButton::TKind kind;
            if (word == QLatin1String("close")) {
                kind = TTitleButton::TKind::Close;
            } else if (word == QLatin1String("minimize")) {
                kind = TTitleButton::TKind::Minimise;
            } else {
                continue;
            }
            if (std::find(taken.begin(), taken.end(), kind) != taken.end()) {
                continue;
            }
            taken.push_back(kind);
            (side == 0 ? parsed.Left : parsed.Right).push_back(kind);
        }
    }
    return parsed;
}

TDesktopButtonLayout& TDesktopButtonLayout::Desktop() {
    static QPointer<TDesktopButtonLayout> desktop;
    if (desktop.isNull()) {
        desktop = new TDesktopButtonLayout(QCoreApplication::instance());
    }
    return *desktop;
}

TDesktopButtonLayout::TDesktopButtonLayout(QObject* parent) : QObject(parent) {}

void TDesktopButtonLayout::Ask() {
    if (asked_) {
        return;
    }
    asked_ = true;
    WithBus(
        TBusKind::Session, this,
        [this](QDBusConnection bus) {
            // From any sender, sorted out on arrival: naming the service here would make Qt ask
            // the bus for its owner and wait for the answer.
            bus.connect(QString(), QLatin1String(Path), QLatin1String(Interface),
                        QStringLiteral("SettingChanged"), this,
                        SLOT(SettingChanged(QString, QString, QDBusVariant, QDBusMessage)));
            LearnOwner(bus);
            Read(bus, QStringLiteral("ReadOne"));
        },
        [this] { settled_ = true; });
}

// The portal's unique name, asked of the bus before the portal is read (see AskNameOwner).
void TDesktopButtonLayout::LearnOwner(const QDBusConnection& bus) {
    AskNameOwner(bus, QLatin1String(Service), this, [this](const QString& owner) {
        owner_ = owner;
        if (answered_ && portal_.isEmpty()) {
            portal_ = owner_;
        }
    });
}

// ReadOne answers with the value; a portal from before it has Read alone, which wraps the value
// in one more variant.
void TDesktopButtonLayout::Read(const QDBusConnection& bus, const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                       QLatin1String(Interface), method);
    call << QLatin1String(Namespace) << QLatin1String(Key);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, bus, method](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusMessage reply = QDBusPendingReply<>(*answered).reply();
                if (reply.type() != QDBusMessage::ReplyMessage) {
                    if (method == QLatin1String("ReadOne") &&
                        reply.errorName() ==
                            QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                        Read(bus, QStringLiteral("Read"));
                        return;
                    }
                    // No portal, or a desktop that does not say: the bar stays as it is.
                    settled_ = true;
                    return;
                }
                // The portal's own connection: its changes are heard from it alone.
                answered_ = true;
                portal_ = reply.service().isEmpty() ? owner_ : reply.service();
                if (!reply.arguments().isEmpty()) {
                    Take(reply.arguments().constFirst());
                }
                settled_ = true;
            });
}

void TDesktopButtonLayout::SettingChanged(const QString& nameSpace, const QString& key,
                                          const QDBusVariant& value, const QDBusMessage& message) {
    if (!portal_.isEmpty() && message.service() == portal_ &&
        nameSpace == QLatin1String(Namespace) && key == QLatin1String(Key)) {
        Take(value.variant());
    }
}

// An empty or unreadable value says nothing: the bar keeps its buttons.
void TDesktopButtonLayout::Take(const QVariant& value) {
    QVariant inner = value;
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    if (inner.metaType() != QMetaType::fromType<QString>() || inner.toString().isEmpty()) {
        return;
    }
    const TButtonLayout layout = TButtonLayout::Parse(inner.toString());
    if (layout == layout_) {
        return;
    }
    layout_ = layout;
    Q_EMIT Changed();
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
    TDesktopButtonLayout& desktop = TDesktopButtonLayout::Desktop();
    layout_ = desktop.Layout();
    connect(&desktop, &TDesktopButtonLayout::Changed, this,
            [this, &desktop] { SetLayout(desktop.Layout()); });
    Place();
}

TTitleButton* TTitleBar::Button(TTitleButton::TKind kind) const {
    return kind == TTitleButton::TKind::Close ? close_ : minimise_;
}

void TTitleBar::SetLayout(const TButtonLayout& layout) {
    layout_ = layout;
    Place();
    update();
}

void TTitleBar::Place() {
    const QMargins frame = OwnFrameMargins;
    setGeometry(0, 0, window_->width(), frame.top());
    const int top = (frame.top() - ButtonSize) / 2;
    for (TTitleButton* button : {close_, minimise_}) {
        if (button != nullptr) {
            button->setVisible(false);
        }
    }
    int left = SideMargin;
    for (const TTitleButton::TKind kind : layout_.Left) {
        if (TTitleButton* button = Button(kind)) {
            button->setGeometry(left, top, ButtonSize, ButtonSize);
            button->setVisible(true);
            left += ButtonSize + ButtonGap;
        }
    }
    int right = width() - SideMargin;
    for (auto kind = layout_.Right.rbegin(); kind != layout_.Right.rend(); ++kind) {
        if (TTitleButton* button = Button(*kind)) {
            right -= ButtonSize;
            button->setGeometry(right, top, ButtonSize, ButtonSize);
            button->setVisible(true);
            right -= ButtonGap;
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

    // The icon and the caption between the buttons of either side.
    int left = SideMargin;
    int right = width() - SideMargin;
    for (const TTitleButton* button : {close_, minimise_}) {
        if (button == nullptr || button->isHidden()) {
            continue;
        }
        if (button->geometry().center().x() < width() / 2) {
            left = std::max(left, button->geometry().right() + 1 + SideMargin);
        } else {
            right = std::min(right, button->x() - SideMargin);
        }
    }
    const QIcon icon = window_->windowIcon();
    if (!icon.isNull()) {
        const QRect place(left, (height() - IconSize) / 2, IconSize, IconSize);
        icon.paint(&painter, place, Qt::AlignCenter, active ? QIcon::Normal : QIcon::Disabled);
        left += IconSize + SideMargin;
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
