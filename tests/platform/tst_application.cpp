// The platform layer: the failure box and its period rule, the guard around every handler, the
// application object's windows, the timer's beat on the boot clock (stalls, catching up, drift),
// the gauge, the labels and the pictures.

#include "ProgramFixture.h"
#include "engine/Clock.h"
#include "engine/Countdown.h"
#include "engine/Cp1252.h"
#include "engine/Exceptions.h"
#include "engine/Numbers.h"
#include "engine/Settings.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/PictureIcon.h"
#include "platform/Timer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zovudaz_test;

namespace {

// A window whose making can be told to fail, and which reports its destruction.
int nextFailure = 0;
// Names are added by ~TSampleForm as each window goes, so a test must name its windows before
// destroying them and clear the list before it starts.
QStringList destroyedWindows;

// The main window's paints so far, and how many there had been as each sample window was made.
int mainPaints = 0;
// One entry per sample window made to the end. A making that fails throws before the entry is
// added, so an empty list proves that no sample window was completed.
QList<int> paintsWhenMade;
// Runs once a sample window has been made.
std::function<void()> afterMaking;

// A window whose making can be told to fail (nextFailure = n: the n-th one made from now on),
// and which reports its making and its destruction.
class TSampleForm : public QWidget {
public:
    TSampleForm() {
        // Counts down only while positive. With 2, the first making brings it to 1 and succeeds,
        // and the second brings it to 0 and throws. At 0 the test stops at its left side, so later
        // makings succeed without anyone resetting the counter.
        if (nextFailure > 0 && --nextFailure == 0) {
            throw EMCIDeviceError("Le fichier son ./chimes.wav est introuvable");
        }
        // This runs inside the constructor, before CreateForm has the finished window in hand, so
        // afterMaking must not count on the window's reference being set yet.
        paintsWhenMade.append(mainPaints);
        if (afterMaking) {
            afterMaking();
        }
    }
    // The name is still readable here because the QObject part is destroyed after this body. A
    // window whose constructor threw never gets here, as C++ runs no destructor for an object that
    // was not completed.
    ~TSampleForm() override { destroyedWindows.append(objectName()); }
};

// A main window that counts its paints.
class TPaintedForm : public QWidget {
protected:
    // Draws nothing: the count alone tells whether the window had been painted before the
    // held-back ones were made.
    void paintEvent(QPaintEvent*) override { ++mainPaints; }
};

// CreateForm takes these by reference and DestroyForms sets them back to null. They are shared by
// the tests, and those on held-back windows expect to find them null, so each test that makes
// windows has to end with DestroyForms.
TSampleForm* SampleA = nullptr;
TSampleForm* SampleB = nullptr;
TSampleForm* SampleC = nullptr;
TPaintedForm* MainSample = nullptr;

} // namespace

// QtTest runs these slots in the order they are declared, between initTestCase and
// cleanupTestCase. Tests of windows make a local TApplication of their own, while those of boxes
// and handlers go through the shared Application.
class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void periodRule_data();
    void periodRule();
    void guardReportsAndSkipsTheRest_data();
    void guardReportsAndSkipsTheRest();
    void abortIsSilent();
    void failureBoxLooksAsItMust();
    void markupIsShownAsItIs_data();
    void markupIsShownAsItIs();
    void createFormClearsTheReferenceOnFailure();
    void windowsAreDestroyedLastCreatedFirst();
    void terminateEndsTheLoopAfterTheCurrentEvent();
    void heldBackWindowsAreMadeOnceTheMainWindowIsPainted();
    void failureMakingAHeldBackWindowPassesOutOfRun();
    void heldBackWindowsAreForgottenWithoutRun();

    void timerStartsDisabledAtOneSecond();
    void enablingARunningTimerKeepsItsRhythm();
    void timerCatchesUpAfterAStall_data();
    void timerCatchesUpAfterAStall();
    void timerKeepsItsBeatWithoutDrift();
    void timerCatchesUpOnItsOwnFiring();
    void timerBeatGoesOnUnderAFailureBox();
    void timerThatCannotStartFails();
    void timerHandlerFailureReachesTheBox();

    void gaugeHoldsItsValueInRange_data();
    void gaugeHoldsItsValueInRange();
    void gaugeDrawsFillFrameAndInvertedText_data();
    void gaugeDrawsFillFrameAndInvertedText();

    void clickTrackerCountsPressAndReleaseInside_data();
    void clickTrackerCountsPressAndReleaseInside();

    void labelTakesTheSizeOfItsText();
    void pictureRendersForThePixelRatio();
    void pictureIsAButtonOnlyWhenItCanBeClicked();
    void missingPictureLeavesTheControlEmpty();
    void pictureIconDrawsEachSizeFromThePicture_data();
    void pictureIconDrawsEachSizeFromThePicture();
    void programStyleDrawsOnlyTheOverflowButton();

private:
    // Lives from initTestCase to cleanupTestCase. The tests reach it through Application, so it
    // must exist before the first of them and outlast the last.
    std::unique_ptr<TApplication> application_;
};

void TestPlatform::initTestCase() {
    application_ = std::make_unique<TApplication>();
    // Called once here for all tests. programStyleDrawsOnlyTheOverflowButton calls it a second
    // time and compares the result with the style this first call left.
    Application->Initialize();
    // The title of every failure box comes from here, and the tests of the guard and of the real
    // box compare against it.
    Application->Title = QStringLiteral("Zovudaz");
}

void TestPlatform::cleanupTestCase() {
    application_.reset();
}

