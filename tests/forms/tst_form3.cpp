// The Options dialog: its cells, the refill at activation (from the program's own windows only),
// "Sauvegarder" with its checks, stores and file, "Annuler" and the keyboard.

#include "ProgramTest.h"

#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>

using namespace zovudaz_test;

namespace {

// The texts of the eight fields in the order of Form3->Fields(): seven preset minutes, then the
// custom time. The same index serves With() and Presets.Entries(), so 3 is rice and 4 is tea.
const QStringList BuiltIn{"11", "6", "3", "10", "3", "10", "40", "2"};

// Builds the exact content expected in Zovudaz.ini: the heading, then one line for each text.
// Every line ends with CR LF, the last one included.
QByteArray FileBytes(const QStringList& lines) {
    QByteArray bytes = "Temps de Cuisson:\r\n";
    for (const QString& line : lines) {
        bytes += line.toLatin1() + "\r\n";
    }
    return bytes;
}

// Takes the texts as they are displayed, so "007" and "7" count as different.
QStringList FieldTexts() {
    QStringList texts;
    for (QLineEdit* field : Form3->Fields()) {
        texts << field->text();
    }
    return texts;
}

// Stops at CookingPresetCount, which leaves out the custom time; that one is kept as text and is
// checked through MinutesText().
QList<int> StoredMinutes() {
    QList<int> minutes;
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        minutes << Presets.Entries()[i].Minutes;
    }
    return minutes;
}

// The list comes in by value, so the caller's stays unchanged and calls can be nested to alter
// several fields of BuiltIn.
QStringList With(QStringList texts, int index, const QString& text) {
    texts[index] = text;
    return texts;
}

} // namespace

// Exercises a dialog that, unlike the custom-time one, works on a copy: opening it fills the
// fields from Presets, and nothing typed goes back until "Sauvegarder". Saving checks the fields
// in order, then stores the values, then writes the file, so a failed check leaves Presets and the
// file untouched, while a failed write leaves the new values in force. Activating the dialog again
// may refill the fields and lose the typing, depending on which window was active before.
class TestForm3 : public TProgramTest {
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void picturesAreTheMainWindowsOnes();
    void firstOpeningShowsTheBuiltInValues();
    void save_data();
    void save();
    void saveOntoAReadOnlyFile();
    void cancelStoresNothing();
    void displayWhileVisibleChangesNothing();
    void comingFromTheProgramsWindowsRefills_data();
    void comingFromTheProgramsWindowsRefills();
    void comingBackFromAnotherApplicationKeepsTheTyping();
    void closingTheFailureBoxKeepsTheTyping();
    void keyboard_data();
    void keyboard();
    void tabOrderCycles();

private:
    // Declared outside the slots, so that Qt Test does not run it as a test of its own.
    void TypeAndSave(const QStringList& typed);
};

