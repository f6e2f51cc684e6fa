// The windows under the desktop's theme: the display area keeps the light face its fixed black,
// lime, red and white were drawn for, whatever the theme (a dark palette is set on the
// application before the windows are made, as a dark theme does), while the rest of the window
// follows the theme; under a high-contrast desktop everything, the display area included, is
// black on white or white on black; the About dialog's texts read at 4.5:1 or more and no button's
// caption is wider than its button, under every palette and the styles installed; and every
// picture is drawn whole, inside its box and standing out on light and dark bars alike, at the
// usual and at a fractional pixel ratio.

#include "ProgramFixture.h"

#include "engine/Countdown.h"
#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/look/Theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

using namespace zovudaz_test;

namespace {

// The relative luminance of a colour and the contrast ratio of two colours, as WCAG 2 defines
// them (computed here on its own, not with the program's).
double Luminance(const QColor& colour) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString Name(const QColor& colour) {
    return QStringLiteral("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// A desktop theme's palette from its face, text, entry, highlight and shadow colours.
QPalette Theme(QColor face, QColor text, QColor base, QColor light, QColor dark) {
    return QPalette(text, face, light, dark, face.darker(120), text, QColor(Qt::white), base, face);
}

QPalette ThemePalette(const QString& name) {
    if (name == QLatin1String("dark")) {
        // The colours of a dark desktop theme (Adwaita's dark variant).
        return Theme(QColor(53, 53, 53), QColor(238, 238, 236), QColor(45, 45, 45),
                     QColor(80, 80, 80), QColor(27, 27, 27));
    }
    if (name == QLatin1String("high contrast")) {
        return Theme(QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0), QColor(255, 255, 255),
                     QColor(255, 255, 255));
    }
    return Theme(QColor(239, 239, 239), QColor(0, 0, 0), QColor(255, 255, 255),
                 QColor(255, 255, 255), QColor(160, 160, 160));
}

// The colour most pixels of the region have.
QColor MostCommon(const QImage& image, const QRect& region) {
    std::map<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > most->second) {
            most = it;
        }
    }
    return QColor(most->first);
}

// How many pixels of the region have the colour, or one near it (the edges of smoothed text).
int CountColour(const QImage& image, const QRect& region, const QColor& colour, int near = 0) {
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor seen(image.pixel(x, y));
            count += std::abs(seen.red() - colour.red()) <= near &&
                     std::abs(seen.green() - colour.green()) <= near &&
                     std::abs(seen.blue() - colour.blue()) <= near;
        }
    }
    return count;
}

const QColor clMagenta{255, 0, 255};
const QColor clCyan{0, 255, 255};

// The preset bar's pictures, the About dialog's and the program's icon.
const char* const Pictures[] = {
    "hard-boiled-egg", "medium-boiled-egg", "soft-boiled-egg", "rice",    "tea",
    "spaghetti",       "galette",           "custom",          "tea-cup", "zovudaz"};

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        themeless_ = QApplication::palette();
        style_ = QApplication::style()->name();
        gtkTheme_ = qgetenv("GTK_THEME");
    }
    void cleanup() {
        program_.reset();
        qputenv("GTK_THEME", gtkTheme_);
        UseContrast(TContrast::Normal);
        QApplication::setStyle(style_);
        QApplication::setPalette(themeless_);
    }

    void displayAreaReadsOnAnyTheme_data();
    void displayAreaReadsOnAnyTheme();
    void desktopContrastFromTheGtkTheme_data();
    void desktopContrastFromTheGtkTheme();
    void highContrastDesktop_data();
    void highContrastDesktop();
    void dialogsReadOnAnyThemeAndStyle_data();
    void dialogsReadOnAnyThemeAndStyle();
    void picturesStayInsideTheirBox_data();
    void picturesStayInsideTheirBox();
    void picturesStandOutOnAnyBar_data();
    void picturesStandOutOnAnyBar();

private:
    QPalette themeless_;
    QString style_;
    QByteArray gtkTheme_;
    std::unique_ptr<TProgram> program_;
};