// The rows pin the rule down by the code of the last character: 47 and above gets a period, 46 and
// below does not. The slash (47) and the period (46) sit on either side of the limit, which is why
// a colon or a question mark gains a period and a comma does not.
void TestPlatform::periodRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Code d'erreur inconnu"
                            << "Code d'erreur inconnu.";
    QTest::newRow("digit") << "Durée 5"
                           << "Durée 5.";
    QTest::newRow("colon") << "Heure:"
                           << "Heure:.";
    QTest::newRow("question mark") << "Quoi?"
                                   << "Quoi?.";
    QTest::newRow("slash, code 47") << "a/"
                                    << "a/.";
    QTest::newRow("accented letter") << "Durée incorrecte: é"
                                     << "Durée incorrecte: é.";
    QTest::newRow("period") << "Fini."
                            << "Fini.";
    QTest::newRow("exclamation mark") << "Fini!"
                                      << "Fini!";
    QTest::newRow("comma") << "a,"
                           << "a,";
    // A message the program can really show: it ends in a parenthesis, code 41, so it stays
    // without a period although it reads as a sentence.
    QTest::newRow("closing parenthesis") << "Durée incorrecte : 0 minutes (de 1 à 59)"
                                         << "Durée incorrecte : 0 minutes (de 1 à 59)";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("apostrophe") << "'abc' n'est pas une valeur entière correcte"
                                << "'abc' n'est pas une valeur entière correcte.";
    // The apostrophe is code 39, below the limit. The row before has apostrophes too, but ends in
    // a letter, so only the last character counts.
    QTest::newRow("quote at the end") << "''"
                                      << "''";
    QTest::newRow("blank at the end") << "a "
                                      << "a ";
    QTest::newRow("empty") << ""
                           << "";
    // Made from a QChar because a NUL written in a plain literal would end the text when QString
    // converts it.
    const QString nul(QChar(0));
    QTest::newRow("a NUL inside") << "'1" + nul + "2' n'est pas une valeur entière correcte"
                                  << "'1\uFFFD2' n'est pas une valeur entière correcte.";
    // The NUL is shown as the replacement character, yet no period follows. The last character is
    // therefore judged as code 0, before the replacement, since U+FFFD itself would be above the
    // limit.
    QTest::newRow("a NUL at the end") << "a" + nul << "a\uFFFD";
}

void TestPlatform::periodRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The message goes in as UTF-8 in a std::string, which keeps its length, so a NUL inside does
    // not cut it short.
    QCOMPARE(FailureBoxText(message.toStdString()), shown);
}

void TestPlatform::guardReportsAndSkipsTheRest_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Exception") << 0 << "Impossible d'ouvrir le fichier Zovudaz.ini.";
    QTest::newRow("std::exception") << 1 << "panne du disque.";
    QTest::newRow("out of memory") << 2 << "Mémoire insuffisante.";
    QTest::newRow("anything else") << 3 << "Erreur inattendue.";
}

// Throws one kind of failure per row out of a guarded handler and checks the single box that
// results. The recorder receives the box in place of the screen, so nothing waits for a click.
void TestPlatform::guardReportsAndSkipsTheRest() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    TFailureRecorder recorder;
    int stepsDone = 0;
    Guarded(nullptr, [&] {
        // Counted ahead of the throw: a final value of 1 shows that the handler was entered once
        // and was not tried again after its failure.
        ++stepsDone;
        switch (kind) {
        case 0:
            throw EFOpenError::ForFile("Zovudaz.ini");
        case 1:
            throw std::runtime_error("panne du disque");
        case 2:
            // std::bad_alloc is itself a std::exception, so the guard has to tell it apart before
            // the general case. Otherwise the box would show the library's what() text in place of
            // the French one.
            throw std::bad_alloc();
        default:
            // An int carries no message and belongs to no exception class, so only a catch-all can
            // stop it, and the text has to be a fixed one.
            throw 42;
        }
        ++stepsDone;
    });
    QCOMPARE(stepsDone, 1);
    QCOMPARE(recorder.Boxes.size(), std::size_t{1});
    QCOMPARE(recorder.Boxes[0].Title, QStringLiteral("Zovudaz"));
    QCOMPARE(recorder.Boxes[0].Text, shown);

    // The program goes on: the next handler runs normally.
    bool ran = false;
    Guarded(nullptr, [&] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(recorder.Boxes.size(), std::size_t{1});
}

// EAbort ends the handler like the other failures, but leaves no box. The test also fails if the
// exception gets out of Guarded.
void TestPlatform::abortIsSilent() {
    TFailureRecorder recorder;
    Guarded(nullptr, [] { throw EAbort(); });
    QVERIFY(recorder.Boxes.empty());
}

