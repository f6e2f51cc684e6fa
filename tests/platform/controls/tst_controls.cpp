// The controls: the gauge, the click tracker, the labels, the pictures and the status line's fit.

#include "platform/controls/Controls.h"
#include "platform/shell/Application.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include <memory>

// Drives the widgets inside a Qt Test run and checks what they report: values, sizes, rendered
// pixels, accessible roles and names. Qt Test calls the private slots; a slot whose name ends in
// _data fills a table, and the slot of the same name without the suffix runs once for each row,
// taking its columns with QFETCH. Apart from the application object, which lives from initTestCase
// to cleanupTestCase, the tests share no state: each builds its own controls on the stack. Drawing
// is mostly checked on images rendered in memory, so only the missing picture test shows a window.
class TestControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void clickTrackerCountsPressAndReleaseInside_data();
    void clickTrackerCountsPressAndReleaseInside();
    void gaugeHoldsItsValueInRange_data();
    void gaugeHoldsItsValueInRange();
    void gaugeDrawsFillFrameAndInvertedText_data();
    void gaugeDrawsFillFrameAndInvertedText();
    void labelTakesTheSizeOfItsText();
    void lineFitsSmallerThenLosesTheLabelsMiddle_data();
    void lineFitsSmallerThenLosesTheLabelsMiddle();
    void pictureRendersForThePixelRatio();
    void pictureIsAButtonOnlyWhenItCanBeClicked();
    void missingPictureLeavesTheControlEmpty();

private:
    // Lives for the whole run. It is released in cleanupTestCase, while the QApplication made by
    // QTEST_MAIN still exists, rather than left to the destructor.
    std::unique_ptr<TApplication> application_;
};

// Construction comes first: the next lines go through the global Application, which nothing here
// assigns.
void TestControls::initTestCase() {
    application_ = std::make_unique<TApplication>();
    Application->Initialize();
    Application->Title = QStringLiteral("Zovudaz");
}

void TestControls::cleanupTestCase() {
    application_.reset();
}

void TestControls::clickTrackerCountsPressAndReleaseInside_data() {
    // Each step: "press" or "release", "left" or "right", "in" or "out" of the box.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left press, release inside")
        << QStringList{"press left in", "release left in"} << 1;
    QTest::newRow("released outside") << QStringList{"press left in", "release left out"} << 0;
    QTest::newRow("release without a press") << QStringList{"release left in"} << 0;
    QTest::newRow("right button") << QStringList{"press right in", "release right in"} << 0;
    // The release of another button neither counts nor clears the press, so the left release that
    // follows still makes the click.
    QTest::newRow("a right release keeps the left press")
        << QStringList{"press left in", "release right in", "release left in"} << 1;
    // A counted release uses up its press; the second release finds none and adds nothing.
    QTest::newRow("one press, one click")
        << QStringList{"press left in", "release left in", "release left in"} << 1;
    QTest::newRow("a release outside ends the press")
        << QStringList{"press left in", "release left out", "release left in"} << 0;
    QTest::newRow("two clicks") << QStringList{"press left in", "release left in", "press left in",
                                               "release left in"}
                                << 2;
}

void TestControls::clickTrackerCountsPressAndReleaseInside() {
    QFETCH(QStringList, steps);
    QFETCH(int, clicks);

    // A QRect of 20 by 10 at the origin holds x from 0 to 19 and y from 0 to 9. The points used
    // below sit on that border: (19, 9) is the last pixel inside and (20, 5) the first column
    // outside.
    const QRect box(0, 0, 20, 10);
    TClickTracker tracker;
    int counted = 0;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const Qt::MouseButton button =
            words[1] == QLatin1String("left") ? Qt::LeftButton : Qt::RightButton;
        const QPointF at = words[2] == QLatin1String("in") ? QPointF(19, 9) : QPointF(20, 5);
        if (words[0] == QLatin1String("press")) {
            const QMouseEvent press(QEvent::MouseButtonPress, at, at, button, button, {});
            tracker.Press(&press);
        } else {
            // Qt gives the buttons still held after the event, so a release carries NoButton here
            // while the press above lists its own button.
            const QMouseEvent release(QEvent::MouseButtonRelease, at, at, button, Qt::NoButton, {});
            counted += tracker.Release(&release, box) ? 1 : 0;
        }
    }
    QCOMPARE(counted, clicks);
}

