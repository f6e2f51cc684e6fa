// The custom-time dialog: its field bound to the custom time, "Ok" starting a countdown of 1 to
// 59 minutes through the main window's one start routine, and its keyboard.

#include "ProgramTest.h"

#include "engine/Settings.h"
#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace zovudaz_test;

// Drives the real dialog and checks what it does to the program's globals: Presets keeps the
// custom time as text, Countdown the running state, and the Recorder the messages shown. Text
// flows both ways between the field and Presets as soon as either changes, so "Ok" and "Annuler"
// find it already stored; "Ok" then either starts a countdown and hides the dialog, or refuses and
// leaves it open. The tests rely on starting with "2" in the field, no countdown and a clock at
// 14:05:09, none of which they set themselves.
class TestForm2 : public TProgramTest {
    Q_OBJECT

private Q_SLOTS:
    void layoutAndTexts();
    void typingChangesTheCustomTimeAtOnce();
    void storesIntoTheCustomTimeShowInTheField();
    void aLoadedCustomTimeShowsUnchanged();
    void okStarts_data();
    void okStarts();
    void okReplacesARunningCountdown();
    void cancelKeepsWhatWasTyped();
    void keyboard_data();
    void keyboard();
    void tabOrderCycles();
    void closeBoxHides();
};

// Places are compared in exact pixels. The label is checked by position alone, as the extent of
// its text would depend on the font.
void TestForm2::layoutAndTexts() {
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Temps Maxi"));
    QCOMPARE(Form2->size(), QSize(181, 90));
    QCOMPARE(Form2->Label1->text(), QStringLiteral("Temps en minutes"));
    QCOMPARE(Form2->Label1->pos(), QPoint(16, 24));
    QCOMPARE(Form2->Edit1->geometry(), QRect(120, 18, 33, 21));
    QCOMPARE(Form2->Button1->text(), QStringLiteral("Ok"));
    QCOMPARE(Form2->Button1->geometry(), QRect(10, 55, 75, 25));
    QCOMPARE(Form2->Button2->text(), QStringLiteral("Annuler"));
    QCOMPARE(Form2->Button2->geometry(), QRect(93, 55, 75, 25));
    // The default button is the one that Enter in the field must press; keyboard() checks the
    // effect.
    QVERIFY(Form2->Button1->isDefault());
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("2"));
    QCOMPARE(Form2->Edit1->accessibleName(), QStringLiteral("Temps en minutes"));
    QCOMPARE(Form2->Edit1->maxLength(), 32767); // no limit of our own
    // The focus starts in the field.
    QCOMPARE(Form2->focusWidget(), Form2->Edit1);
}

// Presets is read after each single key, so a field that stored its text only on losing the focus
// or on "Ok" would fail here.
void TestForm2::typingChangesTheCustomTimeAtOnce() {
    Form2->Display();
    // With the "2" selected, the first key replaces it; otherwise the text would become "23" or
    // "32".
    Form2->Edit1->selectAll();
    QTest::keyClicks(Form2->Edit1, QStringLiteral("3"));
    QCOMPARE(Presets.MinutesText(), std::string("3"));
    QTest::keyClicks(Form2->Edit1, QStringLiteral("0"));
    QCOMPARE(Presets.MinutesText(), std::string("30"));
    QTest::keyClick(Form2->Edit1, Qt::Key_Backspace);
    QCOMPARE(Presets.MinutesText(), std::string("3"));
    // An undo is a change of the text too.
    QTest::keyClick(Form2->Edit1, Qt::Key_Z, Qt::ControlModifier);
    // Field and store are compared with each other and not with a fixed text, because how much one
    // undo takes back is decided by QLineEdit.
    QCOMPARE(Form2->Edit1->text().toStdString(), Presets.MinutesText());
}

// The opposite direction: a store made by code while the dialog is open has to reach the field.
void TestForm2::storesIntoTheCustomTimeShowInTheField() {
    Form2->Display();
    // Puts the cursor after the "2" without selecting it, so that the "5" is appended and gives
    // "25".
    Form2->Edit1->end(false);
    QTest::keyClicks(Form2->Edit1, QStringLiteral("5"));
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("25"));
    Presets.SetMinutesText("abc");
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("abc"));
    // An empty text is a value like another: it clears the field and is not replaced by a default.
    Presets.SetMinutesText("");
    QCOMPARE(Form2->Edit1->text(), QString());
    QCOMPARE(Presets.MinutesText(), std::string());
    // Typing after a store goes on from what was stored.
    QTest::keyClicks(Form2->Edit1, QStringLiteral("7"));
    QCOMPARE(Presets.MinutesText(), std::string("7"));
}