void TestPlatform::failureBoxLooksAsItMust() {
    // The real box: looked at from inside its own loop, then confirmed.
    Application->SetPresenter({});
    // Filled in from inside the box's loop and compared once it has closed. The starting values
    // differ from the expected ones, so the test cannot pass if the probe never ran.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    int buttonCount = -1;
    QString buttonText;
    // Has to be queued before ShowException, which does not return until the box is closed. The
    // zero timer then fires in the box's own loop, when the box is the active modal window.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modality = box->windowModality();
        buttonCount = box->buttons().size();
        buttonText = box->buttons().value(0)->text();
        // Comes last because the click ends the box's loop: everything wanted from the box must
        // have been copied out by then.
        box->button(QMessageBox::Ok)->click();
    });
    Application->ShowException(EMCIDeviceError::UnknownCode());
    QCOMPARE(title, QStringLiteral("Zovudaz"));
    QCOMPARE(text, QStringLiteral("Code d'erreur inconnu."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(buttonCount, 1);
    // Only checked for being present, because the wording of a standard button depends on the
    // translation and the platform.
    QVERIFY(!buttonText.isEmpty());
}

void TestPlatform::markupIsShownAsItIs_data() {
    QTest::addColumn<QString>("source"); // "settings line" (line 2 of the file) or "typed"
    QTest::addColumn<QString>("text");
    // Qt's automatic text format would take each of these for rich text: a link, a picture 2000
    // pixels wide, a heading, and an entity that would be shown as a single character.
    const QStringList markup = {
        QStringLiteral("<a href=\"file:///etc/shadow\">Cliquez ici</a>"),
        QStringLiteral("<img src=\"/usr/share/pixmaps/debian-logo.png\" width=2000>"),
        QStringLiteral("<h1>5</h1>"),
        QStringLiteral("<b>gras</b> &amp; <i>penché</i>"),
    };
    // Each text goes in both ways, which makes 4 x 2 = 8 rows, named after the way and the text.
    for (const QString& text : markup) {
        QTest::newRow(qPrintable("settings line " + text)) << "settings line" << text;
        QTest::newRow(qPrintable("typed " + text)) << "typed" << text;
    }
}

void TestPlatform::markupIsShownAsItIs() {
    // The real box, and the controls that show outside texts: every one is plain text.
    QFETCH(QString, source);
    QFETCH(QString, text);
    Application->SetPresenter({});
    // Both start as AutoText, the value that must not come back, so a label that was not found
    // fails the test as well.
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString shown;
    QSize size;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        boxFormat = box->textFormat();
        // This is the object name QMessageBox gives the label that holds its text. Looking at the
        // label checks what is really drawn, beyond the setting of the box.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelFormat = label->textFormat();
            shown = label->text();
        }
        size = box->sizeHint();
        box->button(QMessageBox::Ok)->click();
    });
    Guarded(nullptr, [&] {
        // Either way the text is no whole number, so the parsing throws and the guard puts the
        // text, quoted, into the box.
        if (source == "typed") {
            ParseWholeNumber(text.toStdString());
        } else {
            TPresets presets;
            // The settings are bytes in Windows-1252, where the last letter of "penché" is the one
            // byte E9 and not the two bytes it takes in UTF-8. The expected message has the letter
            // intact, so the loader must convert it back.
            LoadSettingsFromBytes(presets, "Temps de Cuisson:\r\n" +
                                               Utf8ToCp1252(text.toStdString()) + "\r\n");
        }
    });
    const QString expected = "'" + text + "' n'est pas une valeur entière correcte.";
    QCOMPARE(boxFormat, Qt::PlainText);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(shown, expected);
    // A picture drawn from the markup would make the box about 2000 pixels wide. As plain text,
    // the longest case stays well within these limits.
    QVERIFY2(size.width() < 1000 && size.height() < 400,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    TLabel label(nullptr, QStringLiteral("Label1"));
    label.SetCaption(text);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.Caption(), text);
    TStatusBar status(nullptr, QStringLiteral("StatusBar1"));
    status.SetSimpleText(text);
    QCOMPARE(status.currentMessage(), text);
    // What a screen reader is given must be the same unaltered text as what is displayed.
    QCOMPARE(status.accessibleName(), text);
}

void TestPlatform::createFormClearsTheReferenceOnFailure() {
    TApplication application; // Application stays the test's own; this one is checked alone
    destroyedWindows.clear();
    // An address that is never followed. Being other than null, it shows that CreateForm itself
    // clears the reference when the making fails.
    SampleA = reinterpret_cast<TSampleForm*>(0x1); // left over from an earlier run
    // The first making fails and uses the counter up, so SampleB and SampleC below are made
    // normally.
    nextFailure = 1;
    bool passedOn = false;
    try {
        // CreateForm shows no box of its own: the failure reaches the caller with its type and
        // message.
        application.CreateForm(SampleA);
    } catch (const EMCIDeviceError& failure) {
        passedOn = failure.Message() == "Le fichier son ./chimes.wav est introuvable";
    }
    QVERIFY(passedOn);
    QVERIFY(SampleA == nullptr);
    // A window that failed must not count as the main one. That place stays free for SampleB, the
    // first to succeed, and SampleC does not take it over.
    QVERIFY(application.MainForm.isNull());

    application.CreateForm(SampleB);
    QVERIFY(SampleB != nullptr);
    QCOMPARE(application.MainForm.data(), static_cast<QWidget*>(SampleB));
    application.CreateForm(SampleC);
    QCOMPARE(application.MainForm.data(), static_cast<QWidget*>(SampleB));
    application.DestroyForms();
    QVERIFY(SampleB == nullptr && SampleC == nullptr);
}

void TestPlatform::windowsAreDestroyedLastCreatedFirst() {
    TApplication application;
    destroyedWindows.clear();
    application.CreateForm(SampleA);
    // Named only now, since the constructor gives no name, and the destructor records whatever
    // name the window has at the end.
    SampleA->setObjectName(QStringLiteral("A"));
    application.CreateForm(SampleB);
    SampleB->setObjectName(QStringLiteral("B"));
    application.CreateForm(SampleC);
    SampleC->setObjectName(QStringLiteral("C"));
    QCOMPARE(application.Forms().size(), 3);
    application.DestroyForms();
    // Made as A, B, C and destroyed as C, B, A, so a window can still use those made before it
    // while it is being destroyed.
    QCOMPARE(destroyedWindows, (QStringList{"C", "B", "A"}));
    QVERIFY(application.MainForm.isNull());
    QVERIFY(SampleA == nullptr);
}

void TestPlatform::terminateEndsTheLoopAfterTheCurrentEvent() {
    bool restOfHandlerRan = false;
    bool laterEventRan = false;
    // Terminate only asks the loop to end: the handler runs on to its last line. The second timer
    // is queued after the request, so it shows whether the loop takes another event.
    QTimer::singleShot(0, [&] {
        Application->Terminate();
        restOfHandlerRan = true;
        QTimer::singleShot(0, [&] { laterEventRan = true; });
    });
    // Returns only because of the Terminate above. The 0 is the exit code of an ordinary end.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(restOfHandlerRan);
    QVERIFY(!laterEventRan);
    // The second timer's lambda holds laterEventRan by reference, so it has to run before this
    // function returns and the variable is gone.
    QCoreApplication::processEvents(); // let the left-over event go
}

