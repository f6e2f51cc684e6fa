// What the three dialogs share: their frame, the centring at the first showing, the place kept
// afterwards, Display on a visible dialog, the close box, and the main window going on; and, with
// the main window, that a maximise asked for from elsewhere leaves size and place as they were.

#include "ProgramTest.h"

#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/look/FontFamily.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace zovudaz_test;

class TestDialog : public TProgramTest {
    Q_OBJECT

private Q_SLOTS:
    void centredPosition_data();
    void centredPosition();
    void frameAndLook_data();
    void frameAndLook();
    void firstShowingIsCentredOverTheMainWindow();
    void neverOffTheScreen();
    void laterShowingsKeepThePlace();
    void displayOnAVisibleDialogDoesNotActivateIt();
    void closeBoxHides();
    void aMinimisedDialogComesBack_data();
    void aMinimisedDialogComesBack();
    void hidingWithTheKeyboardGivesItToTheMainWindow_data();
    void hidingWithTheKeyboardGivesItToTheMainWindow();
    void hidingWithoutTheKeyboardLeavesItWhereItIs();
    void escapeClosesEveryDialog_data();
    void escapeClosesEveryDialog();
    void theMainWindowGoesOn();
    void aMaximiseLeavesSizeAndPlace_data();
    void aMaximiseLeavesSizeAndPlace();
};

void TestDialog::centredPosition_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("margins");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("no frame") << QRect(100, 100, 400, 300) << QSize(182, 90) << QSize(0, 0)
                              << QPoint(209, 205);
    QTest::newRow("frames included")
        << QRect(100, 100, 342, 230) << QSize(181, 90) << QSize(10, 30) << QPoint(175, 155);
    QTest::newRow("odd difference: halves cut toward zero")
        << QRect(0, 0, 335, 231) << QSize(182, 90) << QSize(0, 0) << QPoint(76, 70);
    QTest::newRow("wider than the owner at the left edge")
        << QRect(10, 300, 100, 50) << QSize(362, 185) << QSize(0, 0) << QPoint(0, 233);
    QTest::newRow("owner partly off the screen")
        << QRect(-400, -300, 342, 230) << QSize(181, 90) << QSize(10, 30) << QPoint(0, 0);
}

void TestDialog::centredPosition() {
    QFETCH(QRect, owner);
    QFETCH(QSize, client);
    QFETCH(QSize, margins);
    QFETCH(QPoint, expected);
    QCOMPARE(TDialog::CentredPosition(owner, client, margins), expected);
}

void TestDialog::frameAndLook_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::newRow("custom time") << "Form2"
                                 << "Temps Maxi" << QSize(181, 90);
    QTest::newRow("Options") << "Form3"
                             << "Options" << QSize(362, 185);
    QTest::newRow("About") << "Form4"
                           << "A Propos" << QSize(183, 118);
}

void TestDialog::frameAndLook() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, client);

    TDialog* dialog = name == QLatin1String("Form2")   ? static_cast<TDialog*>(Form2)
                      : name == QLatin1String("Form3") ? static_cast<TDialog*>(Form3)
                                                       : static_cast<TDialog*>(Form4);
    QCOMPARE(dialog->objectName(), name);
    QCOMPARE(dialog->windowTitle(), caption);
    QVERIFY(dialog->parentWidget() == nullptr); // not kept above the main window
    QVERIFY(!dialog->isModal());
    QVERIFY(!dialog->testAttribute(Qt::WA_DeleteOnClose));
    const Qt::WindowFlags flags = dialog->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog->size(), client);
    QCOMPARE(dialog->minimumSize(), client);
    QCOMPARE(dialog->maximumSize(), client);
    QCOMPARE(dialog->font().pixelSize(), 11);
    QCOMPARE(dialog->font().family(), InstalledFamily(QStringLiteral("MS Sans Serif")));
    // No icon in the caption: a blank one rather than the program's.
    const QImage icon = dialog->windowIcon().pixmap(16, 16).toImage();
    QVERIFY(!icon.isNull());
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            QCOMPARE(qAlpha(icon.pixel(x, y)), 0);
        }
    }
}