void TestForm2::aLoadedCustomTimeShowsUnchanged() {
    // After the heading come the minutes of the seven presets, then the custom time. Its leading
    // blank and zero show that the text is carried over as it stands; read as a number and printed
    // again it would be "75".
    QVERIFY(program_->Folder.Write(
        QStringLiteral("Zovudaz.ini"),
        "Temps de Cuisson:\r\n11\r\n6\r\n3\r\n10\r\n3\r\n10\r\n40\r\n 075\r\n"));
    LoadSettings(Presets);
    QCOMPARE(Form2->Edit1->text(), QStringLiteral(" 075"));
    Form2->Display();
    Form2->Button1->click();
    // 75 minutes: refused without a word.
    QVERIFY(Form2->isVisible());
    // A total of 0 means that no countdown was started.
    QCOMPARE(Countdown.TotalMinutes, 0);
    QVERIFY(program_->Recorder->Texts().isEmpty());
}

// There are three outcomes: a number from 1 to 59 starts; a number outside that range is refused
// with no message; a text that is no whole number is refused with a message quoting it.
void TestForm2::okStarts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("minutes"); // 0: nothing starts
    QTest::addColumn<QString>("message");

    QTest::newRow("1") << "1" << 1 << "";
    QTest::newRow("59") << "59" << 59 << "";
    QTest::newRow("0 refused silently") << "0" << 0 << "";
    QTest::newRow("60 refused silently") << "60" << 0 << "";
    QTest::newRow("-1 refused silently") << "-1" << 0 << "";
    // Blanks are accepted in front of the number but not after it: " 8" is 8, while "8 " fails and
    // is quoted with its blank.
    QTest::newRow("leading blank") << " 8" << 8 << "";
    QTest::newRow("trailing blank") << "8 " << 0 << "'8 ' n'est pas une valeur entière correcte.";
    QTest::newRow("leading zeros") << "007" << 7 << "";
    // A dollar sign introduces hexadecimal: 3 * 16 + 11 = 59, just inside the range.
    QTest::newRow("hexadecimal") << "$3B" << 59 << "";
    QTest::newRow("letters") << "abc" << 0 << "'abc' n'est pas une valeur entière correcte.";
    // An empty field is a failed conversion and not a zero, so unlike "0" it brings up a message.
    QTest::newRow("empty") << "" << 0 << "'' n'est pas une valeur entière correcte.";
    // Reaches the failure box as typed (which shows it as plain text).
    QTest::newRow("markup") << "<h1>5</h1>" << 0
                            << "'<h1>5</h1>' n'est pas une valeur entière correcte.";
}

void TestForm2::okStarts() {
    QFETCH(QString, typed);
    QFETCH(int, minutes);
    QFETCH(QString, message);

    Form2->Display();
    Form2->Edit1->setText(typed);
    // The store must hold the text before "Ok" is pressed, even a text that "Ok" will refuse.
    QCOMPARE(Presets.MinutesText(), typed.toStdString());
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);

    QCOMPARE(Countdown.TotalMinutes, minutes);
    if (minutes > 0) {
        QVERIFY(!Form2->isVisible());
        // The end in minutes since midnight: for 59 it is 845 + 59 = 904, shown as 15:04. The
        // largest case stays far below 1440, so the day never wraps, and the seconds stay 09.
        const int end = 14 * 60 + 5 + minutes;
        const QString summary = QStringLiteral("Divers: %1mn, Début: 14:05:09 - Fin: %2:%3:09")
                                    .arg(minutes)
                                    .arg(end / 60, 2, 10, QLatin1Char('0'))
                                    .arg(end % 60, 2, 10, QLatin1Char('0'));
        QCOMPARE(QString::fromStdString(Countdown.SummaryText), summary);
        QVERIFY(program_->Recorder->Texts().isEmpty());
    } else {
        // A refusal leaves the dialog open, so that the value can be corrected.
        QVERIFY(Form2->isVisible());
        QCOMPARE(Countdown.SummaryText, std::string());
        if (message.isEmpty()) {
            QVERIFY(program_->Recorder->Texts().isEmpty());
        } else {
            QCOMPARE(program_->Recorder->Texts(), QStringList{message});
        }
    }
    // The field keeps its text either way: "007" is still "007" at the next opening.
    QCOMPARE(Form2->Edit1->text(), typed);
    QCOMPARE(Presets.MinutesText(), typed.toStdString());
}

void TestForm2::okReplacesARunningCountdown() {
    // Starts a countdown directly through the main window, with a total and a prefix that differ
    // from what "Ok" will set.
    Form1->StartCountdown(3, "Thé: ");
    Countdown.Tick();
    Countdown.Tick();
    QCOMPARE(Countdown.ElapsedSeconds, 2);

    Form2->Display();
    Form2->Edit1->setText(QStringLiteral("12"));
    Form2->Button1->click();
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Countdown.TotalMinutes, 12);
    // The two elapsed seconds must not be carried over, or the new countdown would end early.
    QCOMPARE(Countdown.ElapsedSeconds, 0);
    QCOMPARE(Countdown.ElapsedMinutes, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the times that follow are not compared.
    QVERIFY(Countdown.SummaryText.rfind("Divers: 12mn, ", 0) == 0);

    // A refused value leaves the running countdown alone.
    Countdown.Tick();
    Form2->Display();
    Form2->Edit1->setText(QStringLiteral("abc"));
    Form2->Button1->click();
    QCOMPARE(Countdown.TotalMinutes, 12);
    // This is the one tick made since the restart. A refused "Ok" that restarted the countdown
    // would have put it back to 0.
    QCOMPARE(Countdown.ElapsedSeconds, 1);
    QCOMPARE(program_->Recorder->Texts().size(), 1);
}