void TestPlatform::heldBackWindowsAreMadeOnceTheMainWindowIsPainted() {
    TApplication application;
    // Must be set before the CreateForm calls, which decide by it whether to make a window at once
    // or hold it back. The first window, the main one, is made at once either way.
    application.ShowMainFormFirst = true;
    mainPaints = 0;
    paintsWhenMade.clear();
    application.CreateForm(MainSample);
    MainSample->resize(120, 80);
    application.CreateForm(SampleA);
    application.CreateForm(SampleB);
    QVERIFY(SampleA == nullptr && SampleB == nullptr);
    QCOMPARE(application.Forms().size(), 1);
    QVERIFY(paintsWhenMade.isEmpty());

    QList<QWidget*> formsWhenLoopRan;
    // Called from the constructor of each sample window. At the second one it queues a timer that
    // can fire only when the loop takes events, so the list it copies is what the application held
    // at that moment. It then ends Run.
    afterMaking = [&] {
        if (paintsWhenMade.size() == 2) {
            QTimer::singleShot(0, [&] {
                formsWhenLoopRan = application.Forms();
                application.Terminate();
            });
        }
    };
    application.Run();
    // The function refers to local variables of this test, so it must be gone before a later test
    // makes a sample window.
    afterMaking = nullptr;

    // Both made, in the order asked, after the main window's first paint, hidden, and before the
    // loop took its first event.
    QVERIFY(SampleA != nullptr && SampleB != nullptr);
    QCOMPARE(paintsWhenMade.size(), 2);
    QVERIFY(paintsWhenMade.at(0) >= 1);
    QVERIFY(paintsWhenMade.at(1) >= 1);
    const QList<QWidget*> order{MainSample, SampleA, SampleB};
    QCOMPARE(application.Forms(), order);
    // All three windows are in the copy, so both held-back ones had been registered before the
    // first event was delivered.
    QCOMPARE(formsWhenLoopRan, order);
    QVERIFY(MainSample->isVisible());
    QVERIFY(!SampleA->isVisible() && !SampleB->isVisible());
    QVERIFY(!application.Running());
    application.DestroyForms();
    QVERIFY(MainSample == nullptr && SampleA == nullptr && SampleB == nullptr);
}

void TestPlatform::failureMakingAHeldBackWindowPassesOutOfRun() {
    TApplication application;
    application.ShowMainFormFirst = true;
    // The four references are kept until Run uses them, so they must name variables that still
    // exist then. Only MainSample is set at this point.
    application.CreateForm(MainSample);
    application.CreateForm(SampleA);
    application.CreateForm(SampleB);
    application.CreateForm(SampleC);
    // Set after the CreateForm calls without missing any, because the held-back constructors run
    // only inside Run: SampleA brings it to 1, SampleB to 0, where it throws.
    nextFailure = 2; // SampleB
    bool passedOn = false;
    try {
        application.Run();
    } catch (const EMCIDeviceError& failure) {
        passedOn = failure.Message() == "Le fichier son ./chimes.wav est introuvable";
    }
    QVERIFY(passedOn);
    // Leaving Run through an exception has to reset the running state just as an ordinary return
    // does.
    QVERIFY(!application.Running());
    QVERIFY(SampleA != nullptr);
    QVERIFY(SampleB == nullptr);
    QVERIFY(SampleC == nullptr); // not made after the failure
    // The main window and SampleA. What was made before the failure stays owned by the application
    // until DestroyForms.
    QCOMPARE(application.Forms().size(), 2);
    application.DestroyForms();
    QVERIFY(MainSample == nullptr && SampleA == nullptr);
}

void TestPlatform::heldBackWindowsAreForgottenWithoutRun() {
    TApplication application;
    application.ShowMainFormFirst = true;
    application.CreateForm(MainSample);
    application.CreateForm(SampleA);
    QVERIFY(SampleA == nullptr);
    paintsWhenMade.clear();
    // Drops the waiting request without making the window: the list of makings, cleared just
    // before, stays empty.
    application.DestroyForms();
    QVERIFY(MainSample == nullptr && SampleA == nullptr);
    QVERIFY(paintsWhenMade.isEmpty());

    // Without the setting, every window is made at once.
    TApplication plain;
    // ShowMainFormFirst is off by default. SampleA was null after the first half, so a value here
    // can only come from this call.
    plain.CreateForm(MainSample);
    plain.CreateForm(SampleA);
    QVERIFY(SampleA != nullptr);
    plain.DestroyForms();
}

void TestPlatform::timerStartsDisabledAtOneSecond() {
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    QCOMPARE(timer.objectName(), QStringLiteral("Timer1"));
    QVERIFY(!timer.Enabled());
    QCOMPARE(timer.Interval(), 1000);
    timer.SetEnabled(true);
    QVERIFY(timer.Enabled());
    timer.SetEnabled(false);
    QVERIFY(!timer.Enabled());
    // A stopped timer has no next beat, and -1 says so. While it runs, the value is the number of
    // milliseconds to the next beat.
    QCOMPARE(timer.RemainingTime(), -1);
}

void TestPlatform::enablingARunningTimerKeepsItsRhythm() {
    // The clock moves only when the test moves it, so the remaining times below can be compared
    // exactly.
    TInstalledClock<TManualBootClock> clock;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    QSignalSpy changes(&timer, &TTimer::EnabledChanged);
    int ticks = 0;
    timer.OnTimer = [&](QObject*) { ++ticks; };
    timer.SetEnabled(true);
    clock.AdvanceMs(150);
    timer.SetEnabled(true);
    // 150 ms of the first 1000 are gone, which leaves 850. Had the second SetEnabled(true) started
    // the beat afresh, it would be 1000, and a second change would have been signalled.
    QCOMPARE(timer.RemainingTime(), 850);
    QCOMPARE(changes.count(), 1);

    // Three beats later the phase is the same.
    clock.AdvanceMs(3000);
    // The clock is now 3150 ms after the start: the beats at 1000, 2000 and 3000 are delivered in
    // this one call, and the next, at 4000, is 850 ms away.
    timer.CatchUp();
    QCOMPARE(ticks, 3);
    QCOMPARE(timer.RemainingTime(), 850);

    // From the stopped state, the first tick is one whole interval away.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    QCOMPARE(timer.RemainingTime(), 1000);
    // On, off and on again make three changes. The repeated call near the top is not among them.
    QCOMPARE(changes.count(), 3);
    // A beat is not delivered early, not even by a tenth of a millisecond. The 0.1 ms added below
    // lands exactly on the beat, which is enough for it to count.
    clock.AdvanceMs(999.9);
    timer.CatchUp();
    QCOMPARE(ticks, 3);
    clock.AdvanceMs(0.1);
    timer.CatchUp();
    QCOMPARE(ticks, 4);
}

