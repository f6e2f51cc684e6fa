/*
 * Turns an SVG resource into a parsed renderer, and the renderer into pixmaps or an icon.
 * PictureIcon wraps the renderer in an icon engine, which draws again from the vector data at each
 * request, so no size is scaled from another. Direct painting and pixmaps both go through
 * DrawPicture.
 */
#include "platform/PictureIcon.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

std::unique_ptr<QSvgRenderer> ReadPicture(const QString& resource) {
    if (!QFile::exists(resource)) {
        return nullptr;
    }
    auto renderer = std::make_unique<QSvgRenderer>(resource);
    if (!renderer->isValid()) {
        return nullptr;
    }
    // Without this, render would stretch the picture to fill a box of other proportions.
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    return renderer;
}

namespace {

void DrawPicture(QPainter& painter, QSvgRenderer& picture, const QRectF& box) {
    // The painter may be the caller's, so its render hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    picture.render(&painter, box);
    painter.restore();
}

} // namespace

QPixmap PictureImage(QSvgRenderer& picture, const QSize& size, qreal devicePixelRatio) {
    // A 32 by 32 size at ratio 1.5 gives 48 by 48 real pixels, still painted in 32 by 32
    // coordinates.
    QImage image(
        QSize(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio)),
        QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    {
        // The inner block ends the painter before the image is converted.
        QPainter painter(&image);
        DrawPicture(painter, picture, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return QPixmap::fromImage(image);
}

namespace {

class TPictureIconEngine : public QIconEngine {
public:
    explicit TPictureIconEngine(std::shared_ptr<QSvgRenderer> renderer)
        : renderer_(std::move(renderer)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        DrawPicture(*painter, *renderer_, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        return size.isEmpty() ? QPixmap() : PictureImage(*renderer_, size, 1);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : PictureIconSizes) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    // Copies share one parsed picture through the shared pointer.
    QIconEngine* clone() const override { return new TPictureIconEngine(renderer_); }
    QString key() const override { return QStringLiteral("TPictureIconEngine"); }

private:
    std::shared_ptr<QSvgRenderer> renderer_;
};

} // namespace

QIcon PictureIcon(const QString& resource) {
    std::shared_ptr<QSvgRenderer> picture = ReadPicture(resource);
    // QIcon takes ownership of the engine.
    return picture ? QIcon(new TPictureIconEngine(std::move(picture))) : QIcon();
}
