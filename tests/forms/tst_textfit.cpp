// Every text of the four windows whole, under the desktops' fonts and scales: the status line's
// summary of every preset at 1 and 59 minutes in French, US English and German times, the hover
// texts, and every caption, label, button, field and menu text, each measured against the
// rectangle it is drawn in.
//
// One process per desktop font and scale (ZOVUDAZ_TEST_CASE, "cantarell-1.25"): the font is the
// desktop's font, as its platform theme gives it to Qt, and fontconfig's sans-serif family (the
// window's own fonts' stand-in) is that desktop's; the scale reaches Qt as a device pixel ratio
// (QT_SCALE_FACTOR), as a desktop's scale does on Wayland and, through Xft.dpi, on X11.
// ctest cases: dejavu-1 dejavu-1.25 dejavu-1.5 dejavu-2 cantarell-1 cantarell-1.25
// ctest cases: cantarell-1.5 cantarell-2 noto-1 noto-1.25 noto-1.5 noto-2
// ctest cases: large-1 large-1.25 large-1.5 large-2

#include "LocaleLoads.h"
#include "ProgramFixture.h"

#include "engine/Countdown.h"
#include "engine/Presets.h"
#include "engine/TimeText.h"
#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <optional>

using namespace zovudaz_test;

namespace {

// A desktop's font, and the family fontconfig gives there for sans-serif.
struct TFontCase {
    const char* Name;
    const char* Family;
    double Points;
    const char* SansSerif;
};

constexpr TFontCase FontCases[] = {
    {"dejavu", "DejaVu Sans", 9, "DejaVu Sans"},   // Debian's default, Qt's 9 points
    {"cantarell", "Cantarell", 11, "DejaVu Sans"}, // GNOME
    {"noto", "Noto Sans", 10, "Noto Sans"},        // KDE Plasma
    {"large", "DejaVu Sans", 12, "DejaVu Sans"},   // a larger font chosen in qt6ct
};

struct TCase {
    TFontCase Font = FontCases[0];
    QByteArray Scale = "1";
};

// The case named in ZOVUDAZ_TEST_CASE ("noto-1.5"), DejaVu Sans at scale 1 when none is; none for
// a name it does not know.
std::optional<TCase> CaseFromEnvironment() {
    TCase chosen;
    const QByteArray name = qgetenv("ZOVUDAZ_TEST_CASE");
    if (name.isEmpty()) {
        return chosen;
    }
    const qsizetype dash = name.lastIndexOf('-');
    bool known = false;
    for (const TFontCase& font : FontCases) {
        if (name.left(dash) == font.Name) {
            chosen.Font = font;
            known = true;
        }
    }
    chosen.Scale = name.mid(dash + 1);
    bool number = false;
    if (!known || dash < 0 || chosen.Scale.toDouble(&number) <= 0 || !number) {
        return std::nullopt;
    }
    return chosen;
}

// A fontconfig configuration: the system's, with `family` first wherever sans-serif is asked for.
QByteArray FontconfigFile(const char* family) {
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                             "  <match target=\"pattern\">\n"
                             "    <test qual=\"any\" name=\"family\"><string>sans-serif</string>"
                             "</test>\n"
                             "    <edit name=\"family\" mode=\"prepend_first\" binding=\"strong\">"
                             "<string>") +
           family + QByteArrayLiteral("</string></edit>\n  </match>\n</fontconfig>\n");
}

bool HaveLocale(const char* name) {
    locale_t loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return false;
    }
    freelocale(loc);
    return true;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString WithoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

int Advance(const QWidget* control, const QString& text) {
    return control->fontMetrics().horizontalAdvance(text);
}

QString Measured(const QString& text, int width, const QRect& box) {
    return QStringLiteral("\"%1\" is %2 px wide, its place %3 px at x %4")
        .arg(text)
        .arg(width)
        .arg(box.width())
        .arg(box.left());
}

// A control that lies outside its parent or under a visible neighbour hides part of its text.
// `box`: what it draws, in its parent's coordinates (all of it unless said).
QString Overlap(const QWidget* control, QRect box = QRect()) {
    const QWidget* parent = control->parentWidget();
    if (box.isNull()) {
        box = control->geometry();
    }
    if (!parent->rect().contains(box)) {
        return QStringLiteral("%1 at %2,%3 %4 x %5 leaves %6 (%7 x %8)")
            .arg(control->objectName())
            .arg(box.left())
            .arg(box.top())
            .arg(box.width())
            .arg(box.height())
            .arg(parent->objectName())
            .arg(parent->width())
            .arg(parent->height());
    }
    // Only the neighbours above it can cover it: those made after it.
    const QObjectList& children = parent->children();
    for (qsizetype i = children.indexOf(control) + 1; i < children.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(children.at(i));
        if (sibling != nullptr && !sibling->isWindow() && sibling->isVisibleTo(parent) &&
            sibling->geometry().intersects(box)) {
            return QStringLiteral("%1 overlaps %2")
                .arg(control->objectName(), sibling->objectName());
        }
    }
    return QString();
}

