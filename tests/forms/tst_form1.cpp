// The main window: its layout, the preset bar's frames and hover texts, starting a preset, the
// tick (driven by calling Timer1Timer), the 90 % warning, the finish with its chime, the clock's
// display toggle, refused starts, the settings read at first show, the keyboard, the menu and
// quitting.

#include "ProgramFixture.h"

#include "engine/Exceptions.h"
#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/shell/Application.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace zovudaz_test;

namespace {

// The seven durations in the bar's order from left to right, the tea being the fifth. They are
// strings, not numbers, because SettingsFile is also given entries such as "abc" that no integer
// could carry.
const QStringList BuiltIn{"11", "6", "3", "10", "3", "10", "40"};

// Looks up by object name and type together, so comparing the result with a member of Form1 shows
// that the component carries the right name and hangs somewhere below the window. The warning
// names the missing component, which a bare null comparison would not.
template <class T> T* Find(const char* name) {
    T* found = Form1->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qWarning("no component %s", name);
    }
    return found;
}

// Listed by number, which is not the order on the bar: Bevel6 stands second there. VisibleFrames
// returns names in this order, which would matter to a test expecting two frames at once.
QList<TBevel*> Frames() {
    return {Form1->Bevel1, Form1->Bevel2, Form1->Bevel3, Form1->Bevel4,
            Form1->Bevel5, Form1->Bevel6, Form1->Bevel7, Form1->Bevel8};
}

// Relies on isVisible, which needs the ancestors to be visible too. With the window hidden the
// list is empty whatever the frames' own state, so a test that expects no frame proves something
// only once the window is shown.
QStringList VisibleFrames() {
    QStringList visible;
    for (TBevel* frame : Frames()) {
        if (frame->isVisible()) {
            visible.append(frame->objectName());
        }
    }
    return visible;
}

QString Status() {
    return Form1->StatusBar1->SimpleText();
}

// A pointer move over the bar, in the bar's coordinates.
void MoveOverBar(int x, int y) {
    // The bar's coordinates let a test name points that belong to no picture, such as a frame's
    // ring or the gap between two frames. Tests inside one picture use that picture's own
    // coordinates instead, where (16, 16) is about the middle of its 32 pixels.
    QTest::mouseMove(Form1->Panel1, QPoint(x, y));
}

// Calls the tick handler directly, so 180 seconds of countdown pass without waiting. One call
// counts one second. The handler is called even when the timer is off, so tests check
// Timer1->Enabled() separately where stopping matters.
void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
        Form1->Timer1Timer(Form1->Timer1);
    }
}

} // namespace

class TestForm1 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // QtTest runs the private slots in the order declared here. A slot ending in _data is not a
    // test: it fills the table for the test of the same name, which then runs once for each row
    // and reads the columns with QFETCH.
    void windowFrameAndClientArea();
    void componentPlaces_data();
    void componentPlaces();
    void clockFontAndEqualWidthDigits();
    void stateAtCreation();
    void menu();
    void mnemonicsAreUnique();
    void mnemonicsUnderlinedOnlyForTheKeyboard();

    void hoverShowsTheFrameAndText_data();
    void hoverShowsTheFrameAndText();
    void hoverReadsThePresetsAtEveryMove_data();
    void hoverReadsThePresetsAtEveryMove();
    void visibleFrameRingIsNotTheBarSurface();
    void crossingToANeighbourClearsOnTheWay();

    void clickStartsThePreset_data();
    void clickStartsThePreset();
    void ticksOfAThreeMinuteTea_data();
    void ticksOfAThreeMinuteTea();
    void oneMinuteTurnsRedOnTick54();
    void finishStopsTurnsRedAndChimes();
    void aSleepShowsTheTrueTimeOrFinishesAtOnce_data();
    void aSleepShowsTheTrueTimeOrFinishesAtOnce();
    void startDuringACountdown();
    void startAfterAFinishMakesTheClockBlackAgain();
    void toggleInEveryState_data();
    void toggleInEveryState();
    void refusedStartLeavesEverythingAlone_data();
    void refusedStartLeavesEverythingAlone();
    void hoverDuringACountdownLastsUntilTheNextTick();

    void settingsAreReadAtFirstShow_data();
    void settingsAreReadAtFirstShow();
    void settingsAreReadOnlyOnce();
    void accessibleNames();
    void picturesAreButtonsForAssistiveTechnologies();
    void attentionOnlyWhenNotActive();
    void failureBoxLetsTheTimerTick();

    void keysPressThePicturesAndTheClock_data();
    void keysPressThePicturesAndTheClock();
    void keysCountByTheirPlace_data();
    void keysCountByTheirPlace();
    void heldKeysRepeatNothing();
    void keysBelongToTheDialogOrTheMenuBarThatHasThem();
    void digitsAndTheMenuBar_data();
    void digitsAndTheMenuBar();
    void tabGoesRoundTheClockAndThePictures();
    void focusFrameMovesNothing();
    void pressKeysOnTheFocusedControl_data();
    void pressKeysOnTheFocusedControl();
    void menuKeysOpenTheMenus_data();
    void menuKeysOpenTheMenus();

    void menuAndEighthPictureShowTheDialogs();
    void quitEndsTheLoop_data();
    void quitEndsTheLoop();
    void destroyedWithTheFocusInside();

    void chimeFailureEndsTheCreation_data();
    void chimeFailureEndsTheCreation();

private:
    // Owns the program of the current row. It is made in init and dropped in cleanup;
    // chimeFailureEndsTheCreation drops it earlier, to build an application of its own.
    std::unique_ptr<TProgram> program_;
};

// The name of the running test decides how far the start goes. The three tests left out below need
// a window that has not been shown yet, because the settings are read at the first show and there
// is no second one.
void TestForm1::init() {
    program_ = std::make_unique<TProgram>();
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    // Most tests start from the window on the screen with the built-in presets read from the file.
    if (test != "settingsAreReadAtFirstShow" && test != "settingsAreReadOnlyOnce" &&
        test != "chimeFailureEndsTheCreation") {
        // Written before Show, since the first show reads the file. The other way round, each test
        // would begin with the box about a file that cannot be opened.
        QVERIFY(program_->Folder.Write("Zovudaz.ini", BuiltInSettingsFile()));
        QVERIFY(program_->Show());
        // An empty list here lets later tests check that no box came up at all, and puts a failure
        // of the start where it happened instead of in some later comparison.
        QCOMPARE(program_->Recorder->Texts(), QStringList());
    }
}

// Runs after a failed test too: a failing QCOMPARE returns from the test function at once, so the
// teardown cannot stand at a test's end. Resetting an already empty pointer does nothing.
void TestForm1::cleanup() {
    program_.reset();
}

// ------------------------------------------------------------------------------------- layout

void TestForm1::windowFrameAndClientArea() {
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Zovudaz 1.1 ;-)"));
    QCOMPARE(Form1->objectName(), QStringLiteral("Form1"));
    QCOMPARE(Form1->ClientArea->size(), QSize(332, 160));
    // The menu bar's height depends on the font and the style, so it is read rather than written
    // down. A bar 22 pixels high, for example, puts the client area at y = 22 and makes the window
    // 182 high.
    const int menuHeight = Form1->MainMenu1->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(Form1->ClientArea->pos(), QPoint(0, menuHeight));
    QCOMPARE(Form1->size(), QSize(332, menuHeight + 160));
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize()); // fixed
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!Form1->windowIcon().pixmap(32).isNull());
    // The cast gives both sides the same pointer type, which QCOMPARE needs to compare them.
    QCOMPARE(Application->MainForm.data(), static_cast<QWidget*>(Form1));

    // Centred on the screen at the first show.
    const QRect screen = Form1->screen()->availableGeometry();
    // The frame's rectangle, title bar included, is what gets centred, not the client area.
    // QRect::center works in whole pixels, so an even width has no exact middle; hence the
    // tolerance of one pixel below.
    const QPoint middle = Form1->frameGeometry().center();
    QVERIFY2(qAbs(middle.x() - screen.center().x()) <= 1 &&
                 qAbs(middle.y() - screen.center().y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));
}

// Each place is relative to the direct parent, which is why a row names the container as well. The
// same rectangle in another container would be another place on the screen.
void TestForm1::componentPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("place");
    // The QRect parameter lets the rows below pass plain braces of left, top, width and height.
    // The component's name also serves as the row's tag, so a failure names the component.
    auto row = [](const char* name, const char* container, QRect place) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(container) << place;
    };
    // The three parts fill the client area without a gap: 49 + 92 + 19 = 160 high, each 332 wide.
    // A change to one height has to be taken up by another.
    row("Panel1", "ClientArea", {0, 0, 332, 49});
    row("Panel2", "ClientArea", {0, 49, 332, 92});
    row("StatusBar1", "ClientArea", {0, 141, 332, 19});
    // In the order on the screen from left to right, which does not follow the numbers: 1, 6, 5,
    // 2, 3, 4, 7, 8. A frame begins 3 pixels left of its picture, except the third, where 89 - 87
    // leaves 2.
    const struct {
        const char* image;
        int left;
        const char* bevel;
        int bevelLeft;
    } bar[] = {{"Image1", 10, "Bevel1", 7},    {"Image6", 50, "Bevel6", 47},
               {"Image5", 89, "Bevel5", 87},   {"Image2", 130, "Bevel2", 127},
               {"Image3", 170, "Bevel3", 167}, {"Image4", 210, "Bevel4", 207},
               {"Image7", 250, "Bevel7", 247}, {"Image8", 290, "Bevel8", 287}};
    // Pictures are 32 pixels square at y = 9, frames 38 square at y = 6, so a frame shows a ring
    // of 3 pixels above and below its picture.
    for (const auto& place : bar) {
        row(place.image, "Panel1", {place.left, 9, 32, 32});
        row(place.bevel, "Panel1", {place.bevelLeft, 6, 38, 38});
    }
    row("CGauge1", "Panel2", {89, 62, 153, 18});
}

void TestForm1::componentPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, place);
    QWidget* component = Form1->findChild<QWidget*>(name);
    QVERIFY(component != nullptr);
    // Checked before the rectangle, because geometry() is measured from this parent.
    QCOMPARE(component->parentWidget()->objectName(), container);
    QCOMPARE(component->geometry(), place);
}