void TestControls::gaugeHoldsItsValueInRange_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("held");
    QTest::addColumn<QString>("text");
    QTest::newRow("below") << -5 << 0 << "0%";
    QTest::newRow("zero") << 0 << 0 << "0%";
    QTest::newRow("inside") << 45 << 45 << "45%";
    QTest::newRow("full") << 100 << 100 << "100%";
    QTest::newRow("above") << 150 << 100 << "100%";
}

void TestControls::gaugeHoldsItsValueInRange() {
    QFETCH(int, value);
    QFETCH(int, held);
    QFETCH(QString, text);
    TCGauge gauge(nullptr, QStringLiteral("CGauge1"));
    // Starts from 50, which no row expects, so a SetProgress that ignored its value would fail on
    // every row.
    gauge.SetProgress(50);
    gauge.SetProgress(value);
    QCOMPARE(gauge.Progress(), held);
    QCOMPARE(gauge.PercentText(), text);
    QCOMPARE(gauge.accessibleName(), QStringLiteral("Progression ") + text);
}

void TestControls::gaugeDrawsFillFrameAndInvertedText_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("96 dpi") << qreal(1);
    QTest::newRow("twice as dense") << qreal(2);
}

void TestControls::gaugeDrawsFillFrameAndInvertedText() {
    QFETCH(qreal, ratio);
    TCGauge gauge(nullptr, QStringLiteral("CGauge1"));
    gauge.setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    gauge.resize(153, 18);
    // Takes logical coordinates and scales them to the image: at ratio 2 the corner (152, 17) is
    // read at (304, 34) in an image of 306 by 36.
    auto at = [&](const QImage& image, int x, int y) {
        return image.pixelColor(qRound(x * ratio), qRound(y * ratio)).rgb();
    };
    // Pixels near a colour: the text is antialiased, so its edges are blends.
    auto count = [](const QImage& image, QRgb colour, int slack = 0) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Adds 1 when all three channels are within the slack. With magenta and a slack of
                // 60, a pixel counts if red and blue are at least 195 and green is at most 60.
                n += qAbs(qRed(pixel) - qRed(colour)) <= slack &&
                     qAbs(qGreen(pixel) - qGreen(colour)) <= slack &&
                     qAbs(qBlue(pixel) - qBlue(colour)) <= slack;
            }
        }
        return n;
    };

    gauge.SetProgress(0);
    QImage empty = gauge.Rendered(ratio);
    QCOMPARE(empty.size(), QSize(153, 18) * ratio);
    QCOMPARE(at(empty, 0, 0), clBlack.rgb());
    QCOMPARE(at(empty, 152, 17), clBlack.rgb());
    QCOMPARE(at(empty, 5, 9), clWhite.rgb());
    // The threshold is the length of the top and bottom edges together: 306 pixels at ratio 1, 612
    // at ratio 2.
    QVERIFY(count(empty, clBlack.rgb()) > 2 * 153 * ratio); // the frame and the black text

    // Half full: lime on the left, white on the right; the text straddles the edge and shows
    // magenta over the fill.
    gauge.SetProgress(50);
    // At 50 the fill ends near x = 76, so 10 lies well inside it and 140 well outside, both clear
    // of the text in the middle.
    QImage half = gauge.Rendered(ratio);
    QCOMPARE(at(half, 10, 9), clLime.rgb());
    QCOMPARE(at(half, 140, 9), clWhite.rgb());
    QVERIFY(count(half, qRgb(255, 0, 255), 60) > 0);

    gauge.SetProgress(100);
    gauge.SetForeColor(clRed);
    QImage red = gauge.Rendered(ratio);
    QCOMPARE(at(red, 140, 9), clRed.rgb());
    // Inverting red gives cyan, as inverting lime gave magenta.
    QVERIFY(count(red, qRgb(0, 255, 255), 60) > 0);
    // A full gauge leaves no background, and blends of red and cyan at the edges of the text never
    // reach white.
    QCOMPARE(count(red, clWhite.rgb()), 0);
}