// A countdown driven by the timer as the main window drives it: one Tick per beat, the timer
// stopped on the finish.
struct TCountdownRun {
    TCountdown Countdown;
    int Ticks = 0;
    int Warnings = 0;
    int Finishes = 0;
    // Stays 0 only if stopping the timer from its own handler also cancels the beats that the same
    // CatchUp still had to deliver.
    int TicksAfterFinish = 0;

    // The handler keeps this object and the timer by reference, so the object must not be copied
    // or moved, and must exist as long as the timer can fire. The countdown starts before the
    // timer is enabled, so the first beat finds it running.
    explicit TCountdownRun(TTimer& timer, int minutes) {
        Countdown.Start(minutes, "Divers: ");
        timer.OnTimer = [this, &timer](QObject*) {
            if (Finishes > 0) {
                ++TicksAfterFinish;
            }
            const TTickResult tick = Countdown.Tick();
            ++Ticks;
            Warnings += tick.Warning ? 1 : 0;
            if (tick.Finished) {
                ++Finishes;
                // Called from inside CatchUp when several beats are overdue, which makes it the
                // only thing that keeps a long stall from ticking past the end.
                timer.SetEnabled(false);
            }
        };
        timer.SetEnabled(true);
    }
};

// Firings inside the stall are put off to its end. The warnings are the same with or without a
// stall: a one-minute countdown gives 1 and a three-minute one gives 2, however late their beats
// come.
void TestPlatform::timerCatchesUpAfterAStall_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("stallFrom"); // seconds after the start
    QTest::addColumn<double>("stallTo");
    QTest::addColumn<int>("warnings");
    QTest::newRow("none") << 1 << 0.0 << 0.0 << 1;
    QTest::newRow("0.4 s across a beat") << 1 << 9.8 << 10.2 << 1;
    QTest::newRow("1 s") << 1 << 9.5 << 10.5 << 1;
    // Starts just after the firing for beat 10, at 10.0003, and ends just after the one for beat
    // 18 would have come. Beats 11 to 18 are thus all delivered in one firing.
    QTest::newRow("8 s at the 10th second") << 1 << 10.0004 << 18.0004 << 1;
    // The firing at 600 s finds hundreds of beats overdue, but only those up to the 60th may be
    // delivered.
    QTest::newRow("past the end") << 1 << 30.0 << 600.0 << 1;
    QTest::newRow("ending on the last beat") << 1 << 30.0 << 60.0 << 1;
    // The 90 % second of 180 is 162. Its beat falls within the stall and is delivered at 175 s
    // along with its neighbours, and its warning must not be lost.
    QTest::newRow("3 min, across the 90 % second") << 3 << 161.5 << 175.0 << 2;
    // No beat falls between 162.2 and 162.9, so no firing is moved: a stall shorter than the gap
    // between beats changes nothing.
    QTest::newRow("3 min, within the 90 % second") << 3 << 162.2 << 162.9 << 2;
    QTest::newRow("3 min, past the end from the 90 % second") << 3 << 162.5 << 4000.0 << 2;
}

void TestPlatform::timerCatchesUpAfterAStall() {
    QFETCH(int, minutes);
    QFETCH(double, stallFrom);
    QFETCH(double, stallTo);
    QFETCH(int, warnings);
    TInstalledClock<TManualBootClock> clock;
    const std::int64_t start = clock.Ns;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    TCountdownRun run(timer, minutes);

    // The loop runs 0.3 ms after each beat, except during the stall: it runs again at its end.
    const int beats = minutes * 60;
    std::vector<double> firings;
    // Goes three beats past the end, to show that firings after the finish deliver nothing.
    for (int beat = 1; beat <= beats + 3; ++beat) {
        double at = beat + 0.0003;
        if (at > stallFrom && at < stallTo) {
            at = stallTo;
        }
        // Beats put off to the same stallTo become a single firing. With the stall from 9.8 to
        // 10.2, beat 10 fires once at 10.2, and beat 11 keeps its usual time of 11.0003.
        if (firings.empty() || at > firings.back()) {
            firings.push_back(at);
        }
    }
    for (const double at : firings) {
        // Set from the start each time rather than advanced step by step, so rounding errors do
        // not add up over the run.
        clock.Ns = start + static_cast<std::int64_t>(at * 1e9);
        timer.CatchUp();
        // The ticks are those of the time gone by, until the finish.
        const int due = std::min(static_cast<int>(at), beats);
        QCOMPARE(run.Ticks, due);
        QCOMPARE(timer.Enabled(), due < beats);
    }
    QCOMPARE(run.Warnings, warnings);
    QCOMPARE(run.Finishes, 1);
    QCOMPARE(run.TicksAfterFinish, 0);
    QCOMPARE(QString::fromStdString(run.Countdown.View().ClockText), QStringLiteral("00:00"));
}