void TestForm1::clockFontAndEqualWidthDigits() {
    QCOMPARE(Form1->font().pixelSize(), 11);
    for (TLabel* label : {Form1->Label1, Form1->Label2}) {
        QCOMPARE(label->font().pixelSize(), 48);
        QVERIFY(label->font().bold());
    }
    QCOMPARE(Form1->Label1->pos(), QPoint(64, 0));
    QCOMPARE(Form1->Label2->pos(), QPoint(88, 1));
    // The box takes the size of its text: the clock stays within the display area, right of
    // the sign, above the gauge.
    const QFontMetrics metrics = Form1->Label2->fontMetrics();
    QCOMPARE(Form1->Label2->size(),
             QSize(metrics.horizontalAdvance(QStringLiteral("00:00")), metrics.height()));
    QVERIFY(Form1->Label1->geometry().right() < Form1->Label2->x());
    // The box holds the font's whole height, which under some families (Noto Sans) reaches
    // below the gauge's top edge: the gauge lies above it, and the digits end above the gauge.
    const QRect digits = metrics.tightBoundingRect(QStringLiteral("00:00"))
                             .translated(Form1->Label2->pos() + QPoint(0, metrics.ascent()));
    QVERIFY2(digits.bottom() < Form1->CGauge1->y(), qPrintable(QString::number(digits.bottom())));
    QVERIFY(Form1->Panel2->children().indexOf(Form1->CGauge1) >
            Form1->Panel2->children().indexOf(Form1->Label2));
    QVERIFY(Form1->Label2->geometry().right() < Form1->Panel2->width());
    // Every clock text is as wide as any other.
    const int width = metrics.horizontalAdvance(QStringLiteral("00:00"));
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString text = QString(2, QLatin1Char(digit)) + ':' + QString(2, QLatin1Char(digit));
        QCOMPARE(metrics.horizontalAdvance(text), width);
    }
    Form1->Label2->SetCaption(QStringLiteral("47:11"));
    QCOMPARE(Form1->Label2->width(), width);
}

// Runs after the first show, so it also says that showing the window and reading the settings
// leave the display as created.
void TestForm1::stateAtCreation() {
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("-"));
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:00"));
    QCOMPARE(Form1->Label2->FontColor(), clBlack);
    // The display area's own text colour, which stays dark under a dark theme.
    QCOMPARE(Form1->Label1->FontColor(), Form1->Panel2->palette().color(QPalette::WindowText));
    QCOMPARE(Form1->Label1->FontColor(), clBlack);
    QCOMPARE(Form1->CGauge1->Progress(), 0);
    QCOMPARE(Form1->CGauge1->ForeColor(), clLime);
    QCOMPARE(Form1->CGauge1->BackColor(), clWhite);
    QCOMPARE(Status(), QString());
    QVERIFY(!Form1->StatusBar1->isSizeGripEnabled());
    QCOMPARE(VisibleFrames(), QStringList());
    QVERIFY(!Form1->Timer1->Enabled());
    QCOMPARE(Form1->Timer1->Interval(), 1000);
    // Compares the component found by name with the member, so the name, the type and the
    // ownership by the window are checked together.
    QCOMPARE(Find<TTimer>("Timer1"), Form1->Timer1);
    QCOMPARE(Find<TMediaPlayer>("MediaPlayer1"), Form1->MediaPlayer1);
    // A relative path: it is resolved against the current directory, which is why the program is
    // made inside a working folder that holds the chime.
    QCOMPARE(Form1->MediaPlayer1->FileName, QStringLiteral("./chimes.wav"));
    QVERIFY(Form1->MediaPlayer1->IsOpen());
    QVERIFY(!Form1->MediaPlayer1->Playing());
    for (TImage* picture : Form1->findChildren<TImage*>()) {
        QVERIFY2(picture->HasPicture(), qPrintable(picture->objectName()));
        // Tab reaches them; a click does not take the focus from where it is.
        QCOMPARE(picture->focusPolicy(), Qt::TabFocus);
    }
}

void TestForm1::menu() {
    QCOMPARE(Find<QMenuBar>("MainMenu1"), Form1->MainMenu1);
    // A native menu bar may live outside the window. This one has to be a widget in it, since its
    // height is part of the window's size and other tests click and grab it.
    QVERIFY(!Form1->MainMenu1->isNativeMenuBar());
    QStringList titles;
    for (QAction* action : Form1->MainMenu1->actions()) {
        titles.append(action->text());
    }
    QCOMPARE(titles, (QStringList{"&Fichier", "&Aide"}));
    QCOMPARE(Form1->Fichier1->objectName(), QStringLiteral("Fichier1"));
    QCOMPARE(Form1->Aide1->objectName(), QStringLiteral("Aide1"));
    // Turns a menu into "name=text" entries. A separator, a checkable item, or one with a shortcut
    // adds an extra word right after its entry, so the single list comparison fails and shows
    // where.
    auto items = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts.append(action->objectName() + '=' + action->text());
            if (action->isSeparator() || action->isCheckable() || !action->shortcut().isEmpty()) {
                texts.append("unexpected");
            }
        }
        return texts;
    };
    QCOMPARE(items(Form1->Fichier1), (QStringList{"Options1=&Options", "Quitter1=&Quitter"}));
    QCOMPARE(items(Form1->Aide1), (QStringList{"APropos1=&A Propos..."}));
}

// Within the menu bar and within each menu, every entry has one mnemonic and no two share it;
// shown without the underline, the texts are the program's own.
void TestForm1::mnemonicsAreUnique() {
    // One list per place where mnemonics compete: the menu bar first, then each menu. A letter may
    // come back on another level, as "A" does in "Aide" and in "A Propos...".
    QList<QList<QAction*>> levels{Form1->MainMenu1->actions()};
    for (QAction* title : Form1->MainMenu1->actions()) {
        levels.append(title->menu()->actions());
    }
    QStringList shown;
    for (const QList<QAction*>& level : levels) {
        // Begun anew for each level, because mnemonics have to differ only among entries that are
        // open together.
        QSet<QChar> keys;
        for (QAction* action : level) {
            const QString text = action->text();
            // Exactly one marker also rules out a doubled "&&", which Qt shows as a literal
            // ampersand and not as a mnemonic.
            QCOMPARE(text.count(QLatin1Char('&')), 1);
            const int at = text.indexOf(QLatin1Char('&'));
            // Must come before at(at + 1): a marker at the very end has no letter after it, and
            // reading there would be out of range.
            QVERIFY2(at + 1 < text.size(), qPrintable(text));
            // Lower case, because mnemonics ignore case: "&Options" and a "&open" would answer the
            // same key.
            const QChar key = text.at(at + 1).toLower();
            QVERIFY2(key.isLetterOrNumber(), qPrintable(text));
            QVERIFY2(!keys.contains(key), qPrintable(text));
            keys.insert(key);
            shown.append(QString(text).remove(QLatin1Char('&')));
        }
    }
    QCOMPARE(shown, (QStringList{"Fichier", "Aide", "Options", "Quitter", "A Propos..."}));
    // Screen readers get the texts without the marker.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form1->MainMenu1);
    // Two children, one per title; the count also guards the child(0) below.
    QVERIFY(bar != nullptr && bar->childCount() == 2);
    QCOMPARE(bar->child(0)->text(QAccessible::Name), QStringLiteral("Fichier"));
}

// The underline is the only change the mnemonics make: shown while Alt is held and while a menu
// the keyboard opened has the keys, never for the mouse.
void TestForm1::mnemonicsUnderlinedOnlyForTheKeyboard() {
    // The key events below go to the active window, and the test compares the bar's look before
    // and after, so activation must be complete before the reference picture is taken.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Asks the style the menu bar really uses, with the bar as the widget, because the answer is
    // expected to change with the keyboard's state and not to be a fixed property of the style.
    auto underlined = [] {
        return Form1->MainMenu1->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr,
                                                    Form1->MainMenu1) != 0;
    };
    // The look without underlines, compared twice: it must differ while Alt is held and be equal
    // again, pixel for pixel, after the click.
    const QImage plain = Form1->MainMenu1->grab().toImage();
    QVERIFY(!underlined());
    // Pressed without a release, so Alt stays held through the next checks. The release comes
    // after Alt+F has opened the menu, as with a real hand.
    QTest::keyPress(Form1, Qt::Key_Alt, Qt::AltModifier);
    QVERIFY(underlined());
    QVERIFY(Form1->MainMenu1->grab().toImage() != plain);
    QTest::keyClick(Form1, Qt::Key_F, Qt::AltModifier);
    QTest::keyRelease(Form1, Qt::Key_Alt);
    // The menu may appear only after events are processed, so the check is retried instead of made
    // once.
    QTRY_VERIFY(Form1->Fichier1->isVisible());
    QVERIFY(underlined());
    QTest::keyClick(Form1->Fichier1, Qt::Key_Escape);
    QTRY_VERIFY(!Form1->Fichier1->isVisible());
    // A click puts the underline away, and a menu the mouse opens has none.
    QTest::mouseClick(Form1->Panel1, Qt::LeftButton, {}, QPoint(3, 45));
    QVERIFY(!underlined());
    QCOMPARE(Form1->MainMenu1->grab().toImage(), plain);
    // The place of the title depends on fonts and style, so it is asked for rather than written
    // down.
    const QRect title = Form1->MainMenu1->actionGeometry(Form1->Fichier1->menuAction());
    QTest::mouseClick(Form1->MainMenu1, Qt::LeftButton, {}, title.center());
    QTRY_VERIFY(Form1->Fichier1->isVisible());
    QVERIFY(!underlined());
    QTest::keyClick(Form1->Fichier1, Qt::Key_Escape);
    QTRY_VERIFY(!Form1->Fichier1->isVisible());
}

// ------------------------------------------------------------------------------ the preset bar

void TestForm1::hoverShowsTheFrameAndText_data() {
    // Rows go from left to right on the bar. The hover texts are not the summaries of
    // clickStartsThePreset: "Oeuf dur" here is "Oeuf Dur" there, and "Coque" is "coque". Both are
    // compared letter by letter, so one string cannot serve for both.
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("text");
    QTest::newRow("1st") << "Image1"
                         << "Bevel1"
                         << "Oeuf dur: 11 minutes";
    QTest::newRow("2nd") << "Image6"
                         << "Bevel6"
                         << "Oeuf Mollet: 6 minutes";
    QTest::newRow("3rd") << "Image5"
                         << "Bevel5"
                         << "Oeuf à la Coque: 3 minutes";
    QTest::newRow("4th") << "Image2"
                         << "Bevel2"
                         << "Riz: 10 minutes";
    QTest::newRow("5th") << "Image3"
                         << "Bevel3"
                         << "Thé: 3 minutes";
    QTest::newRow("6th") << "Image4"
                         << "Bevel4"
                         << "Spaghetti: 10 minutes";
    QTest::newRow("7th") << "Image7"
                         << "Bevel7"
                         << "Galette des Rois: 40 minutes";
    QTest::newRow("8th") << "Image8"
                         << "Bevel8"
                         << "Divers...";
}

