#pragma once
// The pictures drawn from SVG resources: read once, drawn at any size, and the icon made of one.
// The sizes the start-up draws were drawn when the program was built (tools/render-pictures.cpp)
// and are taken as they are; any other size is drawn from the SVG, which is read only then,
// through Qt's SVG image plug-in: Qt loads it, and the SVG library with it, on that first use, so
// a start-up that needs no other size maps neither.

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

// An SVG picture that was read: its resource and its own size.
struct TPicture {
    QString Resource;
    QSize Size;
};

// An icon drawn from an SVG picture (":/pictures/zovudaz.svg"). A window given this icon hands the
// desktop PictureIconSizes, at the screen's pixel ratio. A picture that cannot be read gives a
// null icon.
QIcon PictureIcon(const QString& resource);
inline constexpr int PictureIconSizes[] = {16, 24, 32, 48, 64};
// The pixel ratios the pictures are drawn for when the program is built (the picture controls,
// and the icons at PictureIconSizes times each of them).
inline constexpr int PictureBuiltRatios[] = {1, 2};

// An SVG picture read for drawing, keeping its proportions; none when the resource is missing or
// is not a picture.
std::unique_ptr<TPicture> ReadPicture(const QString& resource);

// The picture on a transparent ground, `size` device-independent pixels at the given ratio.
QPixmap PictureImage(const TPicture& picture, const QSize& size, qreal devicePixelRatio);
// The same as an image, premultiplied ARGB (no application object needed).
QImage PictureRaster(const TPicture& picture, const QSize& size, qreal devicePixelRatio);

// The picture as PictureImage draws it, drawn when the program was built; a null image for a
// size or ratio that was not drawn then, or for a picture that is not one of the program's
// resources. Kept in the resources as ":/rendered/<name>-<side>-<ratio>x.argb": side x ratio
// pixels square, each a premultiplied ARGB word in the machine's byte order.
QImage BuiltPicture(const QString& resource, const QSize& size, qreal devicePixelRatio);
QString BuiltPictureName(const QString& resource, int side, int ratio);
