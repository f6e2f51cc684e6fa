#include "platform/controls/Controls.h"

#include "platform/core/Guard.h"
#include "platform/look/FontFamily.h"
#include "platform/look/PictureIcon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <memory>
#include <utility>

QFont PixelFont(const QString& family, int pixelSize, bool bold) {
    QFont font(InstalledFamily(family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

namespace {

// The one-pixel raised edge of panels and frames, in the control's own highlight and shadow
// (the theme's clBtnHighlight and clBtnShadow unless the control or its panel has a palette of its
// own).
void DrawRaisedEdge(QPainter& painter, const QWidget& control) {
    const QRect box = control.rect();
    if (box.width() <= 0 || box.height() <= 0) {
        return;
    }
    const int right = box.right();
    const int bottom = box.bottom();
    const QPalette& colours = control.palette();
    painter.setPen(colours.color(QPalette::Active, QPalette::Light));
    painter.drawLine(box.left(), box.top(), right, box.top());
    painter.drawLine(box.left(), box.top(), box.left(), bottom);
    painter.setPen(colours.color(QPalette::Active, QPalette::Dark));
    painter.drawLine(box.left(), bottom, right, bottom);
    painter.drawLine(right, box.top(), right, bottom);
}

// The focus frame's line: one pixel on, one off.
QPen FocusPen(const QColor& colour) {
    QPen pen(colour, 1);
    pen.setDashPattern({1, 1});
    return pen;
}

// Hands a pointer move over a control to its handler, in the control's own coordinates.
void NotifyMouseMove(QWidget* control, const TMouseMoveEvent& handler, const QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    Guarded(control, [&] { handler(control, event->modifiers(), at.x(), at.y()); });
}

// What assistive technologies see of the pictures and the gauge: a picture that reacts to a click
// is a button that can be pressed, any other a graphic; the gauge is a progress bar.
class TImageAccessible : public QAccessibleWidget {
public:
    explicit TImageAccessible(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
    TImage* Image() const { return static_cast<TImage*>(widget()); }
    QAccessible::Role role() const override {
        return Image()->OnClick ? QAccessible::Button : QAccessible::Graphic;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && Image()->AccessibleNameSource) {
            return Image()->AccessibleNameSource();
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return Image()->OnClick ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            Image()->Click();
        }
    }
};

// The gauge offers its value as well as its name. It shows the countdown and cannot be set.
class TGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TGaugeAccessible(TCGauge* gauge)
        : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}
    TCGauge* Gauge() const { return static_cast<TCGauge*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return Gauge()->Progress(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return TCGauge::MaxValue; }
    QVariant minimumValue() const override { return TCGauge::MinValue; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
    if (className == QLatin1String("TImage")) {
        return new TImageAccessible(static_cast<TImage*>(object));
    }
    if (className == QLatin1String("TCGauge")) {
        return new TGaugeAccessible(static_cast<TCGauge*>(object));
    }
    return nullptr;
}

void InstallAccessibleControls() {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleControl);
        return true;
    }();
    (void)installed;
}

} // namespace

// ------------------------------------------------------------------------------------- TFocusCue

bool TFocusCue::FocusIn(const QFocusEvent* event) {
    const bool before = shown_;
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        byKeyboard_ = true;
        break;
    case Qt::ActiveWindowFocusReason:
        // The window came back: the frame shows again if the keyboard had brought the focus.
        break;
    default:
        byKeyboard_ = false;
        break;
    }
    shown_ = byKeyboard_;
    return shown_ != before;
}

bool TFocusCue::FocusOut(const QFocusEvent* event) {
    const bool before = shown_;
    shown_ = false;
    // Leaving the window keeps how the focus came; going to another control forgets it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        byKeyboard_ = false;
    }
    return shown_ != before;
}

bool IsPressKey(const QKeyEvent* event) {
    const int key = event->key();
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool held =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    return press && !held;
}

// --------------------------------------------------------------------------------- TClickTracker

void TClickTracker::Press(const QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
    }
}

bool TClickTracker::Release(const QMouseEvent* event, const QRect& box) {
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const bool click = pressed_ && box.contains(event->position().toPoint());
    pressed_ = false;
    return click;
}

// ---------------------------------------------------------------------------------------- TPanel

TPanel::TPanel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setAutoFillBackground(true);
    setMouseTracking(true);
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawRaisedEdge(painter, *this);
    for (const QObject* child : children()) {
        const auto* picture = qobject_cast<const TImage*>(child);
        if (picture != nullptr && picture->isVisible() && picture->FocusShown()) {
            painter.setPen(FocusPen(palette().color(QPalette::Active, QPalette::WindowText)));
            painter.setBrush(Qt::NoBrush);
            // 36 pixels square around the 32 of the picture: inside its frame's 38.
            painter.drawRect(picture->geometry().adjusted(-2, -2, 1, 1));
        }
    }
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (OnMouseMove) {
        NotifyMouseMove(this, OnMouseMove, event);
    }
}

// ---------------------------------------------------------------------------------------- TBevel