// One row for each control, so that a misplaced one is reported by its own name.
void TestForm3::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("group box") << "GroupBox1" << QRect(8, 8, 345, 137) << "Personnaliser les temps";
    QTest::newRow("Sauvegarder") << "Button1" << QRect(184, 152, 75, 25) << "Sauvegarder";
    QTest::newRow("Annuler") << "Button2" << QRect(272, 152, 75, 25) << "Annuler";
    // Each entry describes one cell and gives three rows: picture, field and caption. The numbers
    // complete the object names, and they do not run in parallel: the cell of Image11 has Edit5
    // but Label2. Positions are relative to the parent widget.
    const struct {
        int image, imageLeft, imageTop, edit, editLeft, editTop, label, labelLeft, labelTop;
        const char* caption;
    } cells[] = {
        {9, 18, 20, 3, 56, 27, 1, 19, 55, "Oeuf dur"},
        {10, 18, 76, 4, 56, 83, 4, 19, 111, "Oeuf Mollet"},
        {11, 97, 20, 5, 136, 27, 2, 99, 55, "Oeuf à la Coque"},
        {12, 98, 76, 6, 136, 83, 3, 99, 111, "Riz"},
        {13, 178, 20, 7, 216, 27, 5, 211, 55, "Thé"},
        {14, 178, 76, 8, 216, 83, 6, 179, 111, "Spaghetti"},
        {15, 257, 20, 9, 296, 27, 7, 259, 55, "Galette"},
        {16, 257, 76, 10, 296, 83, 8, 259, 111, "Divers..."},
    };
    for (const auto& c : cells) {
        const QString caption = QString::fromUtf8(c.caption);
        const QString image = QStringLiteral("Image%1").arg(c.image);
        const QString edit = QStringLiteral("Edit%1").arg(c.edit);
        const QString label = QStringLiteral("Label%1").arg(c.label);
        QTest::newRow(qPrintable(image))
            << image << QRect(c.imageLeft, c.imageTop, 32, 32) << QString();
        QTest::newRow(qPrintable(edit)) << edit << QRect(c.editLeft, c.editTop, 33, 21) << "";
        // The width of -1 marks a caption, of which layout() checks the corner alone against the
        // table.
        QTest::newRow(qPrintable(label))
            << label << QRect(c.labelLeft, c.labelTop, -1, -1) << caption;
    }
}

void TestForm3::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    QCOMPARE(Form3->windowTitle(), QStringLiteral("Options"));
    QCOMPARE(Form3->size(), QSize(362, 185));
    auto* control = Form3->findChild<QWidget*>(name);
    // Guards the uses below against a name that matches no control.
    QVERIFY(control != nullptr);
    if (geometry.width() < 0) {
        // A caption takes the size of its text.
        auto* label = qobject_cast<QLabel*>(control);
        QVERIFY(label != nullptr);
        QCOMPARE(label->pos(), geometry.topLeft());
        QCOMPARE(label->size(), label->sizeHint());
        QCOMPARE(label->text(), text);
        // The caption names its field for assistive technologies.
        QCOMPARE(label->buddy()->accessibleName(), text);
        // The size follows the text, so a wide font could push a caption out of the group box; its
        // right edge must stay inside.
        QVERIFY(label->geometry().right() < Form3->GroupBox1->width());
    } else {
        QCOMPARE(control->geometry(), geometry);
        // Pictures and fields pass through both casts unmatched, so for them the geometry is the
        // whole check.
        if (auto* group = qobject_cast<QGroupBox*>(control)) {
            QCOMPARE(group->title(), text);
        }
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
        }
    }
}

void TestForm3::picturesAreTheMainWindowsOnes() {
    // Listed in the order of Presets.Entries(), since the loop pairs the two by index. All eight
    // take part, the custom time included, hence PresetCount here.
    const QList<QWidget*> images{Form3->Image9,  Form3->Image10, Form3->Image11, Form3->Image12,
                                 Form3->Image13, Form3->Image14, Form3->Image15, Form3->Image16};
    for (std::size_t i = 0; i < PresetCount; ++i) {
        auto* image = qobject_cast<TImage*>(images[i]);
        QVERIFY(image != nullptr);
        // The expected path is built from the preset table, so a picture changed there must change
        // in the dialog as well.
        QCOMPARE(image->Picture(), QStringLiteral(":/pictures/%1.svg")
                                       .arg(QString::fromStdString(Presets.Entries()[i].Picture)));
        QVERIFY(image->HasPicture());
        QCOMPARE(image->accessibleName(),
                 QString::fromStdString(Presets.Entries()[i].OptionsLabel));
    }
}

void TestForm3::firstOpeningShowsTheBuiltInValues() {
    Form3->Display();
    QCOMPARE(FieldTexts(), BuiltIn);
    // Edit3 is the first field, and the focus is expected there without any click.
    QCOMPARE(Form3->focusWidget(), Form3->Edit3);
}

// Opening comes first because it refills the fields; texts set earlier would be overwritten. The
// list may be shorter than the fields, which then keep their values, but not longer.
void TestForm3::TypeAndSave(const QStringList& typed) {
    Form3->Display();
    const auto fields = Form3->Fields();
    for (int i = 0; i < typed.size(); ++i) {
        fields[i]->setText(typed[i]);
    }
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
}