void TestTheme::displayAreaReadsOnAnyTheme_data() {
    QTest::addColumn<QString>("theme");
    // The theme changes while the program runs (the desktop switched to dark), after the windows
    // were made under the light one.
    QTest::addColumn<bool>("late");
    // Ticks of a three-minute tea: none, 108 (60 %, the gauge green under its text), 180 (the
    // finish: clock, sign and gauge red).
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QColor>("clock");
    // WCAG: 7:1 for text at its best; the finish's red, on a light face, reaches at most 4:1,
    // above the 3:1 that large text (the clock is 48 pixels bold) asks for.
    QTest::addColumn<double>("least");
    QTest::addColumn<QColor>("gaugeText");
    for (const char* theme : {"light", "dark", "high contrast"}) {
        const QString name = QString::fromLatin1(theme);
        QTest::addRow("%s, before any countdown", theme)
            << name << false << 0 << clBlack << 7.0 << clBlack;
        QTest::addRow("%s, green at 60 %%", theme)
            << name << false << 108 << clBlack << 7.0 << clMagenta;
        QTest::addRow("%s, finished", theme) << name << false << 180 << clRed << 3.0 << clCyan;
    }
    QTest::addRow("dark from a light start, before any countdown")
        << QStringLiteral("dark") << true << 0 << clBlack << 7.0 << clBlack;
    QTest::addRow("dark from a light start, green at 60 %%")
        << QStringLiteral("dark") << true << 108 << clBlack << 7.0 << clMagenta;
}

void TestTheme::displayAreaReadsOnAnyTheme() {
    QFETCH(QString, theme);
    QFETCH(bool, late);
    QFETCH(int, ticks);
    QFETCH(QColor, clock);
    QFETCH(double, least);
    QFETCH(QColor, gaugeText);

    const QPalette desktop = ThemePalette(theme);
    QApplication::setPalette(late ? ThemePalette(QStringLiteral("light")) : desktop);
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Show());
    if (late) {
        QApplication::setPalette(desktop);
        // The windows hear of it through the event loop.
        QTRY_COMPARE(Form1->Panel1->palette().color(QPalette::Window),
                     desktop.color(QPalette::Window));
    }
    if (ticks > 0) {
        Form1->Image3->Click(); // tea, 3 minutes
        for (int i = 0; i < ticks; ++i) {
            Form1->Timer1Timer(Form1->Timer1);
        }
    }
    QCOMPARE(Countdown.ElapsedMinutes * 60 + Countdown.ElapsedSeconds, ticks);

    const QImage area = Form1->Panel2->grab().toImage();
    QCOMPARE(area.size(), Form1->Panel2->size());
    const QColor face = MostCommon(area, area.rect().adjusted(1, 1, -1, -1));
    // The clock and the sign: their text against the face, and their boxes filled with it.
    for (TLabel* label : {Form1->Label2, Form1->Label1}) {
        const QString what = label->objectName();
        QCOMPARE(label->FontColor(), clock);
        const QRect box = label->geometry() & area.rect().adjusted(1, 1, -1, -1);
        QCOMPARE(MostCommon(area, box), face);
        const int ink = CountColour(area, box, clock);
        QVERIFY2(
            ink > 50,
            qPrintable(QStringLiteral("%1: %2 pixels of %3").arg(what).arg(ink).arg(Name(clock))));
        const double ratio = Contrast(clock, face);
        QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                                .arg(what, Name(clock), Name(face))
                                                .arg(ratio, 0, 'f', 2)));
    }
    // The gauge keeps its own colours: the black frame, and its text the inverse of what lies
    // beneath it.
    const QRect gauge = Form1->CGauge1->geometry();
    QCOMPARE(QColor(area.pixel(gauge.topLeft())), clBlack);
    QCOMPARE(QColor(area.pixel(gauge.bottomRight())), clBlack);
    const QRect middle(gauge.center() - QPoint(12, 5), QSize(25, 11));
    const int text = CountColour(area, middle, gaugeText, 64);
    QVERIFY2(
        text > 10,
        qPrintable(
            QStringLiteral("%1 pixels of %2 in the gauge's text").arg(text).arg(Name(gaugeText))));

    // The rest of the window wears the theme.
    const QImage bar = Form1->Panel1->grab().toImage();
    QCOMPARE(QColor(bar.pixel(3, 3)), desktop.color(QPalette::Window));
    QCOMPARE(Form1->StatusBar1->palette().color(QPalette::Window), desktop.color(QPalette::Window));
}