void TestForm1::hoverShowsTheFrameAndText() {
    QFETCH(QString, picture);
    QFETCH(QString, frame);
    QFETCH(QString, text);
    auto* image = Form1->findChild<TImage*>(picture);
    // From another picture, so that another frame was showing.
    QTest::mouseMove(picture == "Image8" ? Form1->Image1 : Form1->Image8, QPoint(16, 16));
    // Not the middle but near the left edge, and later near the lower right corner: the whole
    // picture has to react, not just its centre.
    QTest::mouseMove(image, QPoint(5, 20));
    QCOMPARE(VisibleFrames(), QStringList{frame});
    QCOMPARE(Status(), text);
    QCOMPARE(image->accessibleName(), text);
    // Every further move over it says the same.
    QTest::mouseMove(image, QPoint(30, 30));
    QCOMPARE(VisibleFrames(), QStringList{frame});
    QCOMPARE(Status(), text);
}

// The hover text repeats whatever number the preset holds. Values a start would refuse, such as 0,
// -5 or 75, are shown as they are, and 1 keeps the plural.
void TestForm1::hoverReadsThePresetsAtEveryMove_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("one minute still says minutes") << 1 << "Thé: 1 minutes";
    QTest::newRow("zero") << 0 << "Thé: 0 minutes";
    QTest::newRow("negative") << -5 << "Thé: -5 minutes";
    QTest::newRow("uncapped") << 75 << "Thé: 75 minutes";
}

void TestForm1::hoverReadsThePresetsAtEveryMove() {
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QTest::mouseMove(Form1->Image3, QPoint(16, 16));
    QCOMPARE(Status(), QStringLiteral("Thé: 3 minutes"));
    // Changed behind the window's back, with no notice to it. The new number has to come from
    // reading Presets again at the next move, not from a text kept since the first one.
    Presets.SetMinutes(TPresetKey::Tea, minutes);
    // The custom time, too, is changed, to show below that the eighth picture's text carries no
    // number.
    Presets.SetMinutesText("30");
    // One pixel further, so that the pointer really moves while staying on the same picture.
    QTest::mouseMove(Form1->Image3, QPoint(17, 16));
    QCOMPARE(Status(), text);
    QCOMPARE(Form1->Image3->accessibleName(), text);
    QTest::mouseMove(Form1->Image8, QPoint(16, 16));
    QCOMPARE(Status(), QStringLiteral("Divers..."));
}

void TestForm1::visibleFrameRingIsNotTheBarSurface() {
    // Tea: picture 170..201 x 9..40 in the bar, its frame 167..204 x 6..43.
    MoveOverBar(185, 25);
    QCOMPARE(VisibleFrames(), QStringList{"Bevel3"});
    QCOMPARE(Status(), QStringLiteral("Thé: 3 minutes"));
    // Four points outside the picture but inside its frame: near two opposite corners, on the top
    // edge and on the left edge. While the frame shows, they must not clear it, or it would vanish
    // as the pointer leaves the picture's edge.
    for (const QPoint ring : {QPoint(168, 7), QPoint(203, 42), QPoint(185, 6), QPoint(167, 30)}) {
        MoveOverBar(ring.x(), ring.y());
        QCOMPARE(VisibleFrames(), QStringList{"Bevel3"});
        QCOMPARE(Status(), QStringLiteral("Thé: 3 minutes"));
    }
    // The place of a hidden frame is the bar's surface: the rice frame's ring clears.
    MoveOverBar(128, 7);
    // The point (128, 7) lies inside Bevel2, which spans 127 to 164, but left of its picture,
    // which begins at 130. Bevel2 is hidden, so the move counts as one over the bare bar.
    QCOMPARE(VisibleFrames(), QStringList());
    QCOMPARE(Status(), QString());
    // So are the edges of the bar and the space around the pictures.
    MoveOverBar(185, 25);
    // Below the frame, whose last row is 43, and still on the bar, whose last row is 48.
    MoveOverBar(185, 46);
    QCOMPARE(VisibleFrames(), QStringList());
    QCOMPARE(Status(), QString());
}

void TestForm1::crossingToANeighbourClearsOnTheWay() {
    // From the rice picture to the tea picture, one pixel at a time along the middle of the bar.
    QStringList texts;
    // The largest number of frames seen at any step; the texts alone would not reveal two frames
    // shown together for a pixel or two.
    int mostFramesAtOnce = 0;
    // The rice frame ends at x = 164. From 165 on the pointer is on the bar, also at 167 to 169,
    // where the tea's frame is still hidden, until the tea picture begins at 170. So the texts go
    // from rice to empty to tea.
    for (int x = 146; x <= 186; ++x) {
        MoveOverBar(x, 25);
        // Keeps a text only when it differs from the last one, which reduces the 41 positions to
        // the sequence of changes.
        if (texts.isEmpty() || texts.last() != Status()) {
            texts.append(Status());
        }
        // The type is spelled out because size() may return a wider integer than int, and std::max
        // needs both arguments of one type.
        mostFramesAtOnce = std::max<int>(mostFramesAtOnce, VisibleFrames().size());
    }
    QCOMPARE(texts, (QStringList{"Riz: 10 minutes", "", "Thé: 3 minutes"}));
    QCOMPARE(mostFramesAtOnce, 1);
    QCOMPARE(VisibleFrames(), QStringList{"Bevel3"});
}

// -------------------------------------------------------------------------------- a countdown

void TestForm1::clickStartsThePreset_data() {
    // The clock stands at 14:05:09, so the end is that time plus the minutes: 11 gives 14:16:09
    // and 40 gives 14:45:09. The eighth picture has no row, as it opens a dialog instead of
    // starting a countdown.
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("summary");
    QTest::newRow("Image1") << "Image1" << 11 << "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09";
    QTest::newRow("Image6") << "Image6" << 6 << "Oeuf Mollet: 6mn, Début: 14:05:09 - Fin: 14:11:09";
    QTest::newRow("Image5") << "Image5" << 3
                            << "Oeuf à la coque: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    QTest::newRow("Image2") << "Image2" << 10 << "Riz: 10mn, Début: 14:05:09 - Fin: 14:15:09";
    QTest::newRow("Image3") << "Image3" << 3 << "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    QTest::newRow("Image4") << "Image4" << 10 << "Spaghetti: 10mn, Début: 14:05:09 - Fin: 14:15:09";
    QTest::newRow("Image7") << "Image7" << 40
                            << "Galette des Rois: 40mn, Début: 14:05:09 - Fin: 14:45:09";
}

void TestForm1::clickStartsThePreset() {
    QFETCH(QString, picture);
    QFETCH(int, minutes);
    QFETCH(QString, summary);
    auto* image = Form1->findChild<TImage*>(picture);
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(16, 16));
    // Kept to show that the status line does not change between the click and the first tick. Its
    // content is left open, since a pointer over the picture may have put a hover text there.
    const QString statusAfterClick = Status();
    QCOMPARE(Countdown.TotalMinutes, minutes);
    QCOMPARE(QString::fromStdString(Countdown.SummaryText), summary);
    // Straight after a start the clock shows 00:00, not the full time. The remaining time appears
    // with the first tick.
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:00"));
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("-"));
    QCOMPARE(Form1->Label1->FontColor(), clBlack);
    QCOMPARE(Form1->Label2->FontColor(), clBlack);
    QCOMPARE(Form1->CGauge1->ForeColor(), clLime);
    QCOMPARE(Form1->CGauge1->Progress(), 0);
    QVERIFY(Form1->Timer1->Enabled());
    // The summary shows from the first tick on.
    QVERIFY(Status() == statusAfterClick && Status() != summary);
    // The first tick brings both the summary and the time: for 11 minutes the clock reads 10:59.
    Ticks(1);
    QCOMPARE(Status(), summary);
    // The minutes are padded with a zero to two digits, so 3 minutes give "02:59".
    QCOMPARE(Form1->Label2->Caption(),
             QStringLiteral("%1:59").arg(minutes - 1, 2, 10, QLatin1Char('0')));
    QVERIFY(program_->Recorder->Boxes.empty());
}

void TestForm1::ticksOfAThreeMinuteTea_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("1") << 1 << "02:59" << 0 << clLime;
    QTest::newRow("9") << 9 << "02:51" << 5 << clLime;
    QTest::newRow("10") << 10 << "02:50" << 5 << clLime;
    QTest::newRow("51") << 51 << "02:09" << 28 << clLime;
    QTest::newRow("60") << 60 << "02:00" << 33 << clLime;
    QTest::newRow("61") << 61 << "01:59" << 33 << clLime;
    QTest::newRow("161: 89 %") << 161 << "00:19" << 89 << clLime;
    QTest::newRow("162: 90 %, red") << 162 << "00:18" << 90 << clRed;
    QTest::newRow("163: still 90 %") << 163 << "00:17" << 90 << clRed;
    QTest::newRow("164: 91 %, stays red") << 164 << "00:16" << 91 << clRed;
    QTest::newRow("179") << 179 << "00:01" << 99 << clRed;
}

void TestForm1::ticksOfAThreeMinuteTea() {
    QFETCH(int, ticks);
    QFETCH(QString, clock);
    QFETCH(int, percent);
    QFETCH(QColor, fill);
    // The handler is called directly, since the mouse path is covered by clickStartsThePreset; no
    // pointer event then touches the status line.
    Form1->Image3Click(Form1->Image3);
    Ticks(ticks);
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("-"));
    QCOMPARE(Form1->Label2->Caption(), clock);
    QCOMPARE(Form1->CGauge1->Progress(), percent);
    QCOMPARE(Form1->CGauge1->ForeColor(), fill);
    QCOMPARE(Status(), QStringLiteral("Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09"));
    // Even at 179 ticks the countdown is still running, the clock's digits are black and the chime
    // is silent: red digits and sound belong to the finish, the red fill to the warning.
    QVERIFY(Form1->Timer1->Enabled());
    QCOMPARE(Form1->Label2->FontColor(), clBlack);
    QVERIFY(!Form1->MediaPlayer1->Playing());
}

// With 60 seconds a tick is worth 1.67 %, so values are skipped: 53 ticks show 88, 54 show 90 and
// 55 show 91. The value 89 does not occur, so nothing may depend on passing through it.
void TestForm1::oneMinuteTurnsRedOnTick54() {
    Presets.SetMinutes(TPresetKey::Tea, 1);
    Form1->Image3Click(Form1->Image3);
    Ticks(53);
    QCOMPARE(Form1->CGauge1->Progress(), 88);
    QCOMPARE(Form1->CGauge1->ForeColor(), clLime);
    Ticks(1);
    QCOMPARE(Form1->CGauge1->Progress(), 90);
    QCOMPARE(Form1->CGauge1->ForeColor(), clRed);
    Ticks(1);
    QCOMPARE(Form1->CGauge1->Progress(), 91);
    QCOMPARE(Form1->CGauge1->ForeColor(), clRed);
}