// One save leaves its mark in four places that may differ: the field, the stored number, the
// stored custom text and the file. Each has its own column.
void TestForm3::save_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("fieldsAfter");
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QString>("minutesText");
    QTest::addColumn<QByteArray>("file"); // empty: nothing written
    QTest::addColumn<QString>("message");

    const QList<int> builtIn{11, 6, 3, 10, 3, 10, 40};
    QTest::newRow("built-in values")
        << BuiltIn << BuiltIn << builtIn << "2" << FileBytes(BuiltIn) << "";
    // Values above 59 are brought down to 59, and the field is rewritten to show it. The store and
    // the file then get the 59.
    QTest::newRow("75 for rice: 59")
        << With(BuiltIn, 3, "75") << With(BuiltIn, 3, "59") << QList<int>{11, 6, 3, 59, 3, 10, 40}
        << "2" << FileBytes(With(BuiltIn, 3, "59")) << "";
    // The limit works at the top only: a negative number passes and is stored.
    QTest::newRow("-5 for tea: stored")
        << With(BuiltIn, 4, "-5") << With(BuiltIn, 4, "-5") << QList<int>{11, 6, 3, 10, -5, 10, 40}
        << "2" << FileBytes(With(BuiltIn, 4, "-5")) << "";
    // For a preset the file receives the text of the field, while Presets holds the number: "007"
    // in the file, 7 in memory.
    QTest::newRow("007 for a preset: written as typed")
        << With(BuiltIn, 0, "007") << With(BuiltIn, 0, "007") << QList<int>{7, 6, 3, 10, 3, 10, 40}
        << "2" << FileBytes(With(BuiltIn, 0, "007")) << "";
    // " 8" is read as 8 and "$3B" as 3 * 16 + 11 = 59. Neither exceeds the limit, so both fields
    // and both lines of the file keep the typed form.
    QTest::newRow("blanks and hexadecimal kept")
        << With(With(BuiltIn, 1, " 8"), 2, "$3B") << With(With(BuiltIn, 1, " 8"), 2, "$3B")
        << QList<int>{11, 8, 59, 10, 3, 10, 40} << "2"
        << FileBytes(With(With(BuiltIn, 1, " 8"), 2, "$3B")) << "";
    // The custom time is treated differently from a preset: the number is what gets stored and
    // written, so the file has "7" although the field still reads "007".
    QTest::newRow("007 for the custom time: 7")
        << With(BuiltIn, 7, "007") << With(BuiltIn, 7, "007") << builtIn << "7"
        << FileBytes(With(BuiltIn, 7, "7")) << "";
    QTest::newRow("75 for the custom time: 59")
        << With(BuiltIn, 7, "75") << With(BuiltIn, 7, "59") << builtIn << "59"
        << FileBytes(With(BuiltIn, 7, "59")) << "";
    QTest::newRow("+5 for the custom time: 5")
        << With(BuiltIn, 7, "+5") << With(BuiltIn, 7, "+5") << builtIn << "5"
        << FileBytes(With(BuiltIn, 7, "5")) << "";
    QTest::newRow("0 for the custom time: stored")
        << With(BuiltIn, 7, "0") << With(BuiltIn, 7, "0") << builtIn << "0"
        << FileBytes(With(BuiltIn, 7, "0")) << "";
    // The fields are checked in order, and each is limited as its turn comes: the first is already
    // down to 59 when the fifth fails. Even so, no number has been stored.
    QTest::newRow("75 then abc: stops, the first field reads 59")
        << With(With(BuiltIn, 0, "75"), 4, "abc") << With(With(BuiltIn, 0, "59"), 4, "abc")
        << builtIn << "2" << QByteArray() << "'abc' n'est pas une valeur entière correcte.";
    // The custom time is the last to be checked, so the rice field has been rewritten by then. Its
    // 59 still does not reach Presets, because storing waits until all eight have passed.
    QTest::newRow("a bad custom time stops before anything is stored")
        << With(With(BuiltIn, 3, "75"), 7, "deux") << With(With(BuiltIn, 3, "59"), 7, "deux")
        << builtIn << "2" << QByteArray() << "'deux' n'est pas une valeur entière correcte.";
    // No text is no number: the save stops as it does for letters and does not take it for 0.
    QTest::newRow("an empty field")
        << With(BuiltIn, 6, "") << With(BuiltIn, 6, "") << builtIn << "2" << QByteArray()
        << "'' n'est pas une valeur entière correcte.";
}