void TestDialog::firstShowingIsCentredOverTheMainWindow() {
    Form1->move(300, 200);
    QTRY_COMPARE(Form1->pos(), QPoint(300, 200));
    TDialog dialog(QStringLiteral("Essai"), 181, 90);
    QVERIFY(!dialog.ShownBefore());
    dialog.Display();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.ShownBefore());
    const QRect main = Form1->frameGeometry();
    const QRect mine = dialog.frameGeometry();
    QVERIFY2(qAbs(main.center().x() - mine.center().x()) <= 1 &&
                 qAbs(main.center().y() - mine.center().y()) <= 1,
             qPrintable(QStringLiteral("main %1,%2 %3x%4, dialog %5,%6 %7x%8")
                            .arg(main.x())
                            .arg(main.y())
                            .arg(main.width())
                            .arg(main.height())
                            .arg(mine.x())
                            .arg(mine.y())
                            .arg(mine.width())
                            .arg(mine.height())));
}

void TestDialog::neverOffTheScreen() {
    Form1->move(0, 0);
    QTRY_COMPARE(Form1->pos(), QPoint(0, 0));
    TDialog dialog(QStringLiteral("Grand"), 700, 500);
    dialog.Display();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.frameGeometry().topLeft(), QPoint(0, 0));
}

void TestDialog::laterShowingsKeepThePlace() {
    Form1->move(300, 200);
    TDialog dialog(QStringLiteral("Essai"), 181, 90);
    dialog.Display();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint centred = dialog.pos();
    dialog.hide();
    Form1->move(20, 30); // the main window moved meanwhile: the dialog is not centred again
    dialog.Display();
    QCOMPARE(dialog.pos(), centred);

    dialog.move(40, 50); // where the user puts it
    dialog.hide();
    dialog.Display();
    QCOMPARE(dialog.pos(), QPoint(40, 50));
}

void TestDialog::displayOnAVisibleDialogDoesNotActivateIt() {
    TDialog dialog(QStringLiteral("Essai"), 181, 90);
    dialog.Display();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.move(60, 70);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    dialog.Display();
    // Whatever Display asked of the window system (a raise, an activation) is queued by now; it
    // is handled in the pass of the event loop that runs a call queued after it.
    bool handled = false;
    QMetaObject::invokeMethod(
        &dialog, [&handled] { handled = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&handled] { return handled; }));
    QVERIFY(Form1->isActiveWindow());
    QVERIFY(!dialog.isActiveWindow());
    QCOMPARE(dialog.pos(), QPoint(60, 70));
}

void TestDialog::closeBoxHides() {
    QPointer<TDialog> dialog = new TDialog(QStringLiteral("Essai"), 181, 90);
    dialog->Display();
    QVERIFY(dialog->close());
    QVERIFY(!dialog.isNull());
    QVERIFY(!dialog->isVisible());
    dialog->Display();
    QVERIFY(dialog->isVisible());
    // Escape, with no cancel button, hides too.
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    delete dialog.data();
}

namespace {

TDialog* DialogNamed(const QString& name) {
    return name == QLatin1String("Form2")   ? static_cast<TDialog*>(Form2)
           : name == QLatin1String("Form3") ? static_cast<TDialog*>(Form3)
                                            : static_cast<TDialog*>(Form4);
}

} // namespace

void TestDialog::aMinimisedDialogComesBack_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Temps Maxi") << "Form2";
    QTest::newRow("Options") << "Form3";
    QTest::newRow("A Propos") << "Form4";
}

// Minimised where the window manager lets a dialog be, the dialog is still visible to Qt: chosen
// again, it is restored, where it was, and active.
void TestDialog::aMinimisedDialogComesBack() {
    QFETCH(QString, dialog);
    TDialog* shown = DialogNamed(dialog);
    shown->Display();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    const QPoint place = shown->pos();
    shown->showMinimized();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QVERIFY(shown->isVisible() && shown->isMinimized());
    shown->Display();
    QVERIFY(!shown->isMinimized());
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QCOMPARE(shown->pos(), place);
}

void TestDialog::hidingWithTheKeyboardGivesItToTheMainWindow_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("how");
    QTest::newRow("Temps Maxi, Escape") << "Form2"
                                        << "Escape";
    QTest::newRow("Temps Maxi, Annuler") << "Form2"
                                         << "Button2";
    QTest::newRow("Temps Maxi, Ok") << "Form2"
                                    << "Button1";
    QTest::newRow("Options, Escape") << "Form3"
                                     << "Escape";
    QTest::newRow("Options, Annuler") << "Form3"
                                      << "Button2";
    QTest::newRow("Options, close box") << "Form3"
                                        << "close";
    QTest::newRow("A Propos, Escape") << "Form4"
                                      << "Escape";
    QTest::newRow("A Propos, close box") << "Form4"
                                         << "close";
}