void TestPlatform::timerKeepsItsBeatWithoutDrift() {
    // 59 minutes of beats, each firing 0.7 ms late, as the event loop would be armed by the
    // timer: a timer that counted its interval from each firing would end 2.5 s late.
    TInstalledClock<TManualBootClock> clock;
    const std::int64_t start = clock.Ns;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    TCountdownRun run(timer, 59);
    std::int64_t worstNs = 0;
    // Copies the handler that TCountdownRun installed, before the next statement replaces it. The
    // new one measures the delay and then calls this copy.
    const TNotifyEvent tick = timer.OnTimer;
    timer.OnTimer = [&](QObject* sender) {
        // Ticks goes up only in the call below, so the beat now being delivered is Ticks + 1. It
        // is placed from the start of the run, which makes any drift show up in full. The cast
        // comes before the multiplication because the nanoseconds soon exceed 32 bits.
        const std::int64_t beatAt = start + static_cast<std::int64_t>(run.Ticks + 1) * 1000000000;
        worstNs = std::max(worstNs, clock.Ns - beatAt);
        QVERIFY(clock.Ns >= beatAt);
        tick(sender);
    };
    while (timer.Enabled()) {
        // RemainingTime is a whole number of milliseconds, so its rounding can add less than 1 ms
        // to the 0.7. A beat is then less than 1.7 ms late, under the 2 ms allowed below, provided
        // that delays do not add up.
        clock.AdvanceMs(timer.RemainingTime() + 0.7);
        timer.CatchUp();
    }
    // 59 minutes of 60 beats.
    QCOMPARE(run.Ticks, 3540);
    QCOMPARE(run.Finishes, 1);
    QVERIFY2(worstNs < 2000000, qPrintable(QString::number(worstNs)));
}

void TestPlatform::timerCatchesUpOnItsOwnFiring() {
    // Without anyone calling CatchUp: the timer is armed for one interval at most, and its firing
    // delivers the beats that the boot clock says have passed.
    TInstalledClock<TManualBootClock> clock;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    timer.SetInterval(40);
    int ticks = 0;
    timer.OnTimer = [&](QObject*) { ++ticks; };
    timer.SetEnabled(true);
    // 325 ms on the boot clock hold eight beats of 40 ms, the last at 320. The next is due at 360,
    // 35 ms away.
    clock.AdvanceMs(8 * 40 + 5);
    // Runs the event loop in real time until the armed timer fires. The boot clock stands still
    // meanwhile, so the count stops at 8 and the remaining time stays exact.
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 8, 2000);
    QCOMPARE(timer.RemainingTime(), 35);
    timer.SetEnabled(false);
}

void TestPlatform::timerBeatGoesOnUnderAFailureBox() {
    // A failure box runs its own loop: the beats that come due meanwhile are delivered there, and
    // the catching up that was under way goes on after it without delivering any twice.
    TFailureRecorder recorder;
    TInstalledClock<TManualBootClock> clock;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    std::vector<int> beats;
    int beat = 0;
    timer.OnTimer = [&](QObject*) {
        beats.push_back(++beat);
        if (beat == 2) {
            throw EMCIDeviceError::NoDeviceOpen();
        }
    };
    // Takes the place of the box's loop. Beat 2 throws, and this inner CatchUp delivers 3, 4 and 5
    // while the outer one is still under way. Back in the outer call, nothing must be left to
    // deliver, so the timer has to record each beat as done before calling the handler.
    recorder.OnShow = [&](const TFailureRecorder::TBox&) {
        timer.CatchUp(); // what the box's loop does when the armed timer fires
    };
    timer.SetEnabled(true);
    clock.AdvanceMs(5000);
    timer.CatchUp();
    QCOMPARE(beats, (std::vector<int>{1, 2, 3, 4, 5}));
    QCOMPARE(recorder.Texts(), QStringList{"Aucun périphérique MCI ouvert."});
}

void TestPlatform::timerThatCannotStartFails() {
    // A thread without an event loop has no timers to give.
    bool failed = false;
    // Starts as true, so the false expected below has to come from the timer.
    bool enabledAfter = true;
    // A plain std::thread has no Qt event dispatcher, which QTimer needs to start. The failure
    // must be caught inside the thread, because an exception leaving it would end the program. The
    // two results are read only after join, so they need no lock.
    std::thread worker([&] {
        TTimer timer(nullptr, QStringLiteral("Timer1"));
        try {
            timer.SetEnabled(true);
        } catch (const EOutOfResources& failure) {
            failed = failure.Message() == "Pas assez de timers disponibles";
        }
        // A failed start must leave the timer disabled, not marked as running without ever
        // beating.
        enabledAfter = timer.Enabled();
    });
    worker.join();
    QVERIFY(failed);
    QVERIFY(!enabledAfter);
}

void TestPlatform::timerHandlerFailureReachesTheBox() {
    TFailureRecorder recorder;
    TTimer timer(nullptr, QStringLiteral("Timer1"));
    timer.SetInterval(1);
    int ticks = 0;
    // Here the timer fires by itself on the real clock, so the failure is raised from the event
    // loop. It must be stopped inside the timer, since Qt does not let exceptions pass through its
    // event handling.
    timer.OnTimer = [&](QObject* sender) {
        QCOMPARE(sender, &timer);
        ++ticks;
        if (ticks == 1) {
            throw EMCIDeviceError::NoDeviceOpen();
        }
    };
    timer.SetEnabled(true);
    QTRY_VERIFY(ticks >= 2); // the timer goes on after the failure
    // Stopped before the texts are compared. Only the first beat throws, so there is one box
    // however many beats came in the meantime.
    timer.SetEnabled(false);
    QCOMPARE(recorder.Texts(), QStringList{"Aucun périphérique MCI ouvert."});
}

void TestPlatform::clickTrackerCountsPressAndReleaseInside_data() {
    // Each step: "press" or "release", "left" or "right", "in" or "out" of the box.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left press, release inside")
        << QStringList{"press left in", "release left in"} << 1;
    QTest::newRow("released outside") << QStringList{"press left in", "release left out"} << 0;
    QTest::newRow("release without a press") << QStringList{"release left in"} << 0;
    QTest::newRow("right button") << QStringList{"press right in", "release right in"} << 0;
    // The other button's release neither completes nor cancels the press, so the left release that
    // follows still counts.
    QTest::newRow("a right release keeps the left press")
        << QStringList{"press left in", "release right in", "release left in"} << 1;
    QTest::newRow("one press, one click")
        << QStringList{"press left in", "release left in", "release left in"} << 1;
    // The first release uses up the press although it gives no click, so the second one finds
    // nothing to complete.
    QTest::newRow("a release outside ends the press")
        << QStringList{"press left in", "release left out", "release left in"} << 0;
    QTest::newRow("two clicks") << QStringList{"press left in", "release left in", "press left in",
                                               "release left in"}
                                << 2;
}

