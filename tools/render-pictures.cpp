// render-pictures: draws the program's SVG pictures, when the program is built, at the sizes its
// start-up draws them, with the program's own drawing (PictureRaster), so that the start-up takes
// them as they are instead of reading and drawing the SVG.
//
//   render-pictures OUT-DIR SIDES RATIOS PICTURE.svg...
//   render-pictures --png OUT-DIR SIDES PICTURE.svg NAME
//
// SIDES and RATIOS are comma-separated whole numbers ("16,24,32", "1,2"); each picture is drawn
// at each side (device-independent pixels, square) and each ratio into OUT-DIR/rendered/, named as
// BuiltPicture looks for it: the raw premultiplied ARGB words, row after row, in this machine's
// byte order. With --png, the one picture is drawn at each side as a PNG file in the layout of an
// icon theme, OUT-DIR/<side>x<side>/apps/NAME.png (the program's icon for the desktop's menus and
// docks). Fails (status 1, a line on the standard error) on a picture that cannot be read or a
// file that cannot be written.

#include "platform/look/PictureIcon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

QList<int> Numbers(const char* text) {
    QList<int> numbers;
    for (const QString& part : QString::fromLocal8Bit(text).split(QLatin1Char(','))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number <= 0) {
            return {};
        }
        numbers.append(number);
    }
    return numbers;
}

// The icon theme's PNG files of one picture.
int DrawIcons(const QDir& out, const QList<int>& sides, const char* svg, const QString& name) {
    const std::unique_ptr<TPicture> picture = ReadPicture(QString::fromLocal8Bit(svg));
    if (!picture) {
        std::fprintf(stderr, "render-pictures: cannot read %s\n", svg);
        return 1;
    }
    for (const int side : sides) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString file =
            out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        const QImage image =
            PictureRaster(*picture, QSize(side, side), 1).convertToFormat(QImage::Format_ARGB32);
        if (!out.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "render-pictures: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 6 && std::strcmp(argv[1], "--png") == 0) {
        const QList<int> sides = Numbers(argv[3]);
        if (sides.isEmpty()) {
            std::fprintf(stderr, "render-pictures: bad sides\n");
            return 2;
        }
        return DrawIcons(QDir(QString::fromLocal8Bit(argv[2])), sides, argv[4],
                         QString::fromLocal8Bit(argv[5]));
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: render-pictures OUT-DIR SIDES RATIOS PICTURE.svg...\n"
                             "       render-pictures --png OUT-DIR SIDES PICTURE.svg NAME\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QList<int> sides = Numbers(argv[2]);
    const QList<int> ratios = Numbers(argv[3]);
    if (sides.isEmpty() || ratios.isEmpty() || !out.mkpath(QStringLiteral("rendered"))) {
        std::fprintf(stderr, "render-pictures: bad sides, ratios or output folder\n");
        return 2;
    }
    for (int n = 4; n < argc; ++n) {
        const QString file = QString::fromLocal8Bit(argv[n]);
        const std::unique_ptr<TPicture> picture = ReadPicture(file);
        if (!picture) {
            std::fprintf(stderr, "render-pictures: cannot read %s\n", argv[n]);
            return 1;
        }
        const QString resource = QStringLiteral(":/pictures/") + QFileInfo(file).fileName();
        for (const int side : sides) {
            for (const int ratio : ratios) {
                const QImage image = PictureRaster(*picture, QSize(side, side), ratio);
                // ":/rendered/..." in the resources, OUT-DIR/rendered/... here.
                const QString name = BuiltPictureName(resource, side, ratio).mid(2);
                QFile drawn(out.filePath(name));
                if (!drawn.open(QIODevice::WriteOnly) ||
                    drawn.write(reinterpret_cast<const char*>(image.constBits()),
                                image.sizeInBytes()) != image.sizeInBytes() ||
                    !drawn.flush()) {
                    std::fprintf(stderr, "render-pictures: cannot write %s\n",
                                 qPrintable(drawn.fileName()));
                    return 1;
                }
            }
        }
    }
    return 0;
}