void TestForm3::save() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, fieldsAfter);
    QFETCH(QList<int>, minutes);
    QFETCH(QString, minutesText);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);

    TypeAndSave(typed);

    QCOMPARE(FieldTexts(), fieldsAfter);
    QCOMPARE(StoredMinutes(), minutes);
    QCOMPARE(QString::fromStdString(Presets.MinutesText()), minutesText);
    // The custom-time dialog shows the same stored text, so it follows without being opened.
    QCOMPARE(Form2->Edit1->text(), minutesText);
    const QString name = QStringLiteral("Zovudaz.ini");
    // An empty expectation stands for a save that was stopped: no file, one message, and the
    // dialog still open for correction.
    if (file.isEmpty()) {
        QVERIFY(!program_->Folder.Exists(name));
        QCOMPARE(program_->Recorder->Texts(), QStringList{message});
        QVERIFY(Form3->isVisible());
    } else {
        QCOMPARE(program_->Folder.Read(name), file);
        QVERIFY(program_->Recorder->Texts().isEmpty());
        QVERIFY(!Form3->isVisible());
        // The next opening shows what was stored.
        Form3->Display();
        // Reopening shows the stored numbers and not the typed forms, so a preset saved from "007"
        // now reads "7".
        QStringList stored;
        for (int value : minutes) {
            stored << QString::number(value);
        }
        stored << minutesText;
        QCOMPARE(FieldTexts(), stored);
    }
    // The expected bytes come from FileBytes(), so one row is also checked against a plain count:
    // 19 bytes of heading and 28 for the eight lines, line ends included.
    if (QTest::currentDataTag() == QByteArray("built-in values")) {
        QCOMPARE(file.size(), 47);
    }
}

void TestForm3::saveOntoAReadOnlyFile() {
    const QString name = QStringLiteral("Zovudaz.ini");
    // Starts with 12 where the save would write 11, so that an overwritten file cannot be mistaken
    // for the old one.
    const QByteArray old = FileBytes({"12", "6", "3", "10", "3", "10", "40", "2"});
    QVERIFY(program_->Folder.Write(name, old));
    // Takes away the write permission for everyone. A superuser process is not bound by these
    // bits, so the test needs an ordinary account.
    QVERIFY(::chmod(program_->Folder.File(name).toLocal8Bit().constData(), 0444) == 0);

    // One value that gets limited and one that does not, to show below that both are stored in
    // spite of the file.
    TypeAndSave(With(With(BuiltIn, 3, "75"), 7, "9"));
    QCOMPARE(program_->Recorder->Texts(),
             QStringList{QStringLiteral("Impossible de créer le fichier Zovudaz.ini.")});
    // The dialog closes although the write failed; staying open is kept for values that cannot be
    // read.
    QVERIFY(!Form3->isVisible());
    // The attempt must not have emptied or shortened the file.
    QCOMPARE(program_->Folder.Read(name), old);
    // The new values are in force all the same.
    QCOMPARE(Presets.Entries()[3].Minutes, 59);
    // The hover text of the main window follows the new number too.
    QCOMPARE(Presets.HoverText(TPresetKey::Rice), std::string("Riz: 59 minutes"));
    QCOMPARE(Presets.MinutesText(), std::string("9"));
    QCOMPARE(Form2->Edit1->text(), QStringLiteral("9"));
}

