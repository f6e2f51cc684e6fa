// The application object: the failure box and its period rule, the guard around every handler,
// the windows it makes, holds back and destroys, the end of its loop, and the program's style.

#include "ProgramFixture.h"
#include "engine/Cp1252.h"
#include "engine/Exceptions.h"
#include "engine/Numbers.h"
#include "engine/Settings.h"
#include "platform/controls/Controls.h"
#include "platform/look/PictureIcon.h"
#include "platform/shell/Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace zovudaz_test;

namespace {

// A window whose making can be told to fail, and which reports its destruction.
int nextFailure = 0;
// Holds object names in the order the windows were destroyed; a window that was never named adds
// an empty string. The list outlives a single test, so a test that compares it has to clear it
// first.
QStringList destroyedWindows;

// The main window's paints so far, and how many there had been as each sample window was made.
int mainPaints = 0;
// Gets one entry per sample window that passed its failure check, so its size also tells how many
// were made since the last clear().
QList<int> paintsWhenMade;
// Runs once a sample window has been made.
std::function<void()> afterMaking;

// A window whose making can be told to fail (nextFailure = n: the n-th one made from now on),
// and which reports its making and its destruction.
class TSampleForm : public QWidget {
public:
    // nextFailure is a countdown: with 2, the first window lowers it to 1 and is made, the second
    // lowers it to 0 and throws. At 0 the left-hand test stops the decrement, so later windows are
    // made normally. A constructor that throws gets no destructor call, so the failed window
    // leaves no name in destroyedWindows.
    TSampleForm() {
        if (nextFailure > 0 && --nextFailure == 0) {
            throw EMCIDeviceError("Le fichier son ./chimes.wav est introuvable");
        }
        // Recorded before the callback runs, so that afterMaking already counts this window in
        // paintsWhenMade.size().
        paintsWhenMade.append(mainPaints);
        if (afterMaking) {
            afterMaking();
        }
    }
    // The QObject part is still whole while this body runs, so the name can still be read.
    ~TSampleForm() override { destroyedWindows.append(objectName()); }
};

// A main window that counts its paints.
class TPaintedForm : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { ++mainPaints; }
};

// CreateForm takes these pointers by reference and DestroyForms sets them back to null, so they
// must outlive the application object that was given them.
TSampleForm* SampleA = nullptr;
TSampleForm* SampleB = nullptr;
TSampleForm* SampleC = nullptr;
TPaintedForm* MainSample = nullptr;

} // namespace

// Qt Test calls the slots in the order declared, between initTestCase and cleanupTestCase, and
// repeats a test for each row of its _data slot. The failure box tests use the shared Application;
// the window tests build a TApplication of their own, so their form lists stay apart. The sample
// pointers and counters above are still common to them, and a test must reset the ones it relies
// on.
class TestApplication : public QObject {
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
    void programStyleDrawsOnlyTheOverflowButton();

private:
    std::unique_ptr<TApplication> application_;
};

void TestApplication::initTestCase() {
    // The next lines already go through Application, so the object has to exist first. The title
    // given here is the one the failure box tests expect.
    application_ = std::make_unique<TApplication>();
    Application->Initialize();
    Application->Title = QStringLiteral("Zovudaz");
}

void TestApplication::cleanupTestCase() {
    application_.reset();
}

// The rows fit a limit on the code of the last character: slash (47), digits, colon (58), question
// mark (63) and letters get a period, while period (46), hyphen (45), comma (44), parenthesis
// (41), quote (39), exclamation mark (33) and blank (32) do not. An empty message stays empty.
void TestApplication::periodRule_data() {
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
    QTest::newRow("closing parenthesis") << "Durée incorrecte : 0 minutes (de 1 à 59)"
                                         << "Durée incorrecte : 0 minutes (de 1 à 59)";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("apostrophe") << "'abc' n'est pas une valeur entière correcte"
                                << "'abc' n'est pas une valeur entière correcte.";
    QTest::newRow("quote at the end") << "''"
                                      << "''";
    QTest::newRow("blank at the end") << "a "
                                      << "a ";
    QTest::newRow("empty") << ""
                           << "";
    // Built from a QChar because a NUL written inside a plain string literal would end its
    // conversion to QString.
    const QString nul(QChar(0));
    QTest::newRow("a NUL inside") << "'1" + nul + "2' n'est pas une valeur entière correcte"
                                  << "'1\uFFFD2' n'est pas une valeur entière correcte.";
    // The NUL is shown as U+FFFD, yet no period follows: the last character counts with its own
    // code, 0, and not with that of its replacement.
    QTest::newRow("a NUL at the end") << "a" + nul << "a\uFFFD";
}

