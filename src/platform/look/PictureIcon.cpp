#include "platform/look/PictureIcon.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

#include <cstring>
#include <utility>

std::unique_ptr<QSvgRenderer> ReadPicture(const QString& resource) {
    if (!QFile::exists(resource)) {
        return nullptr;
    }
    auto renderer = std::make_unique<QSvgRenderer>(resource);
    if (!renderer->isValid()) {
        return nullptr;
    }
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    return renderer;
}

namespace {

void DrawPicture(QPainter& painter, QSvgRenderer& picture, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    picture.render(&painter, box);
    painter.restore();
}

} // namespace

QImage PictureRaster(QSvgRenderer& picture, const QSize& size, qreal devicePixelRatio) {
    QImage image(
        QSize(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio)),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    {
        QPainter painter(&image);
        DrawPicture(painter, picture, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return image;
}

QPixmap PictureImage(QSvgRenderer& picture, const QSize& size, qreal devicePixelRatio) {
    return QPixmap::fromImage(PictureRaster(picture, size, devicePixelRatio));
}

QString BuiltPictureName(const QString& resource, int side, int ratio) {
    // ":/pictures/tea.svg" is drawn as ":/rendered/tea-32-1x.argb".
    static const QString folder = QStringLiteral(":/pictures/");
    static const QString svg = QStringLiteral(".svg");
    if (!resource.startsWith(folder) || !resource.endsWith(svg)) {
        return QString();
    }
    const QStringView name =
        QStringView(resource).sliced(folder.size(), resource.size() - folder.size() - svg.size());
    return QStringLiteral(":/rendered/%1-%2-%3x.argb").arg(name).arg(side).arg(ratio);
}

QImage BuiltPicture(const QString& resource, const QSize& size, qreal devicePixelRatio) {
    if (size.width() != size.height() || size.isEmpty()) {
        return QImage();
    }
    int ratio = 0;
    for (const int built : PictureBuiltRatios) {
        if (devicePixelRatio == built) {
            ratio = built;
        }
    }
    const QString name = BuiltPictureName(resource, size.width(), ratio);
    if (ratio == 0 || name.isEmpty()) {
        return QImage();
    }
    const QResource drawn(name);
    if (!drawn.isValid()) {
        return QImage();
    }
    const QByteArray pixels = drawn.uncompressedData();
    const int side = size.width() * ratio;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || pixels.size() != image.sizeInBytes()) {
        return QImage();
    }
    std::memcpy(image.bits(), pixels.constData(), static_cast<std::size_t>(pixels.size()));
    image.setDevicePixelRatio(ratio);
    return image;
}

namespace {

// The SVG behind an icon, read the first time a size is asked for that was not drawn when the
// program was built; shared by the icon's copies.
class TIconPicture {
public:
    TIconPicture(QString resource, std::unique_ptr<QSvgRenderer> picture)
        : resource_(std::move(resource)), picture_(std::move(picture)) {}

    const QString& Resource() const { return resource_; }
    QSvgRenderer* Picture() {
        if (!picture_ && !read_) {
            read_ = true;
            picture_ = ReadPicture(resource_);
        }
        return picture_.get();
    }

private:
    QString resource_;
    std::unique_ptr<QSvgRenderer> picture_;
    bool read_ = false;
};

class TPictureIconEngine : public QIconEngine {
public:
    explicit TPictureIconEngine(std::shared_ptr<TIconPicture> picture)
        : picture_(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (QSvgRenderer* picture = picture_->Picture()) {
            DrawPicture(*painter, *picture, QRectF(rect));
        }
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty()) {
            return QPixmap();
        }
        const QImage built = BuiltPicture(picture_->Resource(), size, 1);
        if (!built.isNull()) {
            return QPixmap::fromImage(built);
        }
        QSvgRenderer* picture = picture_->Picture();
        return picture != nullptr ? PictureImage(*picture, size, 1) : QPixmap();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : PictureIconSizes) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new TPictureIconEngine(picture_); }
    QString key() const override { return QStringLiteral("TPictureIconEngine"); }

private:
    std::shared_ptr<TIconPicture> picture_;
};

} // namespace

QIcon PictureIcon(const QString& resource) {
    // A picture drawn when the program was built is known to be one; any other is read now.
    std::unique_ptr<QSvgRenderer> picture;
    const QString built = BuiltPictureName(resource, PictureIconSizes[0], 1);
    if (built.isEmpty() || !QResource(built).isValid()) {
        picture = ReadPicture(resource);
        if (!picture) {
            return QIcon();
        }
    }
    return QIcon(
        new TPictureIconEngine(std::make_shared<TIconPicture>(resource, std::move(picture))));
}