void TestForm1::finishStopsTurnsRedAndChimes() {
    Form1->Image3Click(Form1->Image3);
    // Exactly 3 x 60 ticks; the last one is the finish and has to stop the timer itself.
    Ticks(180);
    QVERIFY(!Form1->Timer1->Enabled());
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:00"));
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("-"));
    QCOMPARE(Form1->Label2->FontColor(), clRed);
    QCOMPARE(Form1->Label1->FontColor(), clRed);
    QCOMPARE(Form1->CGauge1->Progress(), 100);
    QCOMPARE(Form1->CGauge1->ForeColor(), clRed);
    QCOMPARE(Form1->CGauge1->PercentText(), QStringLiteral("100%"));
    QVERIFY(Form1->MediaPlayer1->Playing());
    QCOMPARE(Status(), QStringLiteral("Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09"));
    // The display stays until a hover replaces the status text.
    QTest::mouseMove(Form1->Image1, QPoint(16, 16));
    // The hover replaces the status text alone: the digits stay red until the next start.
    QCOMPARE(Status(), QStringLiteral("Oeuf dur: 11 minutes"));
    QCOMPARE(Form1->Label2->FontColor(), clRed);
    QVERIFY(program_->Recorder->Boxes.empty());
}

void TestForm1::aSleepShowsTheTrueTimeOrFinishesAtOnce_data() {
    // The sleep is added to the 10 seconds already counted. After 20 more, 30 of 180 are gone:
    // 02:30 and 16 %. After 152 it is 162, the first red second; 170 reaches the end exactly, and
    // an hour goes far beyond it and must be held there.
    QTest::addColumn<int>("sleepSeconds");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("finished");
    // A 3-minute tea, asleep from its 10th second on.
    QTest::newRow("20 s") << 20 << "02:30" << 16 << false;
    QTest::newRow("into the 90 % second") << 152 << "00:18" << 90 << false;
    QTest::newRow("to the end") << 170 << "00:00" << 100 << true;
    QTest::newRow("an hour") << 3600 << "00:00" << 100 << true;
}

void TestForm1::aSleepShowsTheTrueTimeOrFinishesAtOnce() {
    QFETCH(int, sleepSeconds);
    QFETCH(QString, clock);
    QFETCH(int, progress);
    QFETCH(bool, finished);
    // Stands in for the clock that goes on during sleep. It is installed before the start, so the
    // countdown's beginning and each catching up are measured on the same clock.
    TInstalledClock<TManualBootClock> boot;
    // Counts the requests for attention. There should be one for a finish, and the catching up
    // afterwards must not add a second.
    QSignalSpy attention(Form1, &TForm1::AttentionRequested);
    QWidget elsewhere; // the user is in another window when the machine wakes
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

    Form1->Image3Click(Form1->Image3);
    // Ten seconds awake as a starting point; CatchUp turns the time passed into ticks, here 10 at
    // once.
    boot.AdvanceMs(10000);
    Form1->Timer1->CatchUp();
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("02:50"));
    // The whole sleep passes in one step with no tick in between, so a single CatchUp has to
    // account for every missed second.
    boot.AdvanceMs(sleepSeconds * 1000.0);
    Form1->Timer1->CatchUp(); // the timer's next firing, or logind's word of the resume
    QCOMPARE(Form1->Label2->Caption(), clock);
    QCOMPARE(Form1->CGauge1->Progress(), progress);
    // The warning colour has to be right after a jump as well, although the 90 % tick did not come
    // singly.
    QCOMPARE(Form1->CGauge1->ForeColor(), progress >= 90 ? clRed : clLime);
    QCOMPARE(Form1->Timer1->Enabled(), !finished);
    QCOMPARE(Form1->Label2->FontColor(), finished ? clRed : clBlack);
    QCOMPARE(Form1->Label1->FontColor(), finished ? clRed : clBlack);
    QCOMPARE(Form1->MediaPlayer1->Playing(), finished);
    QCOMPARE(attention.count(), finished ? 1 : 0);
    QCOMPARE(Status(), QStringLiteral("Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09"));
    // Nothing more once finished; five seconds more otherwise.
    boot.AdvanceMs(5000);
    Form1->Timer1->CatchUp();
    // The two counters together as seconds: the 20 s row expects 10 + 20 + 5 = 35. A finished
    // countdown stays at 180, even after an hour, so neither the excess nor the last five seconds
    // may be added.
    QCOMPARE(Countdown.ElapsedMinutes * 60 + Countdown.ElapsedSeconds,
             finished ? 180 : 10 + sleepSeconds + 5);
    QCOMPARE(attention.count(), finished ? 1 : 0);
    QVERIFY(program_->Recorder->Boxes.empty());
}

// A start over a running countdown resets the time, the colours and the gauge, but keeps the
// display mode, the timer's rhythm and, until the next tick, the old status line.
void TestForm1::startDuringACountdown() {
    Form1->Image3Click(Form1->Image3);
    // 165 of 180 seconds are 91 %, so the fill is red when the new countdown starts and the check
    // for lime below has something to prove.
    Ticks(165);
    Form1->Label2Click(Form1->Label2); // elapsed mode
    QCOMPARE(Form1->Label1->Caption(), QString());
    const QString teaSummary = Status();
    // The time to the real timer's next firing. Restarting the timer at the click would set it
    // back to a full second, which the comparison below would show.
    const int remainingBefore = Form1->Timer1->RemainingTime();
    QTest::mouseClick(Form1->Image1, Qt::LeftButton, {}, QPoint(16, 16));
    QCOMPARE(Countdown.TotalMinutes, 11);
    QCOMPARE(Countdown.ElapsedSeconds, 0);
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:00"));
    QCOMPARE(Form1->Label1->Caption(), QString()); // the sign keeps its text
    QCOMPARE(Form1->Label1->FontColor(), clBlack);
    QCOMPARE(Form1->Label2->FontColor(), clBlack);
    QCOMPARE(Form1->CGauge1->ForeColor(), clLime);
    QCOMPARE(Form1->CGauge1->Progress(), 0);
    QVERIFY(Form1->Timer1->Enabled());
    // The beat goes on: the next tick is not pushed a whole second away.
    QVERIFY(Form1->Timer1->RemainingTime() <= remainingBefore);
    QCOMPARE(Status(), teaSummary); // until the first tick of the new countdown
    // The status line and the clock change together here: the new summary appears, and the clock
    // counts up from 00:01 because the mode was kept.
    Ticks(1);
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:01")); // still elapsed mode
    QCOMPARE(Status(), QStringLiteral("Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09"));
}

void TestForm1::startAfterAFinishMakesTheClockBlackAgain() {
    Presets.SetMinutes(TPresetKey::Tea, 1);
    Form1->Image3Click(Form1->Image3);
    Ticks(60);
    // Makes sure the digits really were red, or the checks for black after the new start would say
    // nothing.
    QCOMPARE(Form1->Label1->FontColor(), clRed);
    // Close to midnight, so that the end falls on the next day: 23:50:30 plus 20 minutes has to
    // read 00:10:30 and not 24:10:30.
    program_->Clock.Set(23, 50, 30);
    // Started the way a custom time is, with minutes and a label; the label goes unchanged to the
    // front of the summary.
    Form1->StartCountdown(20, "Divers: ");
    QCOMPARE(Form1->Label1->FontColor(), clBlack);
    QCOMPARE(Form1->Label2->FontColor(), clBlack);
    QCOMPARE(Form1->CGauge1->ForeColor(), clLime);
    QCOMPARE(Form1->CGauge1->Progress(), 0);
    QVERIFY(Form1->Timer1->Enabled());
    Ticks(1);
    QCOMPARE(Status(), QStringLiteral("Divers: 20mn, Début: 23:50:30 - Fin: 00:10:30"));
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("19:59"));
}

// Each state is seen three times: as it stands, after one click in elapsed mode, and after a
// second click back in remaining mode. The first and last may differ, hence two columns.
void TestForm1::toggleInEveryState_data() {
    QTest::addColumn<int>("minutes"); // 0: no countdown
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("elapsed");
    QTest::addColumn<QString>("back"); // remaining mode again, computed from the counters
    QTest::newRow("before any countdown") << 0 << 0 << "00:00"
                                          << "00:00"
                                          << "00:00";
    // The one row where they differ: a start puts 00:00 on the clock, while toggling works the
    // text out from the counters, which after 0 of 11 minutes gives 11:00.
    QTest::newRow("right after the start") << 11 << 0 << "00:00"
                                           << "00:00"
                                           << "11:00";
    QTest::newRow("running") << 3 << 1 << "02:59"
                             << "00:01"
                             << "02:59";
    // 660 ticks are the full 11 minutes, so nothing remains and the elapsed time is the whole
    // duration.
    QTest::newRow("finished") << 11 << 660 << "00:00"
                              << "11:00"
                              << "00:00";
    QTest::newRow("five minutes finished") << 5 << 300 << "00:00"
                                           << "05:00"
                                           << "00:00";
}