// What of a control's text cannot be seen, or nothing when all of it can.
QString Misfit(QWidget* control) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        const int needed = CaptionWidth(button);
        if (needed > button->width()) {
            return Measured(button->text(), needed, button->geometry());
        }
        return Overlap(control);
    }
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        const int width = Advance(box, box->title());
        if (width > label.width() || !box->rect().contains(label)) {
            return Measured(box->title(), width, label);
        }
        return Overlap(control);
    }
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        // The most a field holds: a number of minutes.
        const QString widest = QStringLiteral("59");
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->hasFrame() ? 1 : 0;
        const QRect inside =
            field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        const int width = Advance(field, widest) + 2 * 2; // the field's own margin at each side
        if (width > inside.width()) {
            return Measured(widest, width, inside);
        }
        return Overlap(control);
    }
    if (auto* gauge = qobject_cast<TCGauge*>(control)) {
        const QString widest = QStringLiteral("100%");
        const int width = Advance(gauge, widest);
        if (width > gauge->width() - 2) {
            return Measured(widest, width, gauge->rect().adjusted(1, 1, -1, -1));
        }
        return Overlap(control);
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        const QFontMetrics metrics = label->fontMetrics();
        const int width = metrics.horizontalAdvance(label->text());
        const QRect inside = label->contentsRect();
        if (width > inside.width() || metrics.height() > inside.height()) {
            return Measured(label->text(), width, inside);
        }
        // A label's box holds the font's whole height; its neighbours may cover what the text
        // leaves empty, not its ink.
        const QRect ink = metrics.tightBoundingRect(label->text())
                              .translated(label->geometry().topLeft() + inside.topLeft() +
                                          QPoint(0, metrics.ascent()));
        return Overlap(control, ink);
    }
    return QStringLiteral("%1 is not measured")
        .arg(QString::fromLatin1(control->metaObject()->className()));
}

QString MenuMisfit(QWidget* menus, QAction* action) {
    const QString text = WithoutMnemonic(action->text());
    QRect box;
    QRect whole = menus->rect();
    if (auto* bar = qobject_cast<QMenuBar*>(menus)) {
        box = bar->actionGeometry(action);
    } else {
        // A menu takes the size it needs when it opens.
        box = static_cast<QMenu*>(menus)->actionGeometry(action);
        whole = QRect(QPoint(0, 0), menus->sizeHint());
    }
    const int width = Advance(menus, text);
    if (width > box.width() || !whole.contains(box)) {
        return Measured(text, width, box);
    }
    return QString();
}

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
public:
    explicit TestTextFit(const TCase& chosen) : case_(chosen) {}

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void summaryLineIsWhole_data();
    void summaryLineIsWhole();
    void hoverTextIsWhole_data();
    void hoverTextIsWhole();
    void everyOtherTextIsWhole_data();
    void everyOtherTextIsWhole();

private:
    QByteArray Tag(const QString& what) const {
        return (QString::fromLatin1(case_.Font.Name) + QLatin1Char('-') +
                QString::fromLatin1(case_.Scale) + QLatin1Char(' ') + what)
            .toUtf8();
    }
    void CheckStatus(const QString& whole, const QString& label);

    TCase case_;
    std::unique_ptr<TProgram> program_;
};

void TestTextFit::initTestCase() {
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Show());
    // The dialogs are shown once, as the user opens them, for their buttons to be fitted.
    for (TDialog* dialog : {static_cast<TDialog*>(Form2), static_cast<TDialog*>(Form3),
                            static_cast<TDialog*>(Form4)}) {
        dialog->Display();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    // The fonts asked for are the fonts in use: else the font is not installed.
    const QFontInfo desktop(Form1->StatusBar1->font());
    QVERIFY2(desktop.family() == QLatin1String(case_.Font.Family),
             qPrintable(QStringLiteral("the status line is in %1, not %2 (is the font installed? "
                                       "scripts/install-deps.sh test)")
                            .arg(desktop.family(), case_.Font.Family)));
    QCOMPARE(Form1->StatusBar1->font().pointSizeF(), case_.Font.Points);
    const QFontInfo own(Form1->font());
    QCOMPARE(own.family(), QString::fromLatin1(case_.Font.SansSerif));
    QCOMPARE(own.pixelSize(), 11);
    QCOMPARE(Form1->devicePixelRatioF(), case_.Scale.toDouble());
}