void TestApplication::periodRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The message goes in as UTF-8, where an accented letter takes two bytes, and comes back as a
    // QString.
    QCOMPARE(FailureBoxText(message.toStdString()), shown);
}

void TestApplication::guardReportsAndSkipsTheRest_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Exception") << 0 << "Impossible d'ouvrir le fichier Zovudaz.ini.";
    QTest::newRow("std::exception") << 1 << "panne du disque.";
    QTest::newRow("out of memory") << 2 << "Mémoire insuffisante.";
    QTest::newRow("anything else") << 3 << "Erreur inattendue.";
}

// The kind numbers of the data rows select the case below. The expected texts already carry the
// period that the box adds.
void TestApplication::guardReportsAndSkipsTheRest() {
    QFETCH(int, kind);
    QFETCH(QString, shown);
    TFailureRecorder recorder;
    int stepsDone = 0;
    Guarded(nullptr, [&] {
        ++stepsDone;
        switch (kind) {
        case 0:
            throw EFOpenError::ForFile("Zovudaz.ini");
        case 1:
            throw std::runtime_error("panne du disque");
        case 2:
            // bad_alloc is itself a std::exception, but its row expects a text of its own, so the
            // guard must tell it apart before it falls back on what().
            throw std::bad_alloc();
        default:
            // An int has no common base with the exception classes and carries no message, so only
            // a catch-all handler can take it.
            throw 42;
        }
        ++stepsDone;
    });
    // One step means that the body was entered once and left at the throw, without a second try.
    QCOMPARE(stepsDone, 1);
    QCOMPARE(recorder.Boxes.size(), std::size_t{1});
    QCOMPARE(recorder.Boxes[0].Title, QStringLiteral("Zovudaz"));
    QCOMPARE(recorder.Boxes[0].Text, shown);

    // The program goes on: the next handler runs normally.
    bool ran = false;
    Guarded(nullptr, [&] { ran = true; });
    QVERIFY(ran);
    // Still the one box from before: a handler that succeeds adds none.
    QCOMPARE(recorder.Boxes.size(), std::size_t{1});
}

void TestApplication::abortIsSilent() {
    TFailureRecorder recorder;
    Guarded(nullptr, [] { throw EAbort(); });
    QVERIFY(recorder.Boxes.empty());
}

void TestApplication::failureBoxLooksAsItMust() {
    // The real box: looked at from inside its own loop, then confirmed.
    Application->SetPresenter({});
    QString title, text;
    // The starting values differ from the expected ones, so the checks cannot pass if the timer's
    // lambda never read a box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    int buttonCount = -1;
    QString buttonText;
    // Queued before ShowException, which blocks until the box is closed; the box's own event loop
    // is what fires this timer.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modality = box->windowModality();
        buttonCount = box->buttons().size();
        buttonText = box->buttons().value(0)->text();
        // Must come last: the click ends the box's loop and lets ShowException return.
        box->button(QMessageBox::Ok)->click();
    });
    Application->ShowException(EMCIDeviceError::UnknownCode());
    QCOMPARE(title, QStringLiteral("Zovudaz"));
    QCOMPARE(text, QStringLiteral("Code d'erreur inconnu."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(modality, Qt::ApplicationModal);
    QCOMPARE(buttonCount, 1);
    // Only a non-empty text is asked for, since the button's wording can depend on the language in
    // use.
    QVERIFY(!buttonText.isEmpty());
}

void TestApplication::markupIsShownAsItIs_data() {
    QTest::addColumn<QString>("source"); // "settings line" (line 2 of the file) or "typed"
    QTest::addColumn<QString>("text");
    const QStringList markup = {
        QStringLiteral("<a href=\"file:///etc/shadow\">Cliquez ici</a>"),
        QStringLiteral("<img src=\"/usr/share/pixmaps/debian-logo.png\" width=2000>"),
        QStringLiteral("<h1>5</h1>"),
        QStringLiteral("<b>gras</b> &amp; <i>penché</i>"),
    };
    // Two rows per sample, one for each way an outside text can reach the box.
    for (const QString& text : markup) {
        QTest::newRow(qPrintable("settings line " + text)) << "settings line" << text;
        QTest::newRow(qPrintable("typed " + text)) << "typed" << text;
    }
}

void TestApplication::markupIsShownAsItIs() {
    // The real box, and the controls that show outside texts: every one is plain text.
    QFETCH(QString, source);
    QFETCH(QString, text);
    Application->SetPresenter({});
    // Both start as AutoText, so PlainText can only have been read from the real box and its
    // label.
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString shown;
    QSize size;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        boxFormat = box->textFormat();
        // This is the object name Qt gives the text label inside a QMessageBox. If it were not
        // found, labelFormat would stay AutoText and the check below would fail.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelFormat = label->textFormat();
            shown = label->text();
        }
        size = box->sizeHint();
        box->button(QMessageBox::Ok)->click();
    });
    Guarded(nullptr, [&] {
        if (source == "typed") {
            ParseWholeNumber(text.toStdString());
        } else {
            TPresets presets;
            LoadSettingsFromBytes(presets, "Temps de Cuisson:\r\n" +
                                               Utf8ToCp1252(text.toStdString()) + "\r\n");
        }
    });
    // Both sources must give the same message, with the tags and entities unchanged; it ends in a
    // letter, so the period is added.
    const QString expected = "'" + text + "' n'est pas une valeur entière correcte.";
    QCOMPARE(boxFormat, Qt::PlainText);
    QCOMPARE(labelFormat, Qt::PlainText);
    QCOMPARE(shown, expected);
    // A box that laid out the markup could grow with it: the image sample asks for a width of
    // 2000, twice the limit here.
    QVERIFY2(size.width() < 1000 && size.height() < 400,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    TLabel label(nullptr, QStringLiteral("Label1"));
    label.SetCaption(text);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.Caption(), text);
    TStatusBar status(nullptr, QStringLiteral("StatusBar1"));
    status.SetSimpleText(text);
    QCOMPARE(status.currentMessage(), text);
    QCOMPARE(status.accessibleName(), text);
}

