#pragma once
// The pictures drawn from SVG resources: read once, drawn at any size, and the icon made of one.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <memory>

class QSvgRenderer;

// An icon drawn from an SVG picture (":/pictures/zovudaz.svg"): the picture is read once, when
// the icon is made, and every size asked for is drawn from it. A window given this icon hands the
// desktop PictureIconSizes. A picture that cannot be read gives a null icon.
QIcon PictureIcon(const QString& resource);
inline constexpr int PictureIconSizes[] = {16, 24, 32, 48, 64};

// An SVG picture read for drawing, keeping its proportions; none when the resource is missing or
// is not a picture.
std::unique_ptr<QSvgRenderer> ReadPicture(const QString& resource);

// The picture on a transparent ground, `size` device-independent pixels at the given ratio.
QPixmap PictureImage(QSvgRenderer& picture, const QSize& size, qreal devicePixelRatio);