void TestTheme::desktopContrastFromTheGtkTheme_data() {
    QTest::addColumn<QByteArray>("theme");
    QTest::addColumn<int>("contrast");
    QTest::newRow("none") << QByteArray() << int(TContrast::Normal);
    QTest::newRow("Adwaita") << QByteArray("Adwaita") << int(TContrast::Normal);
    QTest::newRow("Adwaita:dark") << QByteArray("Adwaita:dark") << int(TContrast::Normal);
    QTest::newRow("HighContrast") << QByteArray("HighContrast") << int(TContrast::High);
    QTest::newRow("HighContrast:dark")
        << QByteArray("HighContrast:dark") << int(TContrast::HighInverse);
    QTest::newRow("HighContrastInverse")
        << QByteArray("HighContrastInverse") << int(TContrast::HighInverse);
    QTest::newRow("a theme named after it")
        << QByteArray("HighContrastish") << int(TContrast::Normal);
}

void TestTheme::desktopContrastFromTheGtkTheme() {
    QFETCH(QByteArray, theme);
    QFETCH(int, contrast);
    qputenv("GTK_THEME", theme);
    QCOMPARE(int(DesktopContrast()), contrast);
}

void TestTheme::highContrastDesktop_data() {
    QTest::addColumn<QByteArray>("theme");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<int>("ticks"); // of a three-minute tea, as above
    for (const bool inverse : {false, true}) {
        const QByteArray theme = inverse ? "HighContrastInverse" : "HighContrast";
        const QColor ground = inverse ? clBlack : clWhite;
        const QColor ink = inverse ? clWhite : clBlack;
        for (const int ticks : {0, 108, 170, 180}) {
            QTest::addRow("%s, %d ticks", theme.constData(), ticks)
                << theme << ground << ink << ticks;
        }
    }
}

// Started under a high-contrast desktop, the program takes its palette: the bar, the status line
// and the display area are black on white or white on black; the clock reads at 7:1 (its red at
// the finish above the 3:1 of large text), and the gauge's lime and red fill a black bar, on
// which both stand out, and stay apart from each other.
void TestTheme::highContrastDesktop() {
    QFETCH(QByteArray, theme);
    QFETCH(QColor, ground);
    QFETCH(QColor, ink);
    QFETCH(int, ticks);
    qputenv("GTK_THEME", theme);
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Show());
    QCOMPARE(QApplication::palette().color(QPalette::Window), ground);
    if (ticks > 0) {
        Form1->Image3->Click();
        for (int i = 0; i < ticks; ++i) {
            Form1->Timer1Timer(Form1->Timer1);
        }
    }
    const bool finished = ticks == 180;
    const QImage area = Form1->Panel2->grab().toImage();
    const QRect inside = area.rect().adjusted(1, 1, -1, -1);
    QCOMPARE(MostCommon(area, inside), ground);
    const QColor clock = finished ? clRed : ink;
    for (TLabel* label : {Form1->Label2, Form1->Label1}) {
        QCOMPARE(label->FontColor(), clock);
        QVERIFY(CountColour(area, label->geometry() & inside, clock) > 50);
        QVERIFY(Contrast(clock, ground) >= (finished ? 3.0 : 7.0));
    }
    const QRect gauge = Form1->CGauge1->geometry();
    QCOMPARE(QColor(area.pixel(gauge.topLeft())), ink);
    const QColor fill = ticks >= 162 ? clRed : clLime;
    const QPoint filledAt(gauge.left() + 4, gauge.center().y());
    const QPoint emptyAt(gauge.right() - 4, gauge.center().y());
    QCOMPARE(QColor(area.pixel(emptyAt)), ticks == 180 ? fill : clBlack);
    if (ticks > 0) {
        QCOMPARE(QColor(area.pixel(filledAt)), fill);
    }
    for (const QColor& colour : {clLime, clRed}) {
        QVERIFY2(Contrast(colour, clBlack) >= 3.0, qPrintable(Name(colour)));
    }
    QVERIFY(Contrast(clLime, clRed) >= 2.5);

    const QImage bar = Form1->Panel1->grab().toImage();
    QCOMPARE(QColor(bar.pixel(3, 3)), ground);
    QCOMPARE(QColor(bar.pixel(0, 0)), ink); // the raised edge shows
    QCOMPARE(Form1->StatusBar1->palette().color(QPalette::Window), ground);
}