void TestForm1::toggleInEveryState() {
    QFETCH(int, minutes);
    QFETCH(int, ticks);
    QFETCH(QString, remaining);
    QFETCH(QString, elapsed);
    QFETCH(QString, back);
    // Zero minutes would be refused with a box, so the row for no countdown skips the start
    // altogether.
    if (minutes > 0) {
        Form1->StartCountdown(minutes, "Divers: ");
        Ticks(ticks);
    }
    // All that a toggle must leave alone is noted before the first click and compared after the
    // second; between the two, just the captions of the sign and the clock may change.
    const QColor clock = Form1->Label2->FontColor();
    const QColor sign = Form1->Label1->FontColor();
    const int percent = Form1->CGauge1->Progress();
    const QColor fill = Form1->CGauge1->ForeColor();
    const bool running = Form1->Timer1->Enabled();
    const QString status = Status();
    QCOMPARE(Form1->Label2->Caption(), remaining);

    QTest::mouseClick(Form1->Label2, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(Form1->Label1->Caption(), QString());
    QCOMPARE(Form1->Label2->Caption(), elapsed);
    QTest::mouseClick(Form1->Label2, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(Form1->Label1->Caption(), QStringLiteral("-"));
    QCOMPARE(Form1->Label2->Caption(), back);

    QCOMPARE(Form1->Label2->FontColor(), clock);
    QCOMPARE(Form1->Label1->FontColor(), sign);
    QCOMPARE(Form1->CGauge1->Progress(), percent);
    QCOMPARE(Form1->CGauge1->ForeColor(), fill);
    QCOMPARE(Form1->Timer1->Enabled(), running);
    QCOMPARE(Status(), status);
    QVERIFY(program_->Recorder->Boxes.empty());
}

void TestForm1::refusedStartLeavesEverythingAlone_data() {
    // The box repeats the refused number and the permitted range, 1 to 59. The value is checked at
    // the start and not when the preset is set, which is how the hover text can show 75.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("message");
    QTest::newRow("zero") << 0 << "Durée incorrecte : 0 minutes (de 1 à 59)";
    QTest::newRow("negative") << -5 << "Durée incorrecte : -5 minutes (de 1 à 59)";
    QTest::newRow("above 59, left by a load that stopped")
        << 75 << "Durée incorrecte : 75 minutes (de 1 à 59)";
}

void TestForm1::refusedStartLeavesEverythingAlone() {
    QFETCH(int, minutes);
    QFETCH(QString, message);
    Form1->Image3Click(Form1->Image3);
    // 163 seconds are 2 minutes 43, at 90 % and already red, with 17 seconds left. A start that
    // reset anything before checking its minutes would disturb at least one of these values.
    Ticks(163); // red
    Presets.SetMinutes(TPresetKey::Rice, minutes);
    QTest::mouseClick(Form1->Image2, Qt::LeftButton, {}, QPoint(16, 16));
    // Exactly one box with exactly this text, so a message shown twice would also fail.
    QCOMPARE(program_->Recorder->Texts(), QStringList{message});
    QCOMPARE(program_->Recorder->Boxes[0].Title, QStringLiteral("Zovudaz"));
    QCOMPARE(Countdown.TotalMinutes, 3);
    QCOMPARE(Countdown.ElapsedMinutes, 2);
    QCOMPARE(Countdown.ElapsedSeconds, 43);
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:17"));
    QCOMPARE(Form1->CGauge1->ForeColor(), clRed);
    QCOMPARE(Form1->CGauge1->Progress(), 90);
    QVERIFY(Form1->Timer1->Enabled());
    // The old countdown not only looks untouched but goes on from where it was, 00:17 to 00:16.
    Ticks(1);
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("00:16"));
}

// The status line has two writers, the pointer and the tick, and the later one wins: a hover lasts
// at most until the next tick, and the next move brings it back.
void TestForm1::hoverDuringACountdownLastsUntilTheNextTick() {
    Form1->Image3Click(Form1->Image3);
    Ticks(3);
    QTest::mouseMove(Form1->Image2, QPoint(16, 16));
    QCOMPARE(Status(), QStringLiteral("Riz: 10 minutes"));
    Ticks(1);
    QCOMPARE(Status(), QStringLiteral("Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09"));
    QTest::mouseMove(Form1->Image2, QPoint(17, 16));
    QCOMPARE(Status(), QStringLiteral("Riz: 10 minutes"));
    // A preset saved meanwhile leaves the running countdown alone.
    Presets.SetMinutes(TPresetKey::Tea, 9);
    Ticks(1);
    // The length was taken over at the start, so the new 9 minutes count from the next start on.
    // Five ticks of 3 minutes leave 02:55.
    QCOMPARE(Countdown.TotalMinutes, 3);
    QCOMPARE(Form1->Label2->Caption(), QStringLiteral("02:55"));
}

// ------------------------------------------------------------------- first show, names, boxes

void TestForm1::settingsAreReadAtFirstShow_data() {
    // The expected texts are those of the first and the fifth preset, one before and one after the
    // place where the third row's file stops being readable.
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("hardBoiled");
    QTest::addColumn<QString>("tea");
    QTest::newRow("no file") << QByteArray()
                             << QStringList{"Impossible d'ouvrir le fichier Zovudaz.ini."}
                             << "Oeuf dur: 11 minutes"
                             << "Thé: 3 minutes";
    QTest::newRow("tea at one minute") << SettingsFile({"11", "6", "3", "10", "1", "10", "40"}, "2")
                                       << QStringList() << "Oeuf dur: 11 minutes"
                                       << "Thé: 1 minutes";
    // The entries take effect one by one. The 75 is already taken over when "abc" ends the
    // reading, and the tea keeps its built-in 3 although the file has a 1 further down.
    QTest::newRow("stops at line 4")
        << SettingsFile({"75", "6", "abc", "10", "1", "10", "40"}, "2")
        << QStringList{"'abc' n'est pas une valeur entière correcte."} << "Oeuf dur: 75 minutes"
        << "Thé: 3 minutes";
}

void TestForm1::settingsAreReadAtFirstShow() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, messages);
    QFETCH(QString, hardBoiled);
    QFETCH(QString, tea);
    if (!file.isEmpty()) {
        QVERIFY(program_->Folder.Write("Zovudaz.ini", file));
    }
    // Begins as true so that a missing box is noticed as well: if the hook below never ran, the
    // check after Show would fail.
    bool onScreenDuringBox = true;
    program_->Recorder->OnShow = [&](const TFailureRecorder::TBox&) {
        // The native window may not exist yet when the box appears, so the handle is tested before
        // it is asked.
        onScreenDuringBox = Form1->windowHandle() != nullptr && Form1->windowHandle()->isVisible();
    };
    QVERIFY(program_->Show());
    QCOMPARE(program_->Recorder->Texts(), messages);
    if (!messages.isEmpty()) {
        QVERIFY2(!onScreenDuringBox, "the box comes before the window is on the screen");
    }
    QVERIFY(Form1->isVisible()); // and the window comes up all the same
    // The accessible names follow the file before any pointer move; the hover texts are checked
    // after them.
    QCOMPARE(Form1->Image1->accessibleName(), hardBoiled);
    QTest::mouseMove(Form1->Image1, QPoint(16, 16));
    QCOMPARE(Status(), hardBoiled);
    QTest::mouseMove(Form1->Image3, QPoint(16, 16));
    QCOMPARE(Status(), tea);
}

// The first show reads the file; minimising, restoring, hiding and showing again must not read it
// a second time.
void TestForm1::settingsAreReadOnlyOnce() {
    QVERIFY(program_->Folder.Write("Zovudaz.ini", SettingsFile(BuiltIn, "2")));
    QVERIFY(program_->Show());
    // A different file with 1 in each place: had any later show read it, the tea would be at 1
    // instead of 3.
    QVERIFY(program_->Folder.Write("Zovudaz.ini",
                                   SettingsFile({"1", "1", "1", "1", "1", "1", "1"}, "1")));
    Form1->showMinimized();
    Form1->showNormal();
    Form1->hide();
    QVERIFY(program_->Show());
    QCOMPARE(Presets[TPresetKey::Tea].Minutes, 3);
    QVERIFY(program_->Recorder->Boxes.empty());
}

void TestForm1::accessibleNames() {
    QCOMPARE(Form1->Image3->accessibleName(), QStringLiteral("Thé: 3 minutes"));
    QCOMPARE(Form1->Image8->accessibleName(), QStringLiteral("Divers..."));
    QCOMPARE(Form1->Label2->accessibleName(), QStringLiteral("Temps restant 00:00"));
    QCOMPARE(Form1->CGauge1->accessibleName(), QStringLiteral("Progression 0%"));

    // A change of the presets shows at the next pointer move anywhere over the bar.
    Presets.SetMinutes(TPresetKey::Tea, 4);
    // A corner of the bar, away from the pictures: the move refreshes all names, not just that of
    // a picture under the pointer.
    MoveOverBar(3, 3);
    QCOMPARE(Form1->Image3->accessibleName(), QStringLiteral("Thé: 4 minutes"));

    Form1->Image3Click(Form1->Image3);
    // 108 of the 240 seconds of a 4-minute tea: 132 are left, which is 02:12, and 45 % are done.
    // In elapsed mode the same moment reads 01:48.
    Ticks(108);
    QCOMPARE(Form1->Label2->accessibleName(), QStringLiteral("Temps restant 02:12"));
    QCOMPARE(Form1->CGauge1->accessibleName(), QStringLiteral("Progression 45%"));
    // The status bar's name is its text, so the summary reaches a screen reader too.
    QCOMPARE(Form1->StatusBar1->accessibleName(),
             QStringLiteral("Thé: 4mn, Début: 14:05:09 - Fin: 14:09:09"));
    Form1->Label2Click(Form1->Label2);
    QCOMPARE(Form1->Label2->accessibleName(), QStringLiteral("Temps écoulé 01:48"));
}

void TestForm1::picturesAreButtonsForAssistiveTechnologies() {
    // This and the following checks go through Qt's accessibility interfaces, as a screen reader
    // would, and not through the widget's own members.
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(Form1->Image3);
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->role(), QAccessible::Button);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Thé: 3 minutes"));
    QVERIFY(picture->state().focusable);
    // Its key: the tea is in the fifth place.
    QCOMPARE(picture->text(QAccessible::Description), QStringLiteral("Touche 5"));
    QAccessibleActionInterface* actions = picture->actionInterface();
    QVERIFY(actions != nullptr);
    // The press action has to do what a mouse click does, here start the tea.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(Countdown.TotalMinutes, 3);
    QVERIFY(Form1->Timer1->Enabled());

    // The name is the hover text as it stands, even before any pointer move.
    Presets.SetMinutes(TPresetKey::Tea, 7);
    // No pointer event came between the change and this query, so the name has to be worked out
    // when it is asked for.
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("Thé: 7 minutes"));

    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(Form1->CGauge1);
    QCOMPARE(gauge->role(), QAccessible::ProgressBar);
    QCOMPARE(gauge->text(QAccessible::Name), QStringLiteral("Progression 0%"));
    // Its value, 0 to 100, as the countdown goes: 3 minutes, 54 seconds in.
    QAccessibleValueInterface* value = gauge->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(value->currentValue().toInt(), 0);
    // The running countdown still has its 3 minutes, although the preset now says 7: 54 of 180
    // seconds are 30 %. With 420 seconds it would be 12.
    Ticks(54);
    QCOMPARE(value->currentValue().toInt(), 30);
    QCOMPARE(gauge->text(QAccessible::Name), QStringLiteral("Progression 30%"));
    // It shows the countdown and cannot be set.
    value->setCurrentValue(80);
    // The call is accepted without an effect: the gauge follows the countdown, and a tool that
    // writes to it must not falsify the display.
    QCOMPARE(Form1->CGauge1->Progress(), 30);
    QCOMPARE(QAccessible::queryAccessibleInterface(Form1->StatusBar1)->role(),
             QAccessible::StatusBar);
}

void TestForm1::attentionOnlyWhenNotActive() {
    // The spy lives through both finishes, so the count of 1 at the end belongs to the second one
    // alone.
    QSignalSpy attention(Form1, &TForm1::AttentionRequested);
    Presets.SetMinutes(TPresetKey::Tea, 1);

    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->Image3Click(Form1->Image3);
    Ticks(60);
    // The user is already looking at the window, so a finish there asks for no attention.
    QCOMPARE(attention.count(), 0);

    // A second window of the same program takes the activation away. Waiting for it matters,
    // because activation is granted by the window system and not at once.
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!Form1->isActiveWindow());
    Form1->Image3Click(Form1->Image3);
    Ticks(60);
    QCOMPARE(attention.count(), 1);
    QVERIFY(Form1->MediaPlayer1->Playing()); // the chime as well
}