// "Annuler" has nothing to undo: the typing reached Presets key by key, so closing keeps it.
void TestForm2::cancelKeepsWhatWasTyped() {
    Form2->Display();
    Form2->Edit1->selectAll();
    QTest::keyClicks(Form2->Edit1, QStringLiteral("30"));
    QTest::mouseClick(Form2->Button2, Qt::LeftButton);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Countdown.TotalMinutes, 0);
    QCOMPARE(Presets.MinutesText(), std::string("30"));
    Form2->Display();
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("30"));
    // The Options dialog fills its last field from the same stored text when it opens.
    Form3->Display();
    QCOMPARE(Form3->Edit10->text(), QStringLiteral("30"));
}

// The two flags tell the outcomes apart: started and hidden is "Ok", not started and hidden is
// "Annuler", not started and still visible means that the key was ignored.
void TestForm2::keyboard_data() {
    QTest::addColumn<QString>("focus"); // object name of the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("visible");

    // A value must have exactly the type of its column, hence the conversions of the enum values
    // to int.
    const int none = Qt::NoModifier;
    QTest::newRow("Enter in the field: Ok")
        << "Edit1" << int(Qt::Key_Return) << none << true << false;
    // Qt reports this Enter as another key, with KeypadModifier set. That modifier must not count
    // as a held key, unlike Shift, Ctrl and Alt.
    QTest::newRow("keypad Enter: Ok")
        << "Edit1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false;
    QTest::newRow("Shift+Enter: nothing")
        << "Edit1" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("Ctrl+Enter: nothing")
        << "Edit1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << true;
    QTest::newRow("Alt+Enter: nothing")
        << "Edit1" << int(Qt::Key_Return) << int(Qt::AltModifier) << false << true;
    QTest::newRow("Escape: Annuler") << "Edit1" << int(Qt::Key_Escape) << none << false << false;
    QTest::newRow("Shift+Escape: nothing")
        << "Edit1" << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("Enter on Ok: Ok") << "Button1" << int(Qt::Key_Return) << none << true << false;
    QTest::newRow("Enter on Annuler: Annuler")
        << "Button2" << int(Qt::Key_Return) << none << false << false;
    // A modifier blocks Enter even when the button itself has the focus.
    QTest::newRow("Ctrl+Enter on Annuler: nothing")
        << "Button2" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << true;
    QTest::newRow("Shift+Enter on Ok: nothing")
        << "Button1" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("Escape on Ok: Annuler")
        << "Button1" << int(Qt::Key_Escape) << none << false << false;
}

void TestForm2::keyboard() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, started);
    QFETCH(bool, visible);

    Form2->Edit1->setText(QStringLiteral("4"));
    Form2->Display();
    // Focus and key handling depend on the window being active, which the window system grants
    // some time after the window is shown.
    QVERIFY(QTest::qWaitForWindowActive(Form2));
    // Found by object name, so the names in the data rows must be those of the controls; a wrong
    // one stops the test at the next check.
    auto* target = Form2->findChild<QWidget*>(focus);
    QVERIFY(target != nullptr);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // 4 is the text set above; it differs from the starting "2", so the total proves which value
    // was read.
    QCOMPARE(Countdown.TotalMinutes, started ? 4 : 0);
    QCOMPARE(Form2->isVisible(), visible);
    QVERIFY(program_->Recorder->Texts().isEmpty());
}

void TestForm2::tabOrderCycles() {
    Form2->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form2));
    Form2->Edit1->setFocus();
    // The starting field comes last, which proves that the order closes into a ring.
    const QList<QWidget*> expected{Form2->Button1, Form2->Button2, Form2->Edit1};
    for (QWidget* next : expected) {
        // The key goes to whatever holds the focus now, so each step starts from the result of the
        // one before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestForm2::closeBoxHides() {
    Form2->Display();
    Form2->Edit1->setText(QStringLiteral("17"));
    // close() returns true when the window accepts the request, which here must mean hiding and
    // nothing more.
    QVERIFY(Form2->close());
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form2, Form2->Edit1->window()); // the same window, not destroyed
    Form2->Display();
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("17"));
    QCOMPARE(Countdown.TotalMinutes, 0);
}

QTEST_MAIN(TestForm2)
#include "tst_form2.moc"