// Another window of the desktop is the active one when the dialog opens from the main window
// (here: a plain window, made active in between); once the dialog hides, the main window has
// the keyboard, not that other window.
void TestDialog::hidingWithTheKeyboardGivesItToTheMainWindow() {
    QFETCH(QString, dialog);
    QFETCH(QString, how);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Autre"));
    other.resize(100, 60);
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    TDialog* shown = DialogNamed(dialog);
    if (dialog == QLatin1String("Form2")) {
        Form2->Edit1->setText(QStringLiteral("4"));
    }
    shown->Display();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    if (how == QLatin1String("Escape")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
        QVERIFY(shown->close());
    } else {
        auto* button = shown->findChild<QPushButton*>(how);
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QVERIFY(!shown->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    QVERIFY(!other.isActiveWindow());
}

// A dialog hidden while another window has the keyboard leaves it there.
void TestDialog::hidingWithoutTheKeyboardLeavesItWhereItIs() {
    QWidget other;
    other.resize(100, 60);
    Form3->Display();
    QVERIFY(QTest::qWaitForWindowActive(Form3));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    Form3->hide();
    // Whatever the hiding asked of the window system is handled in the pass of the event loop
    // that runs a call queued after it.
    bool handled = false;
    QMetaObject::invokeMethod(
        &other, [&handled] { handled = true; }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&handled] { return handled; }));
    QVERIFY(other.isActiveWindow());
    QVERIFY(!Form1->isActiveWindow());
}

void TestDialog::escapeClosesEveryDialog_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Temps Maxi") << "Form2";
    QTest::newRow("Options") << "Form3";
    QTest::newRow("A Propos") << "Form4";
}

// Escape, typed where the focus is when the dialog opens, hides it; the About dialog's link does
// not have the focus then, so no key opens the page by chance.
void TestDialog::escapeClosesEveryDialog() {
    QFETCH(QString, dialog);
    TDialog* shown = dialog == "Form2"   ? static_cast<TDialog*>(Form2)
                     : dialog == "Form3" ? static_cast<TDialog*>(Form3)
                                         : static_cast<TDialog*>(Form4);
    shown->Display();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr && focus->window() == shown);
    QVERIFY(focus != Form4->Label5);
    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
}

void TestDialog::theMainWindowGoesOn() {
    Form2->Display();
    Form3->Display();
    Form4->Display();
    QVERIFY(Form1->isEnabled());
    // A preset started from the bar while all three are open.
    QTest::mouseClick(Form1->Image3, Qt::LeftButton, {}, QPoint(16, 16));
    QCOMPARE(Countdown.TotalMinutes, 3);
    QVERIFY(Form1->Timer1->Enabled());
    Form1->Timer1Timer(Form1->Timer1);
    QCOMPARE(Countdown.ElapsedSeconds, 1);
    QVERIFY(Form2->isVisible() && Form3->isVisible() && Form4->isVisible());
}

void TestDialog::aMaximiseLeavesSizeAndPlace_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("main window") << "Form1";
    QTest::newRow("custom time") << "Form2";
    QTest::newRow("Options") << "Form3";
    QTest::newRow("About") << "Form4";
}

// As Qt's own title bar does on a Wayland compositor that draws none (its maximise button), or a
// command of the window manager's.
void TestDialog::aMaximiseLeavesSizeAndPlace() {
    QFETCH(QString, name);
    QWidget* window = name == QLatin1String("Form1")   ? static_cast<QWidget*>(Form1)
                      : name == QLatin1String("Form2") ? static_cast<QWidget*>(Form2)
                      : name == QLatin1String("Form3") ? static_cast<QWidget*>(Form3)
                                                       : static_cast<QWidget*>(Form4);
    Form1->show();
    if (window != Form1) {
        static_cast<TDialog*>(window)->Display();
    }
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect before = window->geometry();
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(window->geometry(), before);
    QCOMPARE(window->windowHandle()->windowState(), Qt::WindowNoState);
}

QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