TBevel::TBevel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    // The inside stays unpainted: the panel shows through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button are kept from the panel beneath as well, because the frame takes
    // them (a widget without mouse tracking swallows them).
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawRaisedEdge(painter, *this);
}

void TBevel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

// ---------------------------------------------------------------------------------------- TImage

TImage::TImage(QWidget* parent, const QString& name) : QWidget(parent) {
    InstallAccessibleControls();
    setObjectName(name);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

TImage::~TImage() = default;

void TImage::SetPicture(const QString& resource) {
    picture_ = resource;
    rendered_ = QPixmap();
    // A picture drawn when the program was built is known to be one and is read only for a size
    // that was not drawn then; any other is read now.
    built_ = !BuiltPicture(resource, size(), 1).isNull();
    renderer_ = built_ ? nullptr : ReadPicture(resource);
    read_ = !built_;
    update();
}

bool TImage::HasPicture() const {
    return built_ || renderer_ != nullptr;
}

QPixmap TImage::Rendered(qreal devicePixelRatio) const {
    if (!HasPicture() || width() <= 0 || height() <= 0) {
        return QPixmap();
    }
    if (built_) {
        const QImage built = BuiltPicture(picture_, size(), devicePixelRatio);
        if (!built.isNull()) {
            return QPixmap::fromImage(built);
        }
    }
    if (!read_) {
        read_ = true;
        renderer_ = ReadPicture(picture_);
    }
    return renderer_ ? PictureImage(*renderer_, size(), devicePixelRatio) : QPixmap();
}

void TImage::paintEvent(QPaintEvent*) {
    if (!HasPicture()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (rendered_.isNull() || !qFuzzyCompare(rendered_.devicePixelRatio(), ratio) ||
        rendered_.deviceIndependentSize().toSize() != size()) {
        rendered_ = Rendered(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, rendered_);
}

void TImage::keyPressEvent(QKeyEvent* event) {
    if (!OnClick || !IsPressKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) {
        Click();
    }
}

void TImage::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (cue_.FocusIn(event) && parentWidget() != nullptr) {
        parentWidget()->update(geometry().adjusted(-3, -3, 3, 3));
    }
}

void TImage::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (cue_.FocusOut(event) && parentWidget() != nullptr) {
        parentWidget()->update(geometry().adjusted(-3, -3, 3, 3));
    }
}

void TImage::mousePressEvent(QMouseEvent* event) {
    event->accept();
    clicks_.Press(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (clicks_.Release(event, rect())) {
        Click();
    }
}

void TImage::Click() {
    if (OnClick) {
        Guarded(this, [this] { OnClick(this); });
    }
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (OnMouseMove) {
        NotifyMouseMove(this, OnMouseMove, event);
    }
}

// ---------------------------------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget* parent, const QString& name) : QLabel(parent) {
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
    setContentsMargins(0, 0, 0, 0);
    setWordWrap(false);
    // The box is filled by paintEvent, with the colour of the panel behind it.
    setAutoFillBackground(false);
    setMouseTracking(false);
}

void TLabel::paintEvent(QPaintEvent*) {
    QRect box = rect();
    // A label that touches the raised edge of its panel leaves the edge showing.
    if (auto* panel = qobject_cast<TPanel*>(parentWidget())) {
        box &= QRect(mapFromParent(QPoint(1, 1)), panel->size() - QSize(2, 2));
    }
    QPainter painter(this);
    painter.fillRect(box, palette().color(backgroundRole()));
    // The caption is drawn as QLabel draws plain text. QLabel itself draws a label that takes the
    // focus through a text document, laid out anew after every change of text, which costs the
    // clock's tick more than the rest of it, and then asks for a second paint.
    QStyleOption option;
    option.initFrom(this);
    const int flags =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
        (text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), text(),
                          foregroundRole());
    if (FocusShown()) {
        painter.setPen(FocusPen(FontColor()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
}

void TLabel::keyPressEvent(QKeyEvent* event) {
    if (!OnClick || !IsPressKey(event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) {
        Click();
    }
}

void TLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    if (cue_.FocusIn(event)) {
        update();
    }
}

void TLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    if (cue_.FocusOut(event)) {
        update();
    }
}

void TLabel::SetCaption(const QString& caption) {
    if (caption != text()) {
        setText(caption);
    }
    adjustSize();
}

void TLabel::SetFontColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

QColor TLabel::FontColor() const {
    return palette().color(QPalette::WindowText);
}

QSize TLabel::sizeHint() const {
    // An empty caption is measured as one blank, so the box keeps its height.
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(measured), metrics.height());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        adjustSize();
    }
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    if (!OnClick) {
        QLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    clicks_.Press(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!OnClick) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (clicks_.Release(event, rect())) {
        Click();
    }
}

void TLabel::Click() {
    if (OnClick) {
        Guarded(this, [this] { OnClick(this); });
    }
}

void TLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!OnMouseMove) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    event->accept();
    NotifyMouseMove(this, OnMouseMove, event);
}

// --------------------------------------------------------------------------------------- TCGauge

TCGauge::TCGauge(QWidget* parent, const QString& name) : QWidget(parent) {
    InstallAccessibleControls();
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Changed();
}