void TestTextFit::cleanupTestCase() {
    program_.reset();
}

void TestTextFit::summaryLineIsWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QTime>("start");
    for (const char* locale : {"fr_FR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        const auto row = [&](const TPreset& preset, int minutes, QTime start) {
            QTest::newRow(
                Tag(QStringLiteral("%1 %2%3mn from %4")
                        .arg(QString::fromLatin1(locale).left(5), Text(preset.SummaryLabel))
                        .arg(minutes)
                        .arg(start.toString(QStringLiteral("HH:mm:ss")))))
                << QString::fromLatin1(locale) << static_cast<int>(TPresets::Index(preset.Key))
                << minutes << start;
        };
        // Every preset at both ends of its range, from a start in the afternoon.
        for (const TPreset& preset : Presets.Entries()) {
            for (const int minutes : {1, MaxMinutes}) {
                row(preset, minutes, QTime(12, 59, 59));
            }
        }
        // The longest label at its longest, from starts in every half of the day, ending in the
        // same half or the next, with wide and narrow digits.
        for (const QTime start : {QTime(0, 59, 59), QTime(8, 48, 48), QTime(11, 30, 0),
                                  QTime(20, 8, 8), QTime(23, 30, 0)}) {
            row(Presets[TPresetKey::Galette], MaxMinutes, start);
        }
    }
}

void TestTextFit::CheckStatus(const QString& whole, const QString& label) {
    TStatusBar* const bar = Form1->StatusBar1;
    QCOMPARE(bar->SimpleText(), whole);
    QCOMPARE(bar->accessibleName(), whole);
    const QString shown = bar->ShownText();
    const QFont font = bar->ShownFont();
    const int width = QFontMetrics(font, bar).horizontalAdvance(shown);
    const QRect inside = bar->contentsRect();
    QVERIFY2(width <= inside.width(), qPrintable(Measured(shown, width, inside)));
    QVERIFY2(inside.left() >= 0 && inside.right() < bar->width(), "the text leaves the bar");
    // What follows the label is whole; the label is whole or has lost its middle only.
    const QString rest = whole.mid(label.size());
    QVERIFY2(shown.endsWith(rest), qPrintable(shown));
    const QString shownLabel = shown.left(shown.size() - rest.size());
    const int pixels = QFontInfo(font).pixelSize();
    const int desktop = QFontInfo(bar->font()).pixelSize();
    QVERIFY2(pixels >= qMin(11, desktop), qPrintable(QString::number(pixels)));
    if (shownLabel != label) {
        const qsizetype dots = shownLabel.indexOf(QChar(0x2026));
        QVERIFY2(dots >= 0, qPrintable(shownLabel));
        QVERIFY(label.startsWith(shownLabel.left(dots)));
        QVERIFY(label.endsWith(shownLabel.mid(dots + 1)));
        // Only the smallest size gives up characters.
        QCOMPARE(pixels, qMin(11, desktop));
    } else if (pixels < desktop) {
        // The font is no smaller than it needs to be.
        QFont larger = font;
        larger.setPixelSize(pixels + 1);
        QVERIFY(QFontMetrics(larger, bar).horizontalAdvance(whole) > inside.width());
    }
}

void TestTextFit::summaryLineIsWhole() {
    QFETCH(QString, locale);
    QFETCH(int, preset);
    QFETCH(int, minutes);
    QFETCH(QTime, start);
    TTimeFormat format;
    {
        [[maybe_unused]] const TLocaleLoadLeakIgnored ignoreLocaleLoads;
        if (!HaveLocale(locale.toLatin1().constData())) {
            QSKIP("the locale is neither installed nor generated (scripts/test.sh locales)");
        }
        format = ReadTimeFormat(locale.toStdString());
    }
    program_->Clock.Format = format;
    program_->Clock.Set(start.hour(), start.minute(), start.second());
    const TPreset& entry = Presets.Entries()[static_cast<std::size_t>(preset)];
    Form1->StartCountdown(minutes, entry.SummaryLabel);
    Form1->Timer1Timer(Form1->Timer1);
    const QString whole = Text(Countdown.SummaryText);
    QVERIFY(whole.startsWith(Text(entry.SummaryLabel)));
    CheckStatus(whole, Text(entry.SummaryLabel));
    Form1->Timer1->SetEnabled(false);
}