// A failure box waits in an event loop of its own, and the countdown must go on meanwhile. The box
// is the real one, so something has to press OK or the test would not return.
void TestForm1::failureBoxLetsTheTimerTick() {
    // The real box, with a quick timer: ticks keep coming while it waits for OK.
    Application->SetPresenter({});
    // A tick every 5 milliseconds instead of every second lets several fall within the short life
    // of the box.
    Form1->Timer1->SetInterval(5);
    Form1->Image3Click(Form1->Image3);
    // Stays -1 if the poll never finds the box with enough ticks passed, which the check for at
    // least 3 then reports.
    int ticksDuringBox = -1;
    bool windowsBlocked = false;
    // Works from inside the box's event loop, because the test function itself is held up in
    // Guarded until the box closes.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box stays open until three ticks have been counted; answered at once, it would prove
        // nothing about the timer.
        if (box != nullptr && Countdown.ElapsedSeconds >= 3) {
            ticksDuringBox = Countdown.ElapsedSeconds;
            windowsBlocked = box->windowModality() == Qt::ApplicationModal;
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    // Guarded catches the exception and shows its message over Form1. It returns once the poll has
    // pressed OK.
    Guarded(Form1, [] { throw EOutOfResources(); });
    poll.stop();
    Form1->Timer1->SetEnabled(false);
    QVERIFY(ticksDuringBox >= 3);
    QVERIFY(windowsBlocked);
}

// ------------------------------------------------------------------------------- the keyboard

namespace {

// A key pressed and released in a window as the desktop hands it over: to an open menu, to the
// window's focus widget, or to the window itself when none has the focus. CODE is the key's
// place on the keyboard (its XKB key code, 0 where the platform gives none), KEY and TEXT what
// the layout types there.
void Press(QWidget* window, quint32 code, int key, const QString& text,
           Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, code, 0, 0, text, repeat);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, code, 0, 0, text, repeat);
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) {
        target = focus != nullptr && focus->window() == window ? focus : window;
    }
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// The same, where the key's place is not known and the key is an ASCII one.
void Type(QWidget* window, int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    const bool printable = key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde &&
                           !(modifiers & (Qt::ControlModifier | Qt::AltModifier));
    Press(window, 0, key, printable ? QString(QChar(key)) : QString(), modifiers, repeat);
}

} // namespace

void TestForm1::keysPressThePicturesAndTheClock_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The summary line of the countdown started, "dialog" for the custom-time dialog, "toggle"
    // for the clock's display mode, empty for nothing at all.
    QTest::addColumn<QString>("outcome");
    // Held as int because the columns are int: QtTest checks a value's type against its column, so
    // the keys and modifiers are cast too and turned back into flags in the test.
    const int none = Qt::NoModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("1") << int(Qt::Key_1) << none
                       << "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09";
    QTest::newRow("2") << int(Qt::Key_2) << none
                       << "Oeuf Mollet: 6mn, Début: 14:05:09 - Fin: 14:11:09";
    QTest::newRow("3") << int(Qt::Key_3) << none
                       << "Oeuf à la coque: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    QTest::newRow("4") << int(Qt::Key_4) << none << "Riz: 10mn, Début: 14:05:09 - Fin: 14:15:09";
    QTest::newRow("5") << int(Qt::Key_5) << none << "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    QTest::newRow("6") << int(Qt::Key_6) << none
                       << "Spaghetti: 10mn, Début: 14:05:09 - Fin: 14:15:09";
    QTest::newRow("7") << int(Qt::Key_7) << none
                       << "Galette des Rois: 40mn, Début: 14:05:09 - Fin: 14:45:09";
    QTest::newRow("8") << int(Qt::Key_8) << none << "dialog";
    QTest::newRow("keypad 1") << int(Qt::Key_1) << keypad
                              << "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09";
    QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad
                              << "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    QTest::newRow("keypad 8") << int(Qt::Key_8) << keypad << "dialog";
    QTest::newRow("shift 5 (French main row)")
        << int(Qt::Key_5) << int(Qt::ShiftModifier) << "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    // From here on, Ctrl, Alt or Meta takes the key away from the pictures, also together with the
    // keypad flag; Shift and the keypad alone do not, as the rows before show.
    QTest::newRow("ctrl 5") << int(Qt::Key_5) << int(Qt::ControlModifier) << "";
    QTest::newRow("alt 5") << int(Qt::Key_5) << int(Qt::AltModifier) << "";
    QTest::newRow("meta 5") << int(Qt::Key_5) << int(Qt::MetaModifier) << "";
    QTest::newRow("ctrl keypad 5")
        << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << "";
    QTest::newRow("alt 8") << int(Qt::Key_8) << int(Qt::AltModifier) << "";
    // The digits in use are 1 to 8, one per place on the bar; 0 and 9 must do nothing, and neither
    // must F without Alt, although it is a menu's mnemonic.
    QTest::newRow("0") << int(Qt::Key_0) << none << "";
    QTest::newRow("9") << int(Qt::Key_9) << none << "";
    QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << "";
    QTest::newRow("F") << int(Qt::Key_F) << none << "";
    QTest::newRow("space") << int(Qt::Key_Space) << none << "toggle";
    QTest::newRow("ctrl space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << "";
    QTest::newRow("alt space") << int(Qt::Key_Space) << int(Qt::AltModifier) << "";
}

void TestForm1::keysPressThePicturesAndTheClock() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Type(Form1, key, Qt::KeyboardModifiers(modifiers));
    // Any outcome that is neither empty nor one of the two special words is the summary of a
    // started countdown. The checks below then cover all four cases, each also making sure that
    // the other effects did not happen.
    const bool started = outcome != "dialog" && outcome != "toggle" && !outcome.isEmpty();
    QCOMPARE(QString::fromStdString(Countdown.SummaryText), started ? outcome : QString());
    QCOMPARE(Form1->Timer1->Enabled(), started);
    QCOMPARE(Form2->isVisible(), outcome == "dialog");
    QCOMPARE(Countdown.ShowElapsed, outcome == "toggle");
    QCOMPARE(Form1->Label1->Caption(), outcome == "toggle" ? QString() : QStringLiteral("-"));
    QVERIFY(program_->Recorder->Boxes.empty());
}

// The main row's keys count by their place, whatever the layout types on them; the keypad and
// keys without a place count by what they type.
void TestForm1::keysCountByTheirPlace_data() {
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    // As for keysPressThePicturesAndTheClock.
    QTest::addColumn<QString>("outcome");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int keypad = Qt::KeypadModifier;
    const QString hard = "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09";
    const QString medium = "Oeuf Mollet: 6mn, Début: 14:05:09 - Fin: 14:11:09";
    const QString soft = "Oeuf à la coque: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    const QString rice = "Riz: 10mn, Début: 14:05:09 - Fin: 14:15:09";
    const QString tea = "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    const QString spaghetti = "Spaghetti: 10mn, Début: 14:05:09 - Fin: 14:15:09";
    const QString galette = "Galette des Rois: 40mn, Début: 14:05:09 - Fin: 14:45:09";
    // French AZERTY, unshifted: the top row types symbols and letters.
    QTest::newRow("fr &") << 10u << int(Qt::Key_Ampersand) << "&" << none << hard;
    QTest::newRow("fr é") << 11u << int(Qt::Key_Eacute) << "é" << none << medium;
    QTest::newRow("fr \"") << 12u << int(Qt::Key_QuoteDbl) << "\"" << none << soft;
    QTest::newRow("fr '") << 13u << int(Qt::Key_Apostrophe) << "'" << none << rice;
    QTest::newRow("fr (") << 14u << int(Qt::Key_ParenLeft) << "(" << none << tea;
    QTest::newRow("fr -") << 15u << int(Qt::Key_Minus) << "-" << none << spaghetti;
    QTest::newRow("fr è") << 16u << int(Qt::Key_Egrave) << "è" << none << galette;
    QTest::newRow("fr _") << 17u << int(Qt::Key_Underscore) << "_" << none << "dialog";
    QTest::newRow("fr shift 5") << 14u << int(Qt::Key_5) << "5" << shift << tea;
    // Belgian AZERTY, Swiss French, German QWERTZ and US QWERTY, shifted.
    QTest::newRow("be §") << 15u << int(Qt::Key_section) << "§" << none << spaghetti;
    QTest::newRow("be !") << 17u << int(Qt::Key_Exclam) << "!" << none << "dialog";
    QTest::newRow("ch shift +") << 10u << int(Qt::Key_Plus) << "+" << shift << hard;
    QTest::newRow("ch shift ç") << 13u << int(Qt::Key_Ccedilla) << "ç" << shift << rice;
    QTest::newRow("de shift §") << 12u << int(Qt::Key_section) << "§" << shift << soft;
    QTest::newRow("de shift (") << 17u << int(Qt::Key_ParenLeft) << "(" << shift << "dialog";
    QTest::newRow("us 4") << 13u << int(Qt::Key_4) << "4" << none << rice;
    QTest::newRow("us shift %") << 14u << int(Qt::Key_Percent) << "%" << shift << tea;
    QTest::newRow("us shift *") << 17u << int(Qt::Key_Asterisk) << "*" << shift << "dialog";
    // Lithuanian types letters on both levels; the place wins over a digit typed elsewhere in
    // the row, as Programmer Dvorak's shifted row does ("7" on the second key).
    QTest::newRow("lt ą") << 10u << 0x104 << "ą" << none << hard;
    QTest::newRow("lt shift Ū") << 17u << 0x16a << "Ū" << shift << "dialog";
    QTest::newRow("dvp shift 7") << 11u << int(Qt::Key_7) << "7" << shift << medium;
    // AltGr picks another symbol of the same key, as Shift does (xcb reports it as the group
    // switch, Wayland as nothing).
    QTest::newRow("fr altgr [") << 14u << int(Qt::Key_BracketLeft) << "["
                                << int(Qt::GroupSwitchModifier) << tea;
    // With Ctrl, Alt or Meta, nothing.
    QTest::newRow("fr ctrl (") << 14u << int(Qt::Key_ParenLeft) << "" << int(Qt::ControlModifier)
                               << "";
    QTest::newRow("fr alt &") << 10u << int(Qt::Key_Ampersand) << "" << int(Qt::AltModifier) << "";
    QTest::newRow("fr meta _") << 17u << int(Qt::Key_Underscore) << "" << int(Qt::MetaModifier)
                               << "";
    QTest::newRow("us ctrl shift %")
        << 14u << int(Qt::Key_Percent) << "" << int(Qt::ControlModifier | Qt::ShiftModifier) << "";
    // The letters and the rest of the row do nothing, whatever their place on other layouts.
    QTest::newRow("fr a") << 24u << int(Qt::Key_A) << "a" << none << "";
    QTest::newRow("fr q") << 38u << int(Qt::Key_Q) << "q" << none << "";
    QTest::newRow("us 9") << 18u << int(Qt::Key_9) << "9" << none << "";
    QTest::newRow("fr à") << 19u << int(Qt::Key_Agrave) << "à" << none << "";
    QTest::newRow("us grave") << 49u << int(Qt::Key_QuoteLeft) << "`" << none << "";
    // The keypad by what it types; without NumLock it types End, Clear, Up...
    QTest::newRow("keypad 1") << 87u << int(Qt::Key_1) << "1" << keypad << hard;
    QTest::newRow("keypad 5") << 84u << int(Qt::Key_5) << "5" << keypad << tea;
    QTest::newRow("keypad 8") << 80u << int(Qt::Key_8) << "8" << keypad << "dialog";
    QTest::newRow("keypad shift 1") << 87u << int(Qt::Key_1) << "1" << (keypad | shift) << hard;
    QTest::newRow("keypad 9") << 81u << int(Qt::Key_9) << "9" << keypad << "";
    QTest::newRow("keypad End") << 87u << int(Qt::Key_End) << "" << keypad << "";
    QTest::newRow("keypad Clear") << 84u << int(Qt::Key_Clear) << "" << keypad << "";
    QTest::newRow("keypad ctrl 5")
        << 84u << int(Qt::Key_5) << "" << (keypad | int(Qt::ControlModifier)) << "";
    // A keyboard without places: by what it types. A virtual keyboard's own key code, as
    // wtype's first one, or none at all.
    QTest::newRow("virtual 5") << 9u << int(Qt::Key_5) << "5" << none << tea;
    QTest::newRow("virtual &") << 9u << int(Qt::Key_Ampersand) << "&" << none << "";
    QTest::newRow("no place 2") << 0u << int(Qt::Key_2) << "2" << none << medium;
    QTest::newRow("no place &") << 0u << int(Qt::Key_Ampersand) << "&" << none << "";
    QTest::newRow("space") << 65u << int(Qt::Key_Space) << " " << none << "toggle";
    QTest::newRow("shift space") << 65u << int(Qt::Key_Space) << " " << shift << "toggle";
}