namespace {

QFont DejaVu(int pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

// Rows measure their room with this instead of fixed widths, so they hold whatever the metrics of
// the installed font are.
int Advance(const QString& text, int pixels) {
    return QFontMetrics(DejaVu(pixels)).horizontalAdvance(text);
}

const QString Galette = QStringLiteral("Galette des Rois: 59mn, Début: 12:59:59 - Fin: 13:58:59");
// Starts at the colon: even when the label is cut, its ": " must stay, and only the name before it
// may shrink.
const QString GaletteRest = QStringLiteral(": 59mn, Début: 12:59:59 - Fin: 13:58:59");

} // namespace

void TestControls::lineFitsSmallerThenLosesTheLabelsMiddle_data() {
    QTest::addColumn<int>("pixels");      // the font's size
    QTest::addColumn<int>("width");       // the room
    QTest::addColumn<int>("label");       // the label's length
    QTest::addColumn<int>("fitted");      // the size it is drawn in
    QTest::addColumn<QString>("kept");    // what stays whole after the label
    QTest::addColumn<QString>("dropped"); // the ellipsis and what it stands for, or "" for none
    // 18 characters, the colon and the space included.
    const int label = static_cast<int>(QStringLiteral("Galette des Rois: ").size());
    // The room is exactly the width of the text, so an equal width must count as fitting.
    QTest::newRow("fits as it is") << 12 << Advance(Galette, 12) << label << 12 << Galette << "";
    // Starting at 16 with the room of size 14, the fit has to pass over 15 and stop at 14, not go
    // on down to 11.
    QTest::newRow("the largest smaller size that fits")
        << 16 << Advance(Galette, 14) << label << 14 << Galette << "";
    QTest::newRow("the label loses its middle in the smallest size")
        << 12 << Advance(Galette, 11) - 20 << label << 11 << GaletteRest << "middle";
    // The font is already below the smallest size of 11, so it must be neither enlarged nor
    // reduced before the label is cut.
    QTest::newRow("a font no larger than the smallest size is kept")
        << 10 << Advance(Galette, 10) - 20 << label << 10 << GaletteRest << "middle";
    QTest::newRow("at worst the whole label goes, the rest stays")
        << 12 << Advance(QChar(0x2026) + GaletteRest, 11) << label << 11 << GaletteRest << "all";
    // With a label length of 0 there is nothing to shorten: the size falls to 11 and the text
    // stays whole, even though it is far wider than 100 pixels.
    QTest::newRow("without a label nothing is cut") << 12 << 100 << 0 << 11 << Galette << "";
}

void TestControls::lineFitsSmallerThenLosesTheLabelsMiddle() {
    QFETCH(int, pixels);
    QFETCH(int, width);
    QFETCH(int, label);
    QFETCH(int, fitted);
    QFETCH(QString, kept);
    QFETCH(QString, dropped);
    const TFittedLine line = FitLine(Galette, label, DejaVu(pixels), width, 11, nullptr);
    QCOMPARE(line.Font.pixelSize(), fitted);
    QCOMPARE(line.Font.family(), QStringLiteral("DejaVu Sans"));
    QVERIFY2(line.Text.endsWith(kept), qPrintable(line.Text));
    const QString head = line.Text.left(line.Text.size() - kept.size());
    // Returns before the width check, because the row without a label is expected to overflow its
    // room.
    if (dropped.isEmpty()) {
        QCOMPARE(line.Text, Galette);
        return;
    }
    QVERIFY(QFontMetrics(line.Font).horizontalAdvance(line.Text) <= width);
    if (dropped == QLatin1String("all")) {
        QCOMPARE(head, QString(QChar(0x2026)));
        return;
    }
    // "Galette…Rois": both ends of the label.
    const qsizetype dots = head.indexOf(QChar(0x2026));
    // Rules out a missing ellipsis (-1) as well as one at either end of the head, so some of the
    // name is left on both sides.
    QVERIFY2(dots > 0 && dots < head.size() - 1, qPrintable(head));
    QVERIFY(QStringLiteral("Galette des Rois").startsWith(head.left(dots)));
    // The ellipsis is a single QChar, so dots + 1 is where the kept end of the name begins.
    QVERIFY(QStringLiteral("Galette des Rois").endsWith(head.mid(dots + 1)));
}

void TestControls::labelTakesTheSizeOfItsText() {
    // Declared before the label so that it is destroyed after it; a Qt parent destroyed first
    // would delete a child that lives on the stack.
    TPanel panel(nullptr, QStringLiteral("Panel2"));
    panel.resize(332, 92);
    TLabel label(&panel, QStringLiteral("Label2"));
    label.move(88, 1);
    label.setFont(PixelFont(QStringLiteral("Verdana"), 48, true));
    label.SetCaption(QStringLiteral("00:00"));
    const QSize clock = label.size();
    QCOMPARE(clock.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("00:00")));
    QCOMPARE(clock.height(), label.fontMetrics().height());
    label.SetCaption(QStringLiteral("00:00:00"));
    QVERIFY(label.width() > clock.width());
    QCOMPARE(label.pos(), QPoint(88, 1)); // the left edge stays
    label.SetCaption(QString());
    // An empty caption is measured as one space, so the label keeps a width and its full line
    // height instead of collapsing.
    QCOMPARE(label.width(), label.fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    QCOMPARE(label.height(), clock.height());
    label.SetFontColor(clRed);
    QCOMPARE(label.FontColor(), clRed);
}

void TestControls::pictureRendersForThePixelRatio() {
    TImage picture(nullptr, QStringLiteral("Image3"));
    picture.resize(32, 32);
    picture.SetPicture(QStringLiteral(":/pictures/tea.svg"));
    QVERIFY(picture.HasPicture());
    for (qreal ratio : {qreal(1), qreal(2)}) {
        const QImage image = picture.Rendered(ratio).toImage();
        QCOMPARE(image.size(), QSize(32, 32) * ratio);
        // Must pass a tenth of the area: more than 102 pixels of 32 by 32, more than 409 of 64 by
        // 64.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                opaque += qAlpha(image.pixel(x, y)) == 255;
            }
        }
        // Drawn, with a transparent background around it.
        QVERIFY(opaque > image.width() * image.height() / 10);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestControls::pictureIsAButtonOnlyWhenItCanBeClicked() {
    TImage picture(nullptr, QStringLiteral("Image9"));
    // Queried once, before a handler is set. The later checks use the same interface, so role and
    // name have to be worked out at each query, not stored when it is created.
    QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(&picture);
    QVERIFY(seen != nullptr);
    QCOMPARE(seen->role(), QAccessible::Graphic);
    QVERIFY(seen->actionInterface()->actionNames().isEmpty());
    int clicks = 0;
    picture.OnClick = [&](QObject*) { ++clicks; };
    QCOMPARE(seen->role(), QAccessible::Button);
    // No event loop runs before the count is compared, so the action has to call OnClick directly.
    seen->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks, 1);
    QString name = QStringLiteral("Thé: 3 minutes");
    picture.AccessibleNameSource = [&] { return name; };
    QCOMPARE(seen->text(QAccessible::Name), name);
    // Only the captured variable changes and the picture is not told, which shows that the source
    // is called again for each query.
    name = QStringLiteral("Thé: 4 minutes");
    QCOMPARE(seen->text(QAccessible::Name), QStringLiteral("Thé: 4 minutes"));
}

void TestControls::missingPictureLeavesTheControlEmpty() {
    TImage picture(nullptr, QStringLiteral("Image9"));
    picture.resize(32, 32);
    picture.SetPicture(QStringLiteral(":/pictures/no-such-picture.svg"));
    QVERIFY(!picture.HasPicture());
    QVERIFY(picture.Rendered(1).isNull());
    picture.show();
    // A widget has to be exposed for repaint to reach its paint code, so the test waits for the
    // window first.
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    picture.repaint(); // paints nothing, and does not fail
}

// Supplies main, which creates the QApplication before the test object, as widgets need one.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