void TestApplication::createFormClearsTheReferenceOnFailure() {
    TApplication application; // Application stays the test's own; this one is checked alone
    destroyedWindows.clear();
    // A non-null value that is never dereferenced: finding null afterwards proves that CreateForm
    // cleared the reference itself.
    SampleA = reinterpret_cast<TSampleForm*>(0x1); // left over from an earlier run
    nextFailure = 1;
    bool passedOn = false;
    try {
        application.CreateForm(SampleA);
    } catch (const EMCIDeviceError& failure) {
        passedOn = failure.Message() == "Le fichier son ./chimes.wav est introuvable";
    }
    QVERIFY(passedOn);
    QVERIFY(SampleA == nullptr);
    // A window whose making failed must not be taken as the main one; that place goes to the next
    // window made, SampleB, and SampleC does not take it over.
    QVERIFY(application.MainForm.isNull());

    application.CreateForm(SampleB);
    QVERIFY(SampleB != nullptr);
    QCOMPARE(application.MainForm.data(), static_cast<QWidget*>(SampleB));
    application.CreateForm(SampleC);
    QCOMPARE(application.MainForm.data(), static_cast<QWidget*>(SampleB));
    application.DestroyForms();
    QVERIFY(SampleB == nullptr && SampleC == nullptr);
}

void TestApplication::windowsAreDestroyedLastCreatedFirst() {
    TApplication application;
    destroyedWindows.clear();
    application.CreateForm(SampleA);
    // The destructor reports only the object name, so the names must be set before DestroyForms
    // for the order to be readable.
    SampleA->setObjectName(QStringLiteral("A"));
    application.CreateForm(SampleB);
    SampleB->setObjectName(QStringLiteral("B"));
    application.CreateForm(SampleC);
    SampleC->setObjectName(QStringLiteral("C"));
    QCOMPARE(application.Forms().size(), 3);
    application.DestroyForms();
    QCOMPARE(destroyedWindows, (QStringList{"C", "B", "A"}));
    QVERIFY(application.MainForm.isNull());
    QVERIFY(SampleA == nullptr);
}

