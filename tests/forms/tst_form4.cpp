// The About dialog: its look, the link opening the maker's page, the underline rules and the
// clicks that hide it.

#include "ProgramFixture.h"

#include "forms/Unit1.h"
#include "forms/Unit4.h"
#include "platform/look/FontFamily.h"

#include <QDesktopServices>
#include <QHelpEvent>
#include <QToolTip>
#include <QUrl>
#include <QtTest>

using namespace zovudaz_test;

namespace {

// Stands in for the desktop's "open" action.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses in the order of opening, repeats included, so a page opened twice counts as two.
    QList<QUrl> Opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, given as text in initTestCase(), so it has to stay
    // a slot called "open" that takes one QUrl.
    void open(const QUrl& url) { Opened << url; }
};

// A point in the dialog's client area, over the named control or over the bare surface.
QPoint PointOver(const QString& where) {
    // The two bare points lie near the lower right corner and at the top edge, away from the
    // controls. They have to be moved if a control ever covers them.
    if (where == QLatin1String("bare")) {
        return {176, 112};
    }
    if (where == QLatin1String("bare-top")) {
        return {170, 4};
    }
    auto* control = Form4->findChild<QWidget*>(where);
    // geometry() is relative to the parent, so the centre is a point of the dialog for its direct
    // children only. An unknown name gives a point outside the dialog.
    return control == nullptr ? QPoint(-1, -1) : control->geometry().center();
}

// A pointer move over the named place (two moves, so that it is never taken for the last one
// again).
void MoveOver(const QString& where) {
    const QPoint at = PointOver(where);
    // Sent to the window and not to a control, so that Qt finds the widget under the point as it
    // does for a real pointer.
    QTest::mouseMove(Form4->windowHandle(), at + QPoint(1, 0));
    QTest::mouseMove(Form4->windowHandle(), at);
}

bool LinkUnderlined() {
    return Form4->Label5->font().underline();
}

} // namespace

// Sends pointer and key events to the About dialog and watches three results: whether it stays
// visible, whether the link is underlined, and which addresses reach the recorder in place of a
// browser. A single program serves all the tests, so whatever one leaves behind is seen by the
// next; init() therefore clears the recorded addresses and the underline before it shows the
// dialog. The address opened is the one held in the link's Hint at the time of the click.
class TestForm4 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        program_ = std::make_unique<TProgram>();
        QVERIFY(program_->Show());
        // The handler is registered for https alone; addresses with another scheme would not come
        // to the recorder.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "open");
    }
    void init() {
        program_->Reset();
        recorder_.Opened.clear();
        // A move over the bare surface, called directly, removes an underline left by the test
        // before. Hiding the dialog would not do it.
        Form4->FormMouseMove(Form4, {}, 0, 0);
        Form4->Display();
        // The tests send their events to the native window, which has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
    }
    void cleanup() { program_->Reset(); }
    void cleanupTestCase() {
        // The handler belongs to the whole process, so it is removed while the recorder still
        // exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        program_.reset();
    }

    void layoutAndLook();
    void textsFitTheDialog();
    void linkOpensTheMakersPage();
    void linkHasNoTooltip();
    void linkFromTheKeyboard();
    void clicks_data();
    void clicks();
    void underline_data();
    void underline();
    void underlineOutlivesHiding();

private:
    std::unique_ptr<TProgram> program_;
    TUrlRecorder recorder_;
};

void TestForm4::layoutAndLook() {
    QCOMPARE(Form4->windowTitle(), QStringLiteral("A Propos"));
    QCOMPARE(Form4->size(), QSize(183, 118));
    QCOMPARE(Form4->Image1->geometry(), QRect(16, 6, 32, 32));
    QCOMPARE(Form4->Image1->Picture(), QStringLiteral(":/pictures/tea-cup.svg"));
    QVERIFY(Form4->Image1->HasPicture());

    QCOMPARE(Form4->Label1->text(), QStringLiteral("Zovudaz 1.1"));
    QCOMPARE(Form4->Label1->pos(), QPoint(53, 22));
    // Compared with what InstalledFamily() returns for the name and not with the name itself.
    QCOMPARE(Form4->Label1->font().family(), InstalledFamily(QStringLiteral("Verdana")));
    QCOMPARE(Form4->Label1->font().pixelSize(), 13);
    QVERIFY(Form4->Label1->font().bold());

    QCOMPARE(Form4->Label5->text(), QStringLiteral("Ravi"));
    QCOMPARE(Form4->Label5->font().family(), InstalledFamily(QStringLiteral("Verdana")));
    QCOMPARE(Form4->Label5->font().pixelSize(), 11);
    QCOMPARE(Form4->Label5->FontColor(), QColor(0, 0, 255));
    QCOMPARE(Form4->Label5->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!LinkUnderlined());
    // The address is kept in Hint, apart from the visible text; changing Hint changes what a click
    // opens.
    QCOMPARE(Form4->Label5->Hint, QString::fromLatin1(TForm4::MakerWebAddress));
    QCOMPARE(Form4->Label5->accessibleName(), QStringLiteral("Ravi"));
    QVERIFY(QUrl(Form4->Label5->Hint).isValid());
}