void TestForm1::keysCountByTheirPlace() {
    QFETCH(uint, code);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Press(Form1, code, key, text, Qt::KeyboardModifiers(modifiers));
    const bool started = outcome != "dialog" && outcome != "toggle" && !outcome.isEmpty();
    QCOMPARE(QString::fromStdString(Countdown.SummaryText), started ? outcome : QString());
    QCOMPARE(Form1->Timer1->Enabled(), started);
    QCOMPARE(Form2->isVisible(), outcome == "dialog");
    QCOMPARE(Countdown.ShowElapsed, outcome == "toggle");
    QVERIFY(program_->Recorder->Boxes.empty());
}

void TestForm1::heldKeysRepeatNothing() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Type(Form1, Qt::Key_5);
    Ticks(3);
    // The repeats of a held key neither start again nor toggle.
    Type(Form1, Qt::Key_5, {}, true);
    Type(Form1, Qt::Key_5, Qt::KeypadModifier, true);
    Type(Form1, Qt::Key_1, {}, true);
    Type(Form1, Qt::Key_Space, {}, true);
    Press(Form1, 14, Qt::Key_ParenLeft, "(", {}, true);
    Press(Form1, 10, Qt::Key_Ampersand, "&", {}, true);
    QCOMPARE(Countdown.ElapsedSeconds, 3);
    QCOMPARE(Countdown.TotalMinutes, 3);
    QVERIFY(!Countdown.ShowElapsed);
    // A new press starts again, as a second click does.
    Type(Form1, Qt::Key_1);
    QCOMPARE(Countdown.ElapsedSeconds, 0);
    QCOMPARE(Countdown.TotalMinutes, 11);
    Type(Form1, Qt::Key_Space);
    QVERIFY(Countdown.ShowElapsed);
}

// The first column is a list of steps separated by spaces, carried out in order before the digit
// is typed. The second says whether the menu keeps the digit, so that no preset starts.
void TestForm1::digitsAndTheMenuBar_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("kept");
    // F10 opens "Fichier": the open menu has the keys.
    QTest::newRow("menu open") << QStringLiteral("F10") << true;
    // Escape closes it and the keys are the window's again, at once.
    QTest::newRow("menu closed with Escape") << QStringLiteral("F10 Escape") << false;
    // What a menu that had taken the keyboard from the window leaves once the window is active
    // again: the menu bar with the focus and nothing highlighted.
    QTest::newRow("focus left behind") << QStringLiteral("focus") << false;
}

// The digits belong to the menu bar only while the keyboard is really in it.
void TestForm1::digitsAndTheMenuBar() {
    QFETCH(QString, before);
    QFETCH(bool, kept);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    for (const QString& step : before.split(QLatin1Char(' '))) {
        if (step == QLatin1String("focus")) {
            Form1->MainMenu1->setFocus(Qt::ActiveWindowFocusReason);
        } else if (step == QLatin1String("F10")) {
            QTest::keyClick(Form1, Qt::Key_F10);
            QTRY_VERIFY(Form1->Fichier1->isVisible());
        } else {
            QTest::keyClick(Form1->Fichier1, Qt::Key_Escape);
            QTRY_VERIFY(!Form1->Fichier1->isVisible());
            QTRY_VERIFY(!Form1->MainMenu1->hasFocus());
            QCOMPARE(Form1->MainMenu1->activeAction(), nullptr);
        }
    }
    // Through the window, as the desktop hands it over: to an open menu, or to the focus widget.
    QTest::keyClick(Form1->windowHandle(), Qt::Key_5);
    // The fifth picture's preset started, or nothing.
    QCOMPARE(Countdown.TotalMinutes, kept ? 0 : 3);
    // The same for a key by its place: a French "&" on the first picture's key.
    Press(Form1, 10, Qt::Key_Ampersand, "&");
    QCOMPARE(Countdown.TotalMinutes, kept ? 0 : 11);
    Form1->Fichier1->hide();
    Form1->MainMenu1->clearFocus();
}

void TestForm1::keysBelongToTheDialogOrTheMenuBarThatHasThem() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // "8" opens the custom-time dialog; once it is the active window, what is typed is its own.
    Type(Form1, Qt::Key_8);
    QVERIFY(Form2->isVisible());
    Form2->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form2));
    Form2->Edit1->setFocus();
    Form2->Edit1->selectAll();
    Type(Form2, Qt::Key_5);
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("5"));
    // The main row's keys by their place too: a French "(" on the key of the tea.
    Press(Form2, 14, Qt::Key_ParenLeft, "(");
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("5("));
    QCOMPARE(Countdown.TotalMinutes, 0);
    QVERIFY(!Form1->Timer1->Enabled());
}

namespace {

// The controls the focus visits, by object name, pressing `key` `count` times from the clock.
QStringList FocusRound(int key, int count) {
    QStringList visited;
    for (int i = 0; i < count; ++i) {
        // Each press goes to the control the previous one reached, so the list follows the real
        // chain of focus. There has to be a focused control at the start.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        visited.append(QApplication::focusWidget() != nullptr
                           ? QApplication::focusWidget()->objectName()
                           : QStringLiteral("none"));
    }
    return visited;
}

} // namespace

void TestForm1::tabGoesRoundTheClockAndThePictures() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // The clock has the focus first, without showing it: the window looks as it always did.
    QCOMPARE(QApplication::focusWidget(), Form1->Label2);
    QVERIFY(!Form1->Label2->FocusShown());
    // The order on the screen, not that of the numbers, with the clock as the ninth stop, where
    // the round closes.
    const QStringList places{"Image1", "Image6", "Image5", "Image2", "Image3",
                             "Image4", "Image7", "Image8", "Label2"};
    QCOMPARE(FocusRound(Qt::Key_Tab, 9), places);
    // The way back from the clock visits the pictures from right to left. The reversed list would
    // begin with the clock itself, so it is skipped there and added at the end, as the ninth stop.
    QStringList back(places.rbegin() + 1, places.rend());
    back.append(QStringLiteral("Label2"));
    QCOMPARE(FocusRound(Qt::Key_Backtab, 9), back);
    // Brought by the keyboard, the focus shows.
    QTest::keyClick(Form1->Label2, Qt::Key_Tab);
    // The frame appears when the focus comes by Tab, in contrast to the clock's unseen focus at
    // the start, and on the one focused picture.
    QVERIFY(Form1->Image1->FocusShown());
    QVERIFY(!Form1->Image6->FocusShown());
    // A click elsewhere leaves it where it is; nothing was started by the visit.
    QCOMPARE(Countdown.TotalMinutes, 0);
}

// The focus frame is drawn 2 pixels around the picture, inside the ring of its highlight frame, in
// the bar's text colour; nothing changes place.
void TestForm1::focusFrameMovesNothing() {
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Every control's rectangle before the focus moves, to show afterwards that the frame takes no
    // room of its own.
    QMap<QString, QRect> before;
    for (QWidget* control : Form1->findChildren<QWidget*>()) {
        before.insert(control->objectName(), control->geometry());
    }
    const QImage plain = Form1->Panel1->grab().toImage();
    // Five presses from the clock pass pictures 1, 6, 5 and 2 and stop at 3, the tea.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), Form1->Image3);
    QVERIFY(Form1->Image3->FocusShown());
    const QImage focused = Form1->Panel1->grab().toImage();
    for (QWidget* control : Form1->findChildren<QWidget*>()) {
        QCOMPARE(control->geometry(), before.value(control->objectName()));
    }
    // The picture spans 170 to 201 and 9 to 40, so the ring runs from 168 to 203 and from 7 to 42.
    // That is 36 pixels a side, or 4 x 36 - 4 = 140 around.
    const QRect ring = Form1->Image3->geometry().adjusted(-2, -2, 2, 2);
    const QColor ink = Form1->Panel1->palette().color(QPalette::WindowText);
    int changed = 0;
    int inked = 0;
    // Pixels of the pictures are read as positions on the bar, which holds at a device pixel ratio
    // of 1. A changed pixel off the ring fails at once, with its place in the message.
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == focused.pixel(x, y)) {
                continue;
            }
            ++changed;
            // Being level with an edge is not enough, since that row or column runs on across the
            // whole bar; contains limits it to the ring itself.
            const bool onRing =
                (x == ring.left() || x == ring.right() || y == ring.top() || y == ring.bottom()) &&
                ring.contains(x, y);
            QVERIFY2(onRing, qPrintable(QStringLiteral("%1,%2 changed").arg(x).arg(y)));
            inked += QColor(focused.pixel(x, y)) == ink;
        }
    }
    // A dotted line: every other pixel of the ring's 140, or so.
    QVERIFY2(changed >= 60 && inked == changed, qPrintable(QString::number(changed)));
    // Gone again once the focus leaves.
    QTest::keyClick(Form1->Image3, Qt::Key_Tab);
    // Just the area of this ring is compared, because the next picture now has a focus frame of
    // its own.
    QCOMPARE(Form1->Panel1->grab().toImage().copy(ring), plain.copy(ring));
}