void TestApplication::terminateEndsTheLoopAfterTheCurrentEvent() {
    bool restOfHandlerRan = false;
    bool laterEventRan = false;
    // Queued before exec(), so it is handled inside the loop. Terminate must let this handler
    // finish but leave the loop before the timer queued after it fires.
    QTimer::singleShot(0, [&] {
        Application->Terminate();
        restOfHandlerRan = true;
        QTimer::singleShot(0, [&] { laterEventRan = true; });
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(restOfHandlerRan);
    QVERIFY(!laterEventRan);
    // The queued lambda refers to a local of this function, so it has to run before the function
    // returns, and after the check above, because it sets laterEventRan.
    QCoreApplication::processEvents(); // let the left-over event go
}

void TestApplication::heldBackWindowsAreMadeOnceTheMainWindowIsPainted() {
    TApplication application;
    // Set before the first CreateForm: the main window is still made at once, but the later ones
    // are only noted until Run.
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
    afterMaking = [&] {
        if (paintsWhenMade.size() == 2) {
            // At this point SampleB's constructor is still running and its window is not yet in
            // the list. The timer puts the reading off to the loop, where both windows must
            // already be listed.
            QTimer::singleShot(0, [&] {
                formsWhenLoopRan = application.Forms();
                application.Terminate();
            });
        }
    };
    application.Run();
    // The function holds references to this test's locals; left in place, it would be called by
    // windows made in later tests.
    afterMaking = nullptr;

    // Both made, in the order asked, after the main window's first paint, hidden, and before the
    // loop took its first event.
    QVERIFY(SampleA != nullptr && SampleB != nullptr);
    QCOMPARE(paintsWhenMade.size(), 2);
    // At least one paint, not exactly one, since the window system may ask for more.
    QVERIFY(paintsWhenMade.at(0) >= 1);
    QVERIFY(paintsWhenMade.at(1) >= 1);
    const QList<QWidget*> order{MainSample, SampleA, SampleB};
    QCOMPARE(application.Forms(), order);
    QCOMPARE(formsWhenLoopRan, order);
    QVERIFY(MainSample->isVisible());
    QVERIFY(!SampleA->isVisible() && !SampleB->isVisible());
    QVERIFY(!application.Running());
    application.DestroyForms();
    QVERIFY(MainSample == nullptr && SampleA == nullptr && SampleB == nullptr);
}

void TestApplication::failureMakingAHeldBackWindowPassesOutOfRun() {
    TApplication application;
    application.ShowMainFormFirst = true;
    application.CreateForm(MainSample);
    application.CreateForm(SampleA);
    application.CreateForm(SampleB);
    application.CreateForm(SampleC);
    // Making the main window does not touch the counter, and the held back ones count only when
    // Run makes them: SampleA takes it from 2 to 1, SampleB from 1 to 0 and throws.
    nextFailure = 2; // SampleB
    bool passedOn = false;
    try {
        application.Run();
    } catch (const EMCIDeviceError& failure) {
        passedOn = failure.Message() == "Le fichier son ./chimes.wav est introuvable";
    }
    QVERIFY(passedOn);
    QVERIFY(!application.Running());
    QVERIFY(SampleA != nullptr);
    QVERIFY(SampleB == nullptr);
    QVERIFY(SampleC == nullptr); // not made after the failure
    // The main window and SampleA stay listed after the failure, so DestroyForms can still destroy
    // them.
    QCOMPARE(application.Forms().size(), 2);
    application.DestroyForms();
    QVERIFY(MainSample == nullptr && SampleA == nullptr);
}

void TestApplication::heldBackWindowsAreForgottenWithoutRun() {
    TApplication application;
    application.ShowMainFormFirst = true;
    application.CreateForm(MainSample);
    application.CreateForm(SampleA);
    QVERIFY(SampleA == nullptr);
    // Earlier tests left entries here; once cleared, an empty list after DestroyForms shows that
    // the held back window was dropped without being made.
    paintsWhenMade.clear();
    application.DestroyForms();
    QVERIFY(MainSample == nullptr && SampleA == nullptr);
    QVERIFY(paintsWhenMade.isEmpty());

    // Without the setting, every window is made at once.
    TApplication plain;
    plain.CreateForm(MainSample);
    plain.CreateForm(SampleA);
    QVERIFY(SampleA != nullptr);
    plain.DestroyForms();
}

void TestApplication::programStyleDrawsOnlyTheOverflowButton() {
    // Initialize wrapped the style once, keeping its name and its palette.
    QStyle* style = QApplication::style();
    const QString name = style->name();
    const QPalette palette = QApplication::palette();
    // A second call must leave the same style object in place; a new pointer would mean the style
    // had been wrapped again.
    Application->Initialize();
    QCOMPARE(QApplication::style(), style);
    QCOMPARE(style->name(), name);
    QCOMPARE(QApplication::palette(), palette);

    const QIcon overflow = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    // One available size per entry of PictureIconSizes shows that the icon comes from the
    // program's own drawing.
    QCOMPARE(overflow.availableSizes().size(), std::size(PictureIconSizes));
    const QImage drawn = overflow.pixmap(QSize(16, 16)).toImage();
    int opaque = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // The comparison adds 1 for a pixel more than half opaque. Over 10 such pixels rule
            // out an empty picture, and the clear corner checked below rules out a filled square.
            opaque += qAlpha(drawn.pixel(x, y)) > 128;
        }
    }
    QVERIFY(opaque > 10);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);

    // Every other picture is the style's own.
    const QIcon critical = style->standardIcon(QStyle::SP_MessageBoxCritical);
    QVERIFY(!critical.isNull());
    // The lists of sizes serve to tell the two sources apart: a critical icon drawn by the program
    // would offer the same sizes as the overflow button.
    QVERIFY(critical.availableSizes() != overflow.availableSizes());
}

// Creates the QApplication before the slots run, which the widgets, the style and the event loop
// used here need.
QTEST_MAIN(TestApplication)
#include "tst_application.moc"