void TestTheme::dialogsReadOnAnyThemeAndStyle_data() {
    QTest::addColumn<QString>("style");
    // A palette of ThemePalette, "desktop ..." for a GTK theme set on the desktop, or empty for
    // the style's own palette.
    QTest::addColumn<QString>("theme");
    for (const char* theme : {"light", "dark", "high contrast"}) {
        QTest::addRow("Fusion, %s", theme) << "Fusion" << QString::fromLatin1(theme);
        QTest::addRow("Windows, %s", theme) << "Windows" << QString::fromLatin1(theme);
    }
    QTest::addRow("Fusion, desktop HighContrast") << "Fusion"
                                                  << "desktop HighContrast";
    QTest::addRow("Fusion, desktop HighContrastInverse") << "Fusion"
                                                         << "desktop HighContrastInverse";
    // adwaita-qt6, where it is installed, with its own palettes.
    for (const char* style : {"Adwaita", "Adwaita-Dark", "HighContrast", "HighContrastInverse"}) {
        QTest::addRow("%s", style) << QString::fromLatin1(style) << QString();
    }
}

void TestTheme::dialogsReadOnAnyThemeAndStyle() {
    QFETCH(QString, style);
    QFETCH(QString, theme);
    if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) {
        QSKIP(qPrintable(QStringLiteral("the style %1 is not installed").arg(style)));
    }
    QApplication::setStyle(style);
    if (theme.startsWith(QLatin1String("desktop "))) {
        qputenv("GTK_THEME", theme.mid(8).toLatin1());
    } else if (!theme.isEmpty()) {
        QApplication::setPalette(ThemePalette(theme));
    } else {
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Show());

    // The About dialog's texts, their ink against the face they are drawn on.
    Form4->Display();
    QVERIFY(QTest::qWaitForWindowExposed(Form4));
    const QImage about = Form4->grab().toImage();
    const QColor face = MostCommon(about, about.rect());
    for (TLabel* label : QList<TLabel*>{Form4->Label1, Form4->Label2, Form4->Label3, Form4->Label4,
                                        Form4->Label5}) {
        const QString what = label->objectName();
        const QColor ink = label->FontColor();
        QCOMPARE(MostCommon(about, label->geometry()), face);
        const int inked = CountColour(about, label->geometry(), ink, 32);
        // "Ravi", 11 pixels high, smoothed: a few pixels near the ink (a family whose stems fall
        // between pixels, as Noto Sans at 11 pixels, has hardly any of the ink itself).
        QVERIFY2(
            inked >= 4,
            qPrintable(QStringLiteral("%1: %2 pixels of %3").arg(what).arg(inked).arg(Name(ink))));
        const double ratio = Contrast(ink, face);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                              .arg(what, Name(ink), Name(face))
                                              .arg(ratio, 0, 'f', 2)));
    }

    // Under a high-contrast desktop the entry fields' frames stand out from the face (3:1, as
    // for the parts of a control).
    if (theme.startsWith(QLatin1String("desktop "))) {
        Form3->Display();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        const QImage options = Form3->grab().toImage();
        const QColor ground = Form3->palette().color(QPalette::Window);
        for (QLineEdit* field : Form3->Fields()) {
            const QPoint edge = field->mapTo(Form3, QPoint(0, field->height() / 2));
            const QColor seen(options.pixel(edge));
            QVERIFY2(Contrast(seen, ground) >= 3.0,
                     qPrintable(QStringLiteral("%1: frame %2 on %3")
                                    .arg(field->objectName(), Name(seen), Name(ground))));
        }
    }

    // Every button of the dialogs holds its caption, at no less than its designed width, inside
    // its dialog and clear of its neighbours.
    for (QWidget* dialog : QList<QWidget*>{Form2, Form3}) {
        static_cast<TDialog*>(dialog)->Display();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 2);
        for (QPushButton* button : buttons) {
            const QString what = dialog->objectName() + QLatin1Char('.') + button->text();
            QVERIFY2(CaptionWidth(button) <= button->width(),
                     qPrintable(QStringLiteral("%1: %2 wide for a caption of %3")
                                    .arg(what)
                                    .arg(button->width())
                                    .arg(CaptionWidth(button))));
            QVERIFY2(button->width() >= 75, qPrintable(what));
            QVERIFY2(dialog->rect().contains(button->geometry()), qPrintable(what));
        }
        QVERIFY(!buttons[0]->geometry().intersects(buttons[1]->geometry()));
    }
}