void TCGauge::SetProgress(int value) {
    value = std::clamp(value, MinValue, MaxValue);
    if (value != progress_) {
        progress_ = value;
        Changed();
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent change(this, progress_);
            QAccessible::updateAccessibility(&change);
        }
    }
}

void TCGauge::SetForeColor(const QColor& color) {
    if (color != foreColor_) {
        foreColor_ = color;
        Changed();
    }
}

void TCGauge::SetBackColor(const QColor& color) {
    if (color != backColor_) {
        backColor_ = color;
        Changed();
    }
}

void TCGauge::SetFrameColor(const QColor& color) {
    if (color != frameColor_) {
        frameColor_ = color;
        Changed();
    }
}

QString TCGauge::PercentText() const {
    return QStringLiteral("%1%").arg(progress_);
}

void TCGauge::Changed() {
    setAccessibleName(QStringLiteral("Progression %1").arg(PercentText()));
    update();
}

QImage TCGauge::Rendered(qreal devicePixelRatio) const {
    const int w = width();
    const int h = height();
    QImage image(QSize(qRound(w * devicePixelRatio), qRound(h * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(frameColor_);
    if (w <= 2 || h <= 2) {
        return image;
    }
    QPainter painter(&image);
    const QRect inside(1, 1, w - 2, h - 2);
    painter.fillRect(inside, backColor_);
    const int filled = inside.width() * (progress_ - MinValue) / (MaxValue - MinValue);
    if (filled > 0) {
        painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), foreColor_);
    }
    // White drawn in difference mode inverts what lies beneath: black over white, magenta over
    // lime, cyan over red.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.setPen(clWhite);
    painter.setFont(font());
    painter.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine, PercentText());
    return image;
}

void TCGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), Rendered(devicePixelRatioF()));
}

// ------------------------------------------------------------------------------------ TStatusBar

TFittedLine FitLine(const QString& text, qsizetype labelLength, const QFont& font, int width,
                    int smallestPixelSize, const QPaintDevice* device) {
    const auto fits = [&](const QFont& candidate, const QString& line) {
        return QFontMetrics(candidate, device).horizontalAdvance(line) <= width;
    };
    TFittedLine fitted{font, text};
    if (fits(font, text)) {
        return fitted;
    }
    for (int size = QFontInfo(font).pixelSize() - 1; size >= smallestPixelSize; --size) {
        fitted.Font.setPixelSize(size);
        if (fits(fitted.Font, text)) {
            return fitted;
        }
    }
    // In the smallest size, the label gives up characters from its middle; the marks that end
    // it (": ", "...") stay with what follows.
    labelLength = std::clamp<qsizetype>(labelLength, 0, text.size());
    qsizetype words = labelLength;
    while (words > 0 && !text.at(words - 1).isLetterOrNumber()) {
        --words;
    }
    const QString label = text.left(words);
    const QString rest = text.mid(words);
    for (qsizetype kept = words - 1; kept >= 0; --kept) {
        QString head = label.left((kept + 1) / 2);
        QString tail = label.right(kept / 2);
        // Never half of a character outside the Basic Multilingual Plane.
        if (!head.isEmpty() && head.back().isHighSurrogate()) {
            head.chop(1);
        }
        if (!tail.isEmpty() && tail.front().isLowSurrogate()) {
            tail.remove(0, 1);
        }
        while (head.endsWith(QLatin1Char(' '))) {
            head.chop(1);
        }
        while (tail.startsWith(QLatin1Char(' '))) {
            tail.remove(0, 1);
        }
        fitted.Text = head + QChar(0x2026) + tail + rest;
        if (fits(fitted.Font, fitted.Text)) {
            break;
        }
    }
    return fitted;
}

TStatusBar::TStatusBar(QWidget* parent, const QString& name) : QStatusBar(parent) {
    setObjectName(name);
    setSizeGripEnabled(false);
    setFont(QApplication::font("QStatusBar"));
    setAutoFillBackground(true);
    setContentsMargins(6, 0, 6, 0);
    // A message shown by other means is fitted as well, without a label.
    connect(this, &QStatusBar::messageChanged, this, [this] { Fit(); });
}

void TStatusBar::SetSimpleText(const QString& text, qsizetype labelLength) {
    if (text == simpleText_ && labelLength == labelLength_) {
        return;
    }
    simpleText_ = text;
    labelLength_ = labelLength;
    if (text.isEmpty()) {
        clearMessage();
    } else {
        showMessage(text);
    }
    Fit();
    setAccessibleName(text);
}

void TStatusBar::Fit() {
    const QString message = currentMessage();
    const qsizetype label = message == simpleText_ ? labelLength_ : 0;
    // No smaller than the window's own font.
    const int smallest = QFontInfo(window()->font()).pixelSize();
    TFittedLine fitted = FitLine(message, label, font(), contentsRect().width(), smallest, this);
    if (fitted.Text != shown_.Text || fitted.Font != shown_.Font) {
        shown_ = std::move(fitted);
        update();
    }
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    if (shown_.Text.isEmpty()) {
        return;
    }
    painter.setFont(shown_.Font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown_.Text);
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    Fit();
}

void TStatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange) {
        Fit();
    }
}