void TestPlatform::clickTrackerCountsPressAndReleaseInside() {
    QFETCH(QStringList, steps);
    QFETCH(int, clicks);

    const QRect box(0, 0, 20, 10);
    // One tracker for the whole row: what it remembers from one step to the next is what the rows
    // test.
    TClickTracker tracker;
    int counted = 0;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const Qt::MouseButton button =
            words[1] == QLatin1String("left") ? Qt::LeftButton : Qt::RightButton;
        // The box covers x from 0 to 19 and y from 0 to 9, so (19, 9) is its last pixel and (20,
        // 5) lies in the first column outside.
        const QPointF at = words[2] == QLatin1String("in") ? QPointF(19, 9) : QPointF(20, 5);
        if (words[0] == QLatin1String("press")) {
            const QMouseEvent press(QEvent::MouseButtonPress, at, at, button, button, {});
            tracker.Press(&press);
        } else {
            // Button names the one let go, while the set of buttons still held is empty, as after
            // a real release.
            const QMouseEvent release(QEvent::MouseButtonRelease, at, at, button, Qt::NoButton, {});
            counted += tracker.Release(&release, box) ? 1 : 0;
        }
    }
    QCOMPARE(counted, clicks);
}

void TestPlatform::gaugeHoldsItsValueInRange_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("held");
    QTest::addColumn<QString>("text");
    QTest::newRow("below") << -5 << 0 << "0%";
    QTest::newRow("zero") << 0 << 0 << "0%";
    QTest::newRow("inside") << 45 << 45 << "45%";
    QTest::newRow("full") << 100 << 100 << "100%";
    QTest::newRow("above") << 150 << 100 << "100%";
}

void TestPlatform::gaugeHoldsItsValueInRange() {
    QFETCH(int, value);
    QFETCH(int, held);
    QFETCH(QString, text);
    TCGauge gauge(nullptr, QStringLiteral("CGauge1"));
    // Moves the gauge off its starting value first, so a row that ends at 0 has to bring about a
    // change.
    gauge.SetProgress(50);
    gauge.SetProgress(value);
    QCOMPARE(gauge.Progress(), held);
    QCOMPARE(gauge.PercentText(), text);
    QCOMPARE(gauge.accessibleName(), QStringLiteral("Progression ") + text);
}

void TestPlatform::gaugeDrawsFillFrameAndInvertedText_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("96 dpi") << qreal(1);
    QTest::newRow("twice as dense") << qreal(2);
}

void TestPlatform::gaugeDrawsFillFrameAndInvertedText() {
    QFETCH(qreal, ratio);
    TCGauge gauge(nullptr, QStringLiteral("CGauge1"));
    gauge.setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    gauge.resize(153, 18);
    // Takes a point in logical pixels and reads the device pixel that shows it. At ratio 2, the
    // corner (152, 17) is read at (304, 34), within an image of 306 x 36.
    auto at = [&](const QImage& image, int x, int y) {
        return image.pixelColor(qRound(x * ratio), qRound(y * ratio)).rgb();
    };
    // Pixels near a colour: the text is antialiased, so its edges are blends.
    auto count = [](const QImage& image, QRgb colour, int slack = 0) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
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
    // The top and bottom edges alone are 2 x 153 pixels at ratio 1. Having more than that takes
    // the sides and the text as well.
    QVERIFY(count(empty, clBlack.rgb()) > 2 * 153 * ratio); // the frame and the black text

    // Half full: lime on the left, white on the right; the text straddles the edge and shows
    // magenta over the fill.
    gauge.SetProgress(50);
    QImage half = gauge.Rendered(ratio);
    QCOMPARE(at(half, 10, 9), clLime.rgb());
    QCOMPARE(at(half, 140, 9), clWhite.rgb());
    // Magenta is lime inverted: (0, 255, 0) becomes (255, 0, 255). The slack of 60 accepts the
    // blended edges of thin strokes.
    QVERIFY(count(half, qRgb(255, 0, 255), 60) > 0);

    gauge.SetProgress(100);
    gauge.SetForeColor(clRed);
    QImage red = gauge.Rendered(ratio);
    QCOMPARE(at(red, 140, 9), clRed.rgb());
    // Inverting follows the fill colour: red (255, 0, 0) gives cyan (0, 255, 255) for the text.
    QVERIFY(count(red, qRgb(0, 255, 255), 60) > 0);
    // At 100 % the fill reaches the frame everywhere, so no pixel of the white background may
    // remain.
    QCOMPARE(count(red, clWhite.rgb()), 0);
}

void TestPlatform::labelTakesTheSizeOfItsText() {
    TPanel panel(nullptr, QStringLiteral("Panel2"));
    panel.resize(332, 92);
    TLabel label(&panel, QStringLiteral("Label2"));
    label.move(88, 1);
    label.setFont(PixelFont(QStringLiteral("Verdana"), 48, true));
    label.SetCaption(QStringLiteral("00:00"));
    const QSize clock = label.size();
    // SetCaption resizes the label by itself: the width is the text's own advance and the height
    // is one line of the font, with no margin.
    QCOMPARE(clock.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("00:00")));
    QCOMPARE(clock.height(), label.fontMetrics().height());
    label.SetCaption(QStringLiteral("00:00:00"));
    QVERIFY(label.width() > clock.width());
    QCOMPARE(label.pos(), QPoint(88, 1)); // the left edge stays
    label.SetCaption(QString());
    // An empty caption is measured as one blank, so the label keeps a width and the height of its
    // line and does not collapse to nothing.
    QCOMPARE(label.width(), label.fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    QCOMPARE(label.height(), clock.height());
    label.SetFontColor(clRed);
    QCOMPARE(label.FontColor(), clRed);
}