void TestForm4::textsFitTheDialog() {
    // Each text keeps its designed row; the centred ones keep their designed centres.
    const struct {
        // The designed centre of 91 is the middle of the dialog: its 183 columns run from 0 to
        // 182.
        TLabel* label;
        int top, designedCentre;
    } rows[] = {{Form4->Label2, 46, 91},
                {Form4->Label3, 62, 91},
                {Form4->Label4, 78, 91},
                {Form4->Label5, 94, 91}};
    for (const auto& row : rows) {
        QVERIFY(!row.label->text().isEmpty());
        QCOMPARE(row.label->y(), row.top);
        QCOMPARE(row.label->size(), row.label->sizeHint());
        // One pixel of play is needed, because a label of even width has no middle column and its
        // centre is rounded.
        QVERIFY2(qAbs(row.label->geometry().center().x() - row.designedCentre) <= 1,
                 qPrintable(row.label->objectName()));
        QVERIFY(row.label->x() >= 4);
        // right() is the last column still inside the label, so this leaves four free columns, as
        // many as on the left.
        QVERIFY(row.label->geometry().right() < Form4->width() - 4);
    }
    // The rows do not overlap.
    QVERIFY(Form4->Label1->geometry().bottom() < Form4->Label2->y());
    // bottom() is the last line inside the label, so neighbours may touch. With rows 16 pixels
    // apart, a text may be at most 16 pixels high.
    QVERIFY(Form4->Label2->geometry().bottom() < Form4->Label3->y());
    QVERIFY(Form4->Label3->geometry().bottom() < Form4->Label4->y());
    QVERIFY(Form4->Label4->geometry().bottom() < Form4->Label5->y());
    QVERIFY(Form4->Label5->geometry().bottom() < Form4->height());
    QVERIFY(Form4->Label1->geometry().right() < Form4->width());
}

void TestForm4::linkOpensTheMakersPage() {
    QWindow* window = Form4->windowHandle();
    // The pointer is brought over the link first, as a user would do, which is also what
    // underlines it for the check below.
    MoveOver("Label5");
    QTest::mouseClick(window, Qt::LeftButton, {}, PointOver("Label5"));
    QCOMPARE(recorder_.Opened, QList<QUrl>{QUrl(QString::fromLatin1(TForm4::MakerWebAddress))});
    QVERIFY(Form4->isVisible());
    QVERIFY(LinkUnderlined());
    QVERIFY(program_->Recorder->Texts().isEmpty());

    // Whatever the link holds is what is opened; an empty one is passed on all the same and
    // nothing is shown.
    Form4->Label5->Hint = QStringLiteral("https://ravi-logiciels.fr/autre");
    QTest::mouseClick(window, Qt::LeftButton, {}, PointOver("Label5"));
    QCOMPARE(recorder_.Opened.size(), 2);
    QCOMPARE(recorder_.Opened.last(), QUrl(QStringLiteral("https://ravi-logiciels.fr/autre")));
    Form4->Label5->Hint.clear();
    QTest::mouseClick(window, Qt::LeftButton, {}, PointOver("Label5"));
    // An empty address has no scheme, so it cannot reach the https handler: the count stays at 2,
    // and no failure box appears.
    QCOMPARE(recorder_.Opened.size(), 2);
    QVERIFY(Form4->isVisible());
    QVERIFY(program_->Recorder->Texts().isEmpty());
    // The dialog is shared with the later tests, and linkFromTheKeyboard() expects the original
    // address.
    Form4->Label5->Hint = QString::fromLatin1(TForm4::MakerWebAddress);
}

// The text in Hint must not show up as a tooltip, although it is a hint by name.
void TestForm4::linkHasNoTooltip() {
    QVERIFY(Form4->Label5->toolTip().isEmpty());
    QVERIFY(Form4->toolTip().isEmpty());
    // The event wants a position inside the label, so the label's own place is taken off the point
    // in the dialog.
    QHelpEvent help(QEvent::ToolTip, PointOver("Label5") - Form4->Label5->pos(),
                    Form4->Label5->mapToGlobal(QPoint(2, 2)));
    // Delivered directly, so that the test need not wait for the delay before a tooltip.
    QApplication::sendEvent(Form4->Label5, &help);
    QVERIFY(!QToolTip::isVisible());
}