void TestForm3::cancelStoresNothing() {
    Form3->Display();
    // Here setText() must change the field alone, whereas in the custom-time dialog the same call
    // would change the stored time.
    Form3->Edit3->setText(QStringLiteral("25"));
    Form3->Edit10->setText(QStringLiteral("44"));
    QTest::mouseClick(Form3->Button2, Qt::LeftButton);
    QVERIFY(!Form3->isVisible());
    // The outer parentheses keep the commas between the braces from being taken as separators of
    // macro arguments.
    QCOMPARE(StoredMinutes(), (QList<int>{11, 6, 3, 10, 3, 10, 40}));
    QCOMPARE(Presets.MinutesText(), std::string("2"));
    QVERIFY(!program_->Folder.Exists(QStringLiteral("Zovudaz.ini")));
    // The refill at opening discards the 25 and 44 left over from the cancelled visit.
    Form3->Display();
    QCOMPARE(FieldTexts(), BuiltIn);
}

// Display() on a dialog that is already open must not refill it. Two fields prove it: Edit5 keeps
// its typed 8, and Edit7 still shows 3 although tea is now stored as 4.
void TestForm3::displayWhileVisibleChangesNothing() {
    Form3->Display();
    Form3->Edit5->setText(QStringLiteral("8"));
    Presets.SetMinutes(TPresetKey::Tea, 4);
    Form3->Display();
    QCOMPARE(Form3->Edit5->text(), QStringLiteral("8"));
    QCOMPARE(Form3->Edit7->text(), QStringLiteral("3"));
}

void TestForm3::comingFromTheProgramsWindowsRefills_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("the main window") << "Form1";
    QTest::newRow("the About dialog") << "Form4";
    QTest::newRow("the custom-time dialog") << "Form2";
}

// Leaves an unsaved text in the dialog, visits another window of the program and comes back. The
// return must replace the typing with the stored values.
void TestForm3::comingFromTheProgramsWindowsRefills() {
    QFETCH(QString, from);
    QWidget* other = from == QLatin1String("Form1")   ? static_cast<QWidget*>(Form1)
                     : from == QLatin1String("Form4") ? static_cast<QWidget*>(Form4)
                                                      : static_cast<QWidget*>(Form2);
    Form3->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    Form3->Edit3->setText(QStringLiteral("99"));
    Form3->Edit10->setText(QStringLiteral("x"));
    // Changed while the dialog is open, so that the refill can be seen to read Presets again and
    // not merely to restore the earlier texts.
    Presets.SetMinutes(TPresetKey::Galette, 45);

    // The two dialogs have to be shown before they can be activated; the main window is no
    // TDialog, so the cast fails and it is just activated.
    if (auto* dialog = qobject_cast<TDialog*>(other)) {
        dialog->Display();
    }
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other));
    QCOMPARE(Form3->Edit3->text(), QStringLiteral("99")); // not yet

    Form3->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    // The typed 99 and "x" are gone, and Galette shows the 45 stored in the meantime.
    QCOMPARE(Form3->Edit3->text(), QStringLiteral("11"));
    QCOMPARE(Form3->Edit9->text(), QStringLiteral("45"));
    QCOMPARE(Form3->Edit10->text(), QStringLiteral("2"));
}

// The counterpart of the previous test: the return looks the same to the dialog, but no window of
// the program was active in between, so the typing must survive.
void TestForm3::comingBackFromAnotherApplicationKeepsTheTyping() {
    Form3->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    Form3->Edit3->setText(QStringLiteral("99"));

    // The user goes to another program and comes back. To the program's widgets, a window that
    // is not one of them stands for the other program: with it active, none of theirs is.
    QWindow elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    // Retried for a while, because the widgets learn of the lost activation through events that
    // may still be on their way.
    QTRY_VERIFY(QApplication::activeWindow() == nullptr);
    QVERIFY(!Form3->isActiveWindow());
    Form3->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    QCOMPARE(Form3->Edit3->text(), QStringLiteral("99"));
}