void TestPlatform::pictureRendersForThePixelRatio() {
    TImage picture(nullptr, QStringLiteral("Image3"));
    picture.resize(32, 32);
    picture.SetPicture(QStringLiteral(":/pictures/tea.svg"));
    QVERIFY(picture.HasPicture());
    // Ratio 2 must give a real 64 x 64 drawing for the same 32 x 32 control.
    for (qreal ratio : {qreal(1), qreal(2)}) {
        const QImage image = picture.Rendered(ratio).toImage();
        QCOMPARE(image.size(), QSize(32, 32) * ratio);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Adds 1 for each fully opaque pixel. At ratio 1 the check below asks for more
                // than 102 of the 1024, enough to tell a drawing from an empty image.
                opaque += qAlpha(image.pixel(x, y)) == 255;
            }
        }
        // Drawn, with a transparent background around it.
        QVERIFY(opaque > image.width() * image.height() / 10);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestPlatform::pictureIsAButtonOnlyWhenItCanBeClicked() {
    TImage picture(nullptr, QStringLiteral("Image9"));
    // Fetched once and kept for the whole test, so the role, the actions and the name must be
    // worked out each time they are asked for, from what the control holds at that moment.
    QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(&picture);
    QVERIFY(seen != nullptr);
    QCOMPARE(seen->role(), QAccessible::Graphic);
    QVERIFY(seen->actionInterface()->actionNames().isEmpty());
    int clicks = 0;
    // Setting a handler is all it takes to turn the picture into a button. Without one it offers
    // no action that a screen reader could try.
    picture.OnClick = [&](QObject*) { ++clicks; };
    QCOMPARE(seen->role(), QAccessible::Button);
    // Pressing through the accessibility interface must reach the same OnClick as the mouse does.
    seen->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicks, 1);
    QString name = QStringLiteral("Thé: 3 minutes");
    // The control keeps the function and not its result: the name changed below is seen without
    // telling the picture anything.
    picture.AccessibleNameSource = [&] { return name; };
    QCOMPARE(seen->text(QAccessible::Name), name);
    name = QStringLiteral("Thé: 4 minutes");
    QCOMPARE(seen->text(QAccessible::Name), QStringLiteral("Thé: 4 minutes"));
}

void TestPlatform::missingPictureLeavesTheControlEmpty() {
    TImage picture(nullptr, QStringLiteral("Image9"));
    picture.resize(32, 32);
    picture.SetPicture(QStringLiteral(":/pictures/no-such-picture.svg"));
    QVERIFY(!picture.HasPicture());
    QVERIFY(picture.Rendered(1).isNull());
    picture.show();
    // A widget that is not on screen ignores repaint, so the paint code would not run without this
    // wait.
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    picture.repaint(); // paints nothing, and does not fail
}

void TestPlatform::pictureIconDrawsEachSizeFromThePicture_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("program icon") << QStringLiteral(":/pictures/zovudaz.svg") << true;
    QTest::newRow("tea") << QStringLiteral(":/pictures/tea.svg") << true;
    QTest::newRow("missing") << QStringLiteral(":/pictures/no-such-picture.svg") << false;
    QTest::newRow("not SVG") << QStringLiteral("not-svg.svg") << false;
}

void TestPlatform::pictureIconDrawsEachSizeFromThePicture() {
    QFETCH(QString, resource);
    QFETCH(bool, drawn);
    TWorkFolder folder;
    // Text that begins like SVG but cannot be parsed. It must end in a null icon, just as a file
    // that does not exist does.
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
    // Compared as lists, so the icon has to report its sizes in the order of PictureIconSizes as
    // well.
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize& size : sizes) {
        QCOMPARE(icon.pixmap(size).size(), size);
    }
    // The same drawing as the picture control's, pixel for pixel.
    TImage picture(nullptr, QStringLiteral("Image9"));
    // The same 32 x 32 at ratio 1 as the icon's pixmap, so the two images can be compared without
    // scaling.
    picture.resize(32, 32);
    picture.SetPicture(resource);
    QCOMPARE(icon.pixmap(QSize(32, 32)).toImage(), picture.Rendered(1).toImage());
    // A copy draws from the same picture.
    QIcon copy = icon;
    // QIcon copies share their engine until one of them detaches. Forcing it here makes the copy
    // draw with an engine of its own, which must still know the picture.
    copy.detach();
    QCOMPARE(copy.pixmap(QSize(48, 48)).toImage(), icon.pixmap(QSize(48, 48)).toImage());
}

void TestPlatform::programStyleDrawsOnlyTheOverflowButton() {
    // Initialize wrapped the style once, keeping its name and its palette.
    QStyle* style = QApplication::style();
    const QString name = style->name();
    const QPalette palette = QApplication::palette();
    // The second call must find the style already wrapped. Wrapping it again would install another
    // object, and the pointer comparison below would fail.
    Application->Initialize();
    QCOMPARE(QApplication::style(), style);
    QCOMPARE(style->name(), name);
    QCOMPARE(QApplication::palette(), palette);

    const QIcon overflow = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    // The set of sizes is the mark of the program's own picture, and the check on the critical
    // icon below relies on it to tell the two sources apart.
    QCOMPARE(overflow.availableSizes().size(), std::size(PictureIconSizes));
    const QImage drawn = overflow.pixmap(QSize(16, 16)).toImage();
    int opaque = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // At 16 x 16 many pixels are only partly covered, so those more than half opaque are
            // counted, and not just the solid ones.
            opaque += qAlpha(drawn.pixel(x, y)) > 128;
        }
    }
    QVERIFY(opaque > 10);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);

    // Every other picture is the style's own.
    const QIcon critical = style->standardIcon(QStyle::SP_MessageBoxCritical);
    QVERIFY(!critical.isNull());
    // Different sizes show that this icon did not come from the program's picture: the wrapper
    // passes the request on to the style beneath it.
    QVERIFY(critical.availableSizes() != overflow.availableSizes());
}

// Creates the QApplication before the test object, as the widgets, the styles and the modal boxes
// need one.
QTEST_MAIN(TestPlatform)
#include "tst_application.moc"