void TestForm1::pressKeysOnTheFocusedControl_data() {
    // The number of Tab presses equals the place on the bar: 1 is the hard-boiled egg, 5 the tea,
    // 7 the galette, 8 the dialog's picture, and 9 comes back round to the clock.
    QTest::addColumn<int>("tabs"); // from the clock
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // As keysPressThePicturesAndTheClock.
    QTest::addColumn<QString>("outcome");
    const int none = Qt::NoModifier;
    QTest::newRow("space on the tea")
        << 5 << int(Qt::Key_Space) << none << "Thé: 3mn, Début: 14:05:09 - Fin: 14:08:09";
    QTest::newRow("return on the hard-boiled egg")
        << 1 << int(Qt::Key_Return) << none << "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09";
    QTest::newRow("keypad enter on the galette")
        << 7 << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
        << "Galette des Rois: 40mn, Début: 14:05:09 - Fin: 14:45:09";
    QTest::newRow("space on Divers...") << 8 << int(Qt::Key_Space) << none << "dialog";
    QTest::newRow("return on Divers...") << 8 << int(Qt::Key_Return) << none << "dialog";
    QTest::newRow("space on the clock") << 9 << int(Qt::Key_Space) << none << "toggle";
    QTest::newRow("return on the clock") << 9 << int(Qt::Key_Return) << none << "toggle";
    // With Ctrl or Alt, Space and Return do nothing on a picture either, as with the digits.
    QTest::newRow("ctrl space on the tea")
        << 5 << int(Qt::Key_Space) << int(Qt::ControlModifier) << "";
    QTest::newRow("alt return on the tea")
        << 5 << int(Qt::Key_Return) << int(Qt::AltModifier) << "";
    // The digits keep their places whatever has the focus.
    QTest::newRow("1 on the tea") << 5 << int(Qt::Key_1) << none
                                  << "Oeuf Dur: 11mn, Début: 14:05:09 - Fin: 14:16:09";
}

void TestForm1::pressKeysOnTheFocusedControl() {
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, outcome);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    for (int i = 0; i < tabs; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Type sends the key to the control reached by the tabs, so this tests the control's own keys,
    // whereas keysPressThePicturesAndTheClock starts with the focus on the clock.
    Type(Form1, key, Qt::KeyboardModifiers(modifiers));
    const bool started = outcome != "dialog" && outcome != "toggle" && !outcome.isEmpty();
    QCOMPARE(QString::fromStdString(Countdown.SummaryText), started ? outcome : QString());
    QCOMPARE(Form1->Timer1->Enabled(), started);
    QCOMPARE(Form2->isVisible(), outcome == "dialog");
    QCOMPARE(Countdown.ShowElapsed, outcome == "toggle");
    QVERIFY(program_->Recorder->Boxes.empty());
    // A held key presses once.
    if (started) {
        // Two ticks first, so that a repeat wrongly taken as a press would show as 0 seconds.
        Ticks(2);
        Type(Form1, key, Qt::KeyboardModifiers(modifiers), true);
        QCOMPARE(Countdown.ElapsedSeconds, 2);
    }
}

void TestForm1::menuKeysOpenTheMenus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("item");      // the mnemonic then typed in the menu
    QTest::addColumn<QString>("shown"); // the dialog it shows
    QTest::newRow("F10, O") << int(Qt::Key_F10) << int(Qt::NoModifier) << "Fichier1"
                            << int(Qt::Key_O) << "Form3";
    QTest::newRow("Alt+F, O") << int(Qt::Key_F) << int(Qt::AltModifier) << "Fichier1"
                              << int(Qt::Key_O) << "Form3";
    QTest::newRow("Alt+A, A") << int(Qt::Key_A) << int(Qt::AltModifier) << "Aide1" << int(Qt::Key_A)
                              << "Form4";
}

void TestForm1::menuKeysOpenTheMenus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    QFETCH(int, item);
    QFETCH(QString, shown);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // F10 and Alt with a letter are sent to the window, not to the menu bar, as they have to work
    // wherever the focus is.
    QTest::keyClick(Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto* opened = Form1->findChild<QMenu*>(menu);
    QTRY_VERIFY(opened->isVisible());
    // The open menu is the active popup, which means that the next key, typed without Alt, reaches
    // its mnemonics.
    QCOMPARE(QApplication::activePopupWidget(), opened);
    QTest::keyClick(opened, Qt::Key(item));
    QTRY_VERIFY(!opened->isVisible());
    // Forms() lists the windows in the order they were created, so index 2 is Form3 and 3 is
    // Form4. A change in that order makes the name comparison below fail.
    auto* dialog = qobject_cast<QWidget*>(Application->Forms().at(shown == "Form3" ? 2 : 3));
    QCOMPARE(dialog->objectName(), shown);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Countdown.TotalMinutes, 0);
    // Opened again, Escape closes it and the window has the keys again.
    Form1->activateWindow();
    // The dialog just shown may have become the active window, so the main window has to be active
    // again before the keys are tried a second time.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(opened->isVisible());
    QTest::keyClick(opened, Qt::Key_Escape);
    QTRY_VERIFY(!opened->isVisible());
}

// ----------------------------------------------------------------------------- menu, quitting

void TestForm1::menuAndEighthPictureShowTheDialogs() {
    // The dialogs exist from the start and are merely hidden; picture and menu entries show them
    // rather than create them.
    QVERIFY(!Form2->isVisible() && !Form3->isVisible() && !Form4->isVisible());
    QTest::mouseClick(Form1->Image8, Qt::LeftButton, {}, QPoint(16, 16));
    QVERIFY(Form2->isVisible());
    QCOMPARE(Countdown.TotalMinutes, 0); // the eighth picture starts nothing itself
    Form1->Options1->trigger();
    QVERIFY(Form3->isVisible());
    Form1->APropos1->trigger();
    QVERIFY(Form4->isVisible());
    // Showing one dialog after another leaves the main window on the screen, and the three can be
    // opened without closing any first.
    QVERIFY(Form1->isVisible());
    QVERIFY(program_->Recorder->Boxes.empty());
}

void TestForm1::quitEndsTheLoop_data() {
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("Quitter") << false;
    QTest::newRow("close box") << true;
}

// Quits from the busiest state there is here: the chime has been started, a new countdown is
// running and a dialog is open. None of these may keep the event loop alive.
void TestForm1::quitEndsTheLoop() {
    QFETCH(bool, byCloseBox);
    Presets.SetMinutes(TPresetKey::Tea, 1);
    Form1->Image3Click(Form1->Image3);
    Ticks(60); // the chime plays
    Form1->StartCountdown(5, "Divers: ");
    Form1->APropos1->trigger(); // a dialog is open
    bool laterTick = false;
    // The event after the quit is never taken by this loop; the next one would take it, after
    // this function: it goes with `scope`.
    QObject scope;
    // The quit has to happen inside exec(), so it is posted and runs as the loop starts; quitting
    // before the loop runs would have no effect on it.
    QTimer::singleShot(0, &scope, [&] {
        if (byCloseBox) {
            Form1->close();
        } else {
            Form1->Quitter1->trigger();
        }
        // Posted after the quit was asked for: if the loop still took this event, it would have
        // gone on a round too long.
        QTimer::singleShot(0, &scope, [&] { laterTick = true; });
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!laterTick);
    QVERIFY(program_->Recorder->Boxes.empty());
    // The windows go, the last created first; the main window takes the chime with it.
    QPointer<TMediaPlayer> player = Form1->MediaPlayer1;
    // Destroys the windows explicitly, so that the cleared globals and the vanished player can be
    // checked while the program object still exists.
    Application->DestroyForms();
    QVERIFY(Form1 == nullptr && Form4 == nullptr);
    QVERIFY(player.isNull());
}

void TestForm1::destroyedWithTheFocusInside() {
    // A part of the window that has the focus gives it up while the window is being destroyed,
    // when the window's own members are gone already.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    Form1->MainMenu1->setFocus();
    // Confirms that the focus really is inside the window; without it the destruction below would
    // not go through the case this test is about.
    QCOMPARE(QApplication::focusWidget(), Form1->MainMenu1);
    // The test is passed by getting through this call: the loss of focus is reported while the
    // window is half destroyed, and handling it must not touch members that are gone.
    Application->DestroyForms();
    QVERIFY(Form1 == nullptr);
}

// ------------------------------------------------------------------------------ the chime

void TestForm1::chimeFailureEndsTheCreation_data() {
    // Both rows let the player fail to open, once for want of the file and once for want of an
    // output, and the message has to tell which.
    QTest::addColumn<bool>("withChime");
    QTest::addColumn<QByteArray>("driver"); // SDL's audio driver for this window
    QTest::addColumn<QString>("message");
    QTest::newRow("no chime") << false << QByteArray("dummy")
                              << "Le fichier son ./chimes.wav est introuvable";
    // The chime is there, but SDL knows no driver of this name, so the sound output cannot be
    // opened.
    QTest::newRow("no sound output")
        << true << QByteArray("no-such-sound-system") << "Aucune sortie son n'est disponible";
}

void TestForm1::chimeFailureEndsTheCreation() {
    // The chime is checked on a worker while the window is built: what the worker finds still
    // ends the window's creation, before any window is left behind.
    QFETCH(bool, withChime);
    QFETCH(QByteArray, driver);
    QFETCH(QString, message);
    // The program made by init goes first, as this test builds an application and a main window of
    // its own and counts the main windows left over.
    program_.reset();
    const QByteArray oldDriver = qgetenv("SDL_AUDIODRIVER");
    // Set before the window is created, because the player is opened during the creation and the
    // driver is chosen then.
    qputenv("SDL_AUDIODRIVER", driver);
    QString failure;
    // A value no count can give, so a block that ended early could not pass for one that found no
    // windows.
    int windowsLeft = -1;
    QList<QWidget*> forms;
    {
        TWorkFolder folder;
        if (withChime) {
            QVERIFY(WriteWav(folder.File(QStringLiteral("chimes.wav")), 4410));
        }
        TApplication application;
        // The exception is caught here and its text kept, so that the state left behind can be
        // examined afterwards.
        try {
            application.CreateForm(Form1);
        } catch (const EMCIDeviceError& raised) {
            failure = QString::fromStdString(raised.Message());
        }
        windowsLeft = 0;
        // Looks among all top-level widgets, not just the application's list: a half-made window
        // might be missing from that list and still exist.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TForm1*>(window) != nullptr) {
                ++windowsLeft;
            }
        }
        // Copied before DestroyForms empties the application, since the question is what the
        // failed creation left registered.
        forms = application.Forms();
        application.DestroyForms();
    }
    // Restored before the comparisons, because a failing one returns from the function at once and
    // the next tests would then run with the wrong driver.
    qputenv("SDL_AUDIODRIVER", oldDriver);
    QCOMPARE(failure, message);
    QVERIFY(Form1 == nullptr);
    QCOMPARE(windowsLeft, 0);
    QVERIFY(forms.isEmpty());
}

// Provides main with a QApplication and runs the class's slots. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
