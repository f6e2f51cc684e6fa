// The pictures drawn when the program is built: each is the very drawing the SVG gives at run
// time, the icon engine and the picture control take them at the sizes and ratios drawn then,
// and draw any other size or ratio from the SVG; a picture that is missing or not SVG gives no
// icon.

#include "ProgramFixture.h"

#include "platform/controls/Controls.h"
#include "platform/look/PictureIcon.h"

#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QResource>
#include <QtTest>

#include <memory>

namespace {

// What the SVG gives at run time, as the program draws it.
QImage FromSvg(const QString& resource, int side, qreal ratio) {
    const std::unique_ptr<TPicture> picture = ReadPicture(resource);
    return picture ? PictureRaster(*picture, QSize(side, side), ratio) : QImage();
}

int Opaque(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += qAlpha(image.pixel(x, y)) == 255;
        }
    }
    return n;
}

QImage Premultiplied(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestPictureIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPictureIsBuiltAsTheSvgDrawsIt_data();
    void everyPictureIsBuiltAsTheSvgDrawsIt();
    void iconServesEverySizeAtEveryBuiltRatio_data();
    void iconServesEverySizeAtEveryBuiltRatio();
    void iconDrawsAnotherSizeFromTheSvg();
    void pictureControlDrawsAnotherRatioFromTheSvg();
    void pictureIconDrawsEachSizeFromThePicture_data();
    void pictureIconDrawsEachSizeFromThePicture();
};

void TestPictureIcon::everyPictureIsBuiltAsTheSvgDrawsIt_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("ratio");
    QDirIterator pictures(QStringLiteral(":/pictures"), {QStringLiteral("*.svg")});
    int rows = 0;
    while (pictures.hasNext()) {
        const QString resource = pictures.next();
        const bool icon = resource.endsWith(QStringLiteral("/zovudaz.svg")) ||
                          resource.endsWith(QStringLiteral("/menu-more.svg"));
        QList<int> sides = {32};
        QList<int> ratios(std::begin(PictureBuiltRatios), std::end(PictureBuiltRatios));
        if (icon) {
            // The icon engine asks for pixel sizes: every icon size at every built ratio.
            sides.clear();
            for (const int side : PictureIconSizes) {
                for (const int ratio : PictureBuiltRatios) {
                    if (!sides.contains(side * ratio)) {
                        sides.append(side * ratio);
                    }
                }
            }
            ratios = {1};
        }
        for (const int side : sides) {
            for (const int ratio : ratios) {
                QTest::addRow("%s %d at %dx", qPrintable(resource), side, ratio)
                    << resource << side << ratio;
                ++rows;
            }
        }
    }
    QVERIFY(rows > 20);
}

void TestPictureIcon::everyPictureIsBuiltAsTheSvgDrawsIt() {
    QFETCH(QString, resource);
    QFETCH(int, side);
    QFETCH(int, ratio);
    const QImage built = BuiltPicture(resource, QSize(side, side), ratio);
    QVERIFY2(!built.isNull(), qPrintable(BuiltPictureName(resource, side, ratio)));
    QCOMPARE(built.size(), QSize(side, side) * ratio);
    QCOMPARE(built.devicePixelRatio(), qreal(ratio));
    const QImage drawn = FromSvg(resource, side, ratio);
    QCOMPARE(built, drawn);
    QVERIFY(Opaque(built) > 0);
}

void TestPictureIcon::iconServesEverySizeAtEveryBuiltRatio_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("ratio");
    for (const int side : PictureIconSizes) {
        for (const int ratio : PictureBuiltRatios) {
            QTest::addRow("%d at %dx", side, ratio) << side << ratio;
        }
    }
}