void TestTextFit::hoverTextIsWhole_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("minutes");
    for (const TPreset& preset : Presets.Entries()) {
        for (const int minutes : {1, MaxMinutes}) {
            QTest::newRow(Tag(QStringLiteral("%1%2").arg(Text(preset.HoverLabel)).arg(minutes)))
                << static_cast<int>(TPresets::Index(preset.Key)) << minutes;
            if (preset.Key == TPresetKey::Custom) {
                break; // its hover text holds no minutes
            }
        }
    }
}

void TestTextFit::hoverTextIsWhole() {
    QFETCH(int, preset);
    QFETCH(int, minutes);
    const TPreset& entry = Presets.Entries()[static_cast<std::size_t>(preset)];
    Presets.SetMinutes(entry.Key, minutes);
    Form1->Timer1->SetEnabled(false);
    TImage* const picture = Form1->findChild<TImage*>(
        QStringLiteral("Image%1").arg(QList<int>{1, 6, 5, 2, 3, 4, 7, 8}.at(preset)));
    QVERIFY(picture != nullptr);
    // The pointer over the picture's middle.
    picture->OnMouseMove(picture, Qt::NoModifier, 16, 16);
    const QString whole = Text(Presets.HoverText(entry.Key));
    CheckStatus(whole, Text(entry.HoverLabel));
    Presets.SetMinutes(entry.Key, entry.DefaultMinutes);
}

void TestTextFit::everyOtherTextIsWhole_data() {
    QTest::addColumn<QWidget*>("control");
    QTest::addColumn<QAction*>("action");
    const QList<QWidget*> windows{Form1, Form2, Form3, Form4};
    for (QWidget* window : windows) {
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const bool text = qobject_cast<QLabel*>(control) != nullptr ||
                              qobject_cast<QPushButton*>(control) != nullptr ||
                              qobject_cast<QGroupBox*>(control) != nullptr ||
                              qobject_cast<QLineEdit*>(control) != nullptr ||
                              qobject_cast<TCGauge*>(control) != nullptr;
            if (!text || control->window() != window) {
                continue;
            }
            const QString shown = qobject_cast<QLabel*>(control) != nullptr
                                      ? static_cast<QLabel*>(control)->text()
                                  : qobject_cast<QPushButton*>(control) != nullptr
                                      ? static_cast<QPushButton*>(control)->text()
                                  : qobject_cast<QGroupBox*>(control) != nullptr
                                      ? static_cast<QGroupBox*>(control)->title()
                                      : QString();
            QTest::newRow(Tag(
                QStringLiteral("%1 %2 %3").arg(window->objectName(), control->objectName(), shown)))
                << control << static_cast<QAction*>(nullptr);
        }
    }
    QList<QWidget*> menus{Form1->MainMenu1, Form1->Fichier1, Form1->Aide1};
    for (QWidget* menu : menus) {
        for (QAction* action : menu->actions()) {
            QTest::newRow(Tag(
                QStringLiteral("%1 %2").arg(menu->objectName(), WithoutMnemonic(action->text()))))
                << menu << action;
        }
    }
}

void TestTextFit::everyOtherTextIsWhole() {
    QFETCH(QWidget*, control);
    QFETCH(QAction*, action);
    const QString misfit = action != nullptr ? MenuMisfit(control, action) : Misfit(control);
    QVERIFY2(misfit.isEmpty(), qPrintable(misfit));
}

int main(int argc, char** argv) {
    const std::optional<TCase> named = CaseFromEnvironment();
    if (!named) {
        std::fprintf(stderr, "ZOVUDAZ_TEST_CASE: FONT-SCALE, FONT one of dejavu, cantarell, "
                             "noto, large\n");
        return 2;
    }
    const TCase chosen = *named;
    qputenv("QT_SCALE_FACTOR", chosen.Scale);
    // The time formats' locales, generated by the test command.
    if (const char* path = std::getenv("ZOVUDAZ_TEST_LOCPATH"); path != nullptr && *path != 0) {
        ::setenv("LOCPATH", path, 1);
    }
    QTemporaryDir fonts;
    const QString configuration = fonts.filePath(QStringLiteral("fonts.conf"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(FontconfigFile(chosen.Font.SansSerif)) < 0) {
        return 2;
    }
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(configuration));
    QApplication application(argc, argv);
    // As the desktop's platform theme gives it.
    QFont desktop(QString::fromLatin1(chosen.Font.Family));
    desktop.setPointSizeF(chosen.Font.Points);
    QApplication::setFont(desktop);
    TestTextFit test(chosen);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_textfit.moc"