// Tab brings the focus to the link, which shows it; Return or Space opens the page, and the
// dialog stays.
void TestForm4::linkFromTheKeyboard() {
    QVERIFY(QTest::qWaitForWindowActive(Form4));
    // The dialog itself holds the focus at first, so the link is not marked until Tab is pressed.
    QCOMPARE(QApplication::focusWidget(), Form4);
    QTest::keyClick(Form4, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form4->Label5);
    QVERIFY(Form4->Label5->FocusShown());
    QTest::keyClick(Form4->Label5, Qt::Key_Return);
    QTest::keyClick(Form4->Label5, Qt::Key_Space);
    const QUrl page(QString::fromLatin1(TForm4::MakerWebAddress));
    // One opening for each of the two keys; a key that also acted on release would give more.
    QCOMPARE(recorder_.Opened, (QList<QUrl>{page, page}));
    QVERIFY(Form4->isVisible());
    QVERIFY(program_->Recorder->Texts().isEmpty());
}

// A left click hides the dialog wherever it lands, except on the link. The right button does
// nothing.
void TestForm4::clicks_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("bare surface") << "bare" << int(Qt::LeftButton) << true;
    QTest::newRow("bare surface, top") << "bare-top" << int(Qt::LeftButton) << true;
    QTest::newRow("tea cup") << "Image1" << int(Qt::LeftButton) << true;
    for (const char* label : {"Label1", "Label2", "Label3", "Label4"}) {
        QTest::newRow(label) << label << int(Qt::LeftButton) << true;
    }
    QTest::newRow("link") << "Label5" << int(Qt::LeftButton) << false;
    QTest::newRow("right button on the surface") << "bare" << int(Qt::RightButton) << false;
    QTest::newRow("right button on a text") << "Label3" << int(Qt::RightButton) << false;
}

void TestForm4::clicks() {
    QFETCH(QString, where);
    QFETCH(int, button);
    QFETCH(bool, hidden);

    // Goes through the window, so a click on a text or on the cup has to be passed on by that
    // control for the dialog to hide.
    QTest::mouseClick(Form4->windowHandle(), Qt::MouseButton(button), {}, PointOver(where));
    QCOMPARE(Form4->isVisible(), !hidden);
    QCOMPARE(recorder_.Opened.size(), where == QLatin1String("Label5") ? 1 : 0);
    // Shown again, it is the same dialog, where it was.
    const QPoint place = Form4->pos();
    // For the rows that did not hide it, this call finds the dialog already visible and must not
    // move it either.
    Form4->Display();
    QCOMPARE(Form4->pos(), place);
}

// Reaching the link turns the underline on, and only the bare surface turns it off. Texts and
// picture leave it as it is, in both directions, so the result depends on the whole path and not
// just on its last place.
void TestForm4::underline_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<bool>("underlined");

    QTest::newRow("over the link") << QStringList{"Label5"} << true;
    QTest::newRow("link, then the bare surface") << QStringList{"Label5", "bare"} << false;
    QTest::newRow("link, then straight onto Label4") << QStringList{"Label5", "Label4"} << true;
    QTest::newRow("link, then over every text and the cup")
        << QStringList{"Label5", "Label4", "Label3", "Label2", "Label1", "Image1"} << true;
    // The counterpart of the row with every text: here the underline was off at the start, and it
    // stays off.
    QTest::newRow("texts alone do not underline") << QStringList{"Label2", "Image1"} << false;
    QTest::newRow("bare, link, text, bare")
        << QStringList{"bare", "Label5", "Label4", "bare-top"} << false;
    QTest::newRow("back onto the link") << QStringList{"Label5", "bare", "Label5"} << true;
}

void TestForm4::underline() {
    QFETCH(QStringList, moves);
    QFETCH(bool, underlined);

    // The state carries over from one move to the next; it is read once, at the end of the path.
    for (const QString& where : moves) {
        MoveOver(where);
    }
    QCOMPARE(LinkUnderlined(), underlined);
    QVERIFY(Form4->isVisible());
    // Moving over the link must not open it; that takes a click or a key.
    QVERIFY(recorder_.Opened.isEmpty());
}

void TestForm4::underlineOutlivesHiding() {
    MoveOver("Label5");
    QVERIFY(LinkUnderlined());
    // Out of the dialog without crossing the bare surface: still underlined.
    QTest::mouseMove(Form1->windowHandle(), QPoint(5, 5));
    QVERIFY(LinkUnderlined());
    Form4->close();
    QVERIFY(!Form4->isVisible());
    Form4->Display();
    // Neither hiding nor showing touches the underline: it waits for the next move over the bare
    // surface.
    QVERIFY(LinkUnderlined());
}

QTEST_MAIN(TestForm4)
#include "tst_form4.moc"