void TestTheme::picturesStayInsideTheirBox_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<qreal>("ratio");
    for (const char* picture : Pictures) {
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            QTest::addRow("%s at %.1f", picture, ratio) << QString::fromLatin1(picture) << ratio;
        }
    }
}

// Drawn into a canvas three times its box, with the box in the middle, a picture leaves
// everything outside the box untouched: nothing of it is cut off at the box's edges.
void TestTheme::picturesStayInsideTheirBox() {
    QFETCH(QString, picture);
    QFETCH(qreal, ratio);
    QSvgRenderer svg(QStringLiteral(":/pictures/%1.svg").arg(picture));
    QVERIFY(svg.isValid());
    svg.setAspectRatioMode(Qt::KeepAspectRatio);
    const int side = qRound(32 * ratio);
    QImage canvas(3 * side, 3 * side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(side, side, side, side));
    }
    const QRect box(side, side, side, side);
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(canvas.pixel(x, y)) != 0) {
                ++(box.contains(x, y) ? inside : outside);
            }
        }
    }
    QVERIFY(inside > side * side / 5);
    QCOMPARE(outside, 0);
}

void TestTheme::picturesStandOutOnAnyBar_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QColor>("bar");
    const struct {
        const char* name;
        QColor colour;
    } bars[] = {{"light bar", QColor(239, 239, 239)},
                {"dark bar", QColor(53, 53, 53)},
                {"black bar", QColor(0, 0, 0)}};
    for (const char* picture : Pictures) {
        for (const auto& bar : bars) {
            for (const qreal ratio : {1.0, 1.5}) {
                QTest::addRow("%s, %s, %.1f", picture, bar.name, ratio)
                    << QString::fromLatin1(picture) << ratio << bar.colour;
            }
        }
    }
}

// On the bar, the rows and the columns that the picture covers hold a pixel that stands out from
// the bar, but for a lone outline at an edge: no part of the picture (a dark handle on a dark
// bar) melts into it.
void TestTheme::picturesStandOutOnAnyBar() {
    QFETCH(QString, picture);
    QFETCH(qreal, ratio);
    QFETCH(QColor, bar);
    TImage image(nullptr, QStringLiteral("Image9"));
    image.resize(32, 32);
    image.SetPicture(QStringLiteral(":/pictures/%1.svg").arg(picture));
    QVERIFY(image.HasPicture());
    QImage drawn = image.Rendered(ratio).toImage();
    QCOMPARE(drawn.size(), QSize(32, 32) * ratio);
    drawn.setDevicePixelRatio(1); // pixel for pixel
    QImage shown(drawn.size(), QImage::Format_RGB32);
    shown.fill(bar);
    {
        QPainter painter(&shown);
        painter.drawImage(0, 0, drawn);
    }
    const int side = drawn.width();
    // An outline is a pixel wide, or two at 1.5.
    const int outline = static_cast<int>(std::ceil(ratio));
    QStringList melted;
    for (const bool columns : {true, false}) {
        int run = 0;
        for (int line = 0; line < side; ++line) {
            bool covered = false;
            bool standsOut = false;
            for (int along = 0; along < side; ++along) {
                const int x = columns ? line : along;
                const int y = columns ? along : line;
                if (qAlpha(drawn.pixel(x, y)) >= 128) {
                    covered = true;
                    standsOut = standsOut || Contrast(QColor(shown.pixel(x, y)), bar) >= 1.5;
                }
            }
            run = covered && !standsOut ? run + 1 : 0;
            if (run > outline) {
                melted.append(QStringLiteral("%1 %2").arg(columns ? "column" : "row").arg(line));
            }
        }
    }
    QVERIFY2(melted.isEmpty(), qPrintable(melted.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