// The box takes the activation and gives it back when it closes. Were that taken for a return from
// another window, the refill would wipe out the very text the message is about.
void TestForm3::closingTheFailureBoxKeepsTheTyping() {
    // The real failure box, confirmed as soon as it is up.
    Application->SetPresenter({});
    QStringList seen;
    // The box runs its own event loop inside the click, so no line after the click can close it. A
    // timer still fires in that loop and confirms from within.
    QTimer confirm;
    connect(&confirm, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Waits until the box is really active, since closing it earlier would skip the change
            // of activation under test. The empty list makes sure that one box is accepted once.
            if (box->isActiveWindow() && seen.isEmpty()) {
                seen << box->text();
                box->accept();
            }
        }
    });
    confirm.start(20);

    Form3->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    Form3->Edit3->setText(QStringLiteral("75"));
    Form3->Edit7->setText(QStringLiteral("abc"));
    // Returns after the timer has closed the box.
    Form3->Button1->click();

    QCOMPARE(seen, QStringList{QStringLiteral("'abc' n'est pas une valeur entière correcte.")});
    QTRY_VERIFY(Form3->isActiveWindow());
    // The 59 comes from the limit applied before "abc" failed. A refill would show 11 here and 3
    // in Edit7.
    QCOMPARE(Form3->Edit3->text(), QStringLiteral("59"));
    QCOMPARE(Form3->Edit7->text(), QStringLiteral("abc"));
    QVERIFY(Form3->isVisible());
    // The field reads 59 but the store still has 11, as the save stopped.
    QCOMPARE(Presets.Entries()[0].Minutes, 11);
}

// Saved and hidden means "Sauvegarder", not saved and hidden "Annuler", not saved and visible an
// ignored key.
void TestForm3::keyboard_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("visible");

    const int none = Qt::NoModifier;
    QTest::newRow("Enter in a field: Sauvegarder")
        << "Edit7" << int(Qt::Key_Return) << none << true << false;
    QTest::newRow("Shift+Enter: nothing")
        << "Edit7" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << true;
    // Sent as the keypad's Enter, where KeypadModifier comes with the key itself; Ctrl is what
    // blocks it.
    QTest::newRow("Ctrl+Enter: nothing")
        << "Edit3" << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << false
        << true;
    QTest::newRow("Escape: Annuler") << "Edit10" << int(Qt::Key_Escape) << none << false << false;
    QTest::newRow("Alt+Escape: nothing")
        << "Edit10" << int(Qt::Key_Escape) << int(Qt::AltModifier) << false << true;
    QTest::newRow("Enter on Annuler: Annuler")
        << "Button2" << int(Qt::Key_Return) << none << false << false;
    QTest::newRow("Enter on Sauvegarder")
        << "Button1" << int(Qt::Key_Return) << none << true << false;
}

void TestForm3::keyboard() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, saved);
    QFETCH(bool, visible);

    Form3->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    // Set after the opening, which would otherwise refill the field with 3.
    Form3->Edit7->setText(QStringLiteral("5"));
    auto* target = Form3->findChild<QWidget*>(focus);
    QVERIFY(target != nullptr);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Form3->isVisible(), visible);
    // Index 4 is tea, the preset of Edit7: 5 if the save went through, else the built-in 3.
    QCOMPARE(Presets.Entries()[4].Minutes, saved ? 5 : 3);
    QCOMPARE(program_->Folder.Exists(QStringLiteral("Zovudaz.ini")), saved);
}

void TestForm3::tabOrderCycles() {
    Form3->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    Form3->Edit3->setFocus();
    QList<QWidget*> expected;
    for (QLineEdit* field : Form3->Fields()) {
        expected << field;
    }
    // The walk starts on the first field, so that one moves from the front of the list to its end,
    // behind the two buttons, and closes the ring.
    expected.removeFirst();
    expected << Form3->Button1 << Form3->Button2 << Form3->Edit3;
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

QTEST_MAIN(TestForm3)
#include "tst_form3.moc"
