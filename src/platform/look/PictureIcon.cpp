/*
 * Turns SVG resources into images and icons, using pixels stored in the resources where they fit
 * the request. PictureIcon wraps a resource in an icon engine; its pixmap() tries BuiltPicture
 * first and falls back to PictureRaster, while its paint() goes straight to PictureRaster. Copies
 * of an icon share one TIconPicture, which holds the resource's name and, once needed, the
 * picture's size. The SVG content is not kept: each call of PictureRaster reads it again at the
 * size wanted.
 */
#include "platform/look/PictureIcon.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QResource>

#include <cstring>
#include <utility>

std::unique_ptr<TPicture> ReadPicture(const QString& resource) {
    if (!QFile::exists(resource)) {
        return nullptr;
    }
    QImageReader reader(resource, "svg");
    // An SVG that gives no usable size is refused too, since PictureRaster needs its proportions.
    const QSize size = reader.size();
    if (!reader.canRead() || size.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<TPicture>(TPicture{resource, size});
}

// A 200 x 100 picture asked for at 32 x 32 and ratio 1 is drawn 32 x 16, at (0, 8). If nothing can
// be drawn, the result is a fully transparent image of the size asked for.
QImage PictureRaster(const TPicture& picture, const QSize& size, qreal devicePixelRatio) {
    const QSize box(qRound(size.width() * devicePixelRatio),
                    qRound(size.height() * devicePixelRatio));
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Drawn at the largest size of its own proportions that the box holds, in the middle.
    const QSize drawn = picture.Size.scaled(box, Qt::KeepAspectRatio);
    // Scaling can round a side to zero: 1000 x 1 in a box of 32 x 32 becomes 32 x 0.
    if (!drawn.isEmpty()) {
        QImageReader reader(picture.Resource, "svg");
        reader.setScaledSize(drawn);
        const QImage read = reader.read();
        if (!read.isNull()) {
            if (drawn == box) {
                image = read.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            } else {
                QPainter painter(&image);
                painter.drawImage(
                    QPoint((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2),
                    read);
            }
        }
    }
    // Set after the painting: a painter on an image with a ratio scales its coordinates, and the
    // offsets above are in pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QPixmap PictureImage(const TPicture& picture, const QSize& size, qreal devicePixelRatio) {
    return QPixmap::fromImage(PictureRaster(picture, size, devicePixelRatio));
}

QString BuiltPictureName(const QString& resource, int side, int ratio) {
    // ":/pictures/tea.svg" is drawn as ":/rendered/tea-32-1x.argb".
    static const QString folder = QStringLiteral(":/pictures/");
    static const QString svg = QStringLiteral(".svg");
    if (!resource.startsWith(folder) || !resource.endsWith(svg)) {
        return QString();
    }
    // The prefix and suffix cannot overlap, so the length is not negative: 18 - 11 - 4 = 3 for
    // ":/pictures/tea.svg".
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
        // An exact match: a ratio of 1.5 leaves 0, which is turned down below.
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
    // The copy below needs exactly this many bytes: side 32 at ratio 2 is 64 x 64 x 4 = 16384.
    // Rows of four-byte pixels have no padding, so one copy fills the image.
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
    TIconPicture(QString resource, std::unique_ptr<TPicture> picture)
        : resource_(std::move(resource)), picture_(std::move(picture)) {}

    const QString& Resource() const { return resource_; }
    const TPicture* Picture() {
        // Marked as read before the attempt, so that a failed read is not repeated at each
        // request.
        if (!picture_ && !read_) {
            read_ = true;
            picture_ = ReadPicture(resource_);
        }
        return picture_.get();
    }

private:
    QString resource_;
    std::unique_ptr<TPicture> picture_;
    bool read_ = false;
};

class TPictureIconEngine : public QIconEngine {
public:
    explicit TPictureIconEngine(std::shared_ptr<TIconPicture> picture)
        : picture_(std::move(picture)) {}

    // Draws at the device's pixel ratio, so a rectangle 20 wide at ratio 2 gets 40 pixels. Mode
    // and state are ignored: a disabled icon looks like an enabled one.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (const TPicture* picture = picture_->Picture()) {
            const qreal ratio =
                painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
            painter->drawImage(rect, PictureRaster(*picture, rect.size(), ratio));
        }
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty()) {
            return QPixmap();
        }
        // Ratio 1 makes the size asked for a count of pixels: 32 x 32 looks for the "-32-1x" data.
        const QImage built = BuiltPicture(picture_->Resource(), size, 1);
        if (!built.isNull()) {
            return QPixmap::fromImage(built);
        }
        const TPicture* picture = picture_->Picture();
        return picture != nullptr ? PictureImage(*picture, size, 1) : QPixmap();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : PictureIconSizes) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    // The copy shares the TIconPicture, so a read made through one serves both.
    QIconEngine* clone() const override { return new TPictureIconEngine(picture_); }
    QString key() const override { return QStringLiteral("TPictureIconEngine"); }

private:
    std::shared_ptr<TIconPicture> picture_;
};

} // namespace

QIcon PictureIcon(const QString& resource) {
    // A picture drawn when the program was built is known to be one; any other is read now.
    std::unique_ptr<TPicture> picture;
    // The smallest size at ratio 1 stands for the whole set; a size absent from it is still drawn
    // from the SVG in pixmap().
    const QString built = BuiltPictureName(resource, PictureIconSizes[0], 1);
    if (built.isEmpty() || !QResource(built).isValid()) {
        picture = ReadPicture(resource);
        if (!picture) {
            return QIcon();
        }
    }
    // The icon owns the engine. A null picture here means that the SVG has not been read yet.
    return QIcon(
        new TPictureIconEngine(std::make_shared<TIconPicture>(resource, std::move(picture))));
}