void TestPictureIcon::iconServesEverySizeAtEveryBuiltRatio() {
    QFETCH(int, side);
    QFETCH(int, ratio);
    const QString resource = QStringLiteral(":/pictures/zovudaz.svg");
    const QIcon icon = PictureIcon(resource);
    QVERIFY(!icon.isNull());
    // As a window hands its icon to the desktop: the size, at the screen's ratio.
    const QPixmap served = icon.pixmap(QSize(side, side), ratio);
    QCOMPARE(served.size(), QSize(side, side) * ratio);
    const QImage built = BuiltPicture(resource, QSize(side * ratio, side * ratio), 1);
    QVERIFY(!built.isNull());
    QImage expected = built;
    expected.setDevicePixelRatio(served.devicePixelRatio());
    QCOMPARE(Premultiplied(served), expected);
}

void TestPictureIcon::iconDrawsAnotherSizeFromTheSvg() {
    const QString resource = QStringLiteral(":/pictures/zovudaz.svg");
    const QIcon icon = PictureIcon(resource);
    for (const int side : {20, 40, 256}) {
        QVERIFY(BuiltPicture(resource, QSize(side, side), 1).isNull());
        const QImage drawn = Premultiplied(icon.pixmap(QSize(side, side), 1));
        QCOMPARE(drawn.size(), QSize(side, side));
        QCOMPARE(drawn, FromSvg(resource, side, 1));
        QVERIFY(Opaque(drawn) > side);
    }
    // A copy of the icon draws from the same picture.
    QIcon copy = icon;
    copy.detach();
    QCOMPARE(Premultiplied(copy.pixmap(QSize(40, 40), 1)), FromSvg(resource, 40, 1));
}

void TestPictureIcon::pictureControlDrawsAnotherRatioFromTheSvg() {
    const QString resource = QStringLiteral(":/pictures/tea.svg");
    TImage picture(nullptr, QStringLiteral("Image3"));
    picture.resize(32, 32);
    picture.SetPicture(resource);
    QVERIFY(picture.HasPicture());
    // Built at 1x and 2x; the screens scaled by a quarter or a half get the SVG drawn for them.
    for (const qreal ratio : {qreal(1), qreal(1.25), qreal(1.5), qreal(2)}) {
        const QImage drawn = Premultiplied(picture.Rendered(ratio));
        QCOMPARE(drawn.size(), QSize(qRound(32 * ratio), qRound(32 * ratio)));
        QCOMPARE(drawn, FromSvg(resource, 32, ratio));
    }
    // A control of another size draws from the SVG too.
    picture.resize(24, 24);
    QCOMPARE(Premultiplied(picture.Rendered(1)), FromSvg(resource, 24, 1));
}

void TestPictureIcon::pictureIconDrawsEachSizeFromThePicture_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("program icon") << QStringLiteral(":/pictures/zovudaz.svg") << true;
    QTest::newRow("tea") << QStringLiteral(":/pictures/tea.svg") << true;
    QTest::newRow("missing") << QStringLiteral(":/pictures/no-such-picture.svg") << false;
    QTest::newRow("not SVG") << QStringLiteral("not-svg.svg") << false;
}

void TestPictureIcon::pictureIconDrawsEachSizeFromThePicture() {
    QFETCH(QString, resource);
    QFETCH(bool, drawn);
    zovudaz_test::TWorkFolder folder;
    QVERIFY(folder.Write(QStringLiteral("not-svg.svg"), "<svg this is not"));

    const QIcon icon = PictureIcon(resource);
    QCOMPARE(icon.isNull(), !drawn);
    if (!drawn) {
        return;
    }
    QList<QSize> sizes;
    for (const int side : PictureIconSizes) {
        sizes.append(QSize(side, side));
    }
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize& size : sizes) {
        QCOMPARE(icon.pixmap(size).size(), size);
    }
    // The same drawing as the picture control's, pixel for pixel.
    TImage picture(nullptr, QStringLiteral("Image9"));
    picture.resize(32, 32);
    picture.SetPicture(resource);
    QCOMPARE(icon.pixmap(QSize(32, 32)).toImage(), picture.Rendered(1).toImage());
    // A copy draws from the same picture.
    QIcon copy = icon;
    copy.detach();
    QCOMPARE(copy.pixmap(QSize(48, 48)).toImage(), icon.pixmap(QSize(48, 48)).toImage());
}

QTEST_MAIN(TestPictureIcon)
#include "tst_pictureicon.moc"
