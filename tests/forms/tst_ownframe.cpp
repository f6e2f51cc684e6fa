// The program's own frame on each of its windows (drawn where the compositor draws no title
// bars): the client area keeps its size, every control keeps its place in it and the tab order
// stays as it was; the bar has a minimise button on the main window only, and no maximise button
// anywhere.

#include "ProgramTest.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/desktop/TitleBar.h"

#include <QMessageBox>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace zovudaz_test;

namespace {

// The frame's own widgets: the bar and what it holds, the border, the client area's holder.
bool PartOfTheFrame(const QWidget* widget, const QWidget* window) {
    if (widget->objectName().startsWith(QLatin1String("OwnFrame"))) {
        return true;
    }
    for (const QWidget* at = widget; at != nullptr && at != window; at = at->parentWidget()) {
        if (qobject_cast<const TTitleBar*>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

// Every named control of the window, with its place in the client area (whose corner is at
// `clientCorner` in the window).
QStringList Places(const QWidget* window, QPoint clientCorner) {
    QStringList places;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || PartOfTheFrame(widget, window)) {
            continue;
        }
        const QRect place(widget->mapTo(window, QPoint(0, 0)) - clientCorner, widget->size());
        places << QStringLiteral("%1 %2,%3 %4x%5")
                      .arg(widget->objectName())
                      .arg(place.x())
                      .arg(place.y())
                      .arg(place.width())
                      .arg(place.height());
    }
    places.sort();
    return places;
}

// The controls that Tab reaches, in the order it reaches them.
QStringList TabOrder(QWidget* window) {
    QStringList order;
    QWidget* at = window;
    do {
        at = at->nextInFocusChain();
        if ((at->focusPolicy() & Qt::TabFocus) != 0 && at->isVisibleTo(window)) {
            order << at->objectName() + QLatin1Char('/') + at->metaObject()->className();
        }
    } while (at != window);
    return order;
}

QWidget* WindowNamed(const QString& name, std::unique_ptr<QMessageBox>& box) {
    if (name == QLatin1String("main window")) {
        return Form1;
    }
    if (name == QLatin1String("Temps Maxi")) {
        return Form2;
    }
    if (name == QLatin1String("Options")) {
        return Form3;
    }
    if (name == QLatin1String("A Propos")) {
        return Form4;
    }
    // Made as the failure box is.
    box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Zovudaz"),
                                        QStringLiteral("Le fichier son ./chimes.wav est "
                                                       "introuvable."),
                                        QMessageBox::Ok);
    box->setObjectName(QStringLiteral("FailureBox"));
    return box.get();
}

} // namespace

class TestOwnFrame : public TProgramTest {
    Q_OBJECT

public:
    TestOwnFrame() : TProgramTest(TBetweenTests::Keep) {}

private Q_SLOTS:
    void framedWindowsKeepTheirClientArea_data();
    void framedWindowsKeepTheirClientArea();
    void aboutStillHidesOnAClickOnItsSurface();
};

void TestOwnFrame::framedWindowsKeepTheirClientArea_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("buttons");
    const QStringList closeOnly{QStringLiteral("Fermer")};
    QTest::newRow("main window") << QStringLiteral("main window")
                                 << QStringList{QStringLiteral("Réduire"),
                                                QStringLiteral("Fermer")};
    QTest::newRow("Temps Maxi") << QStringLiteral("Temps Maxi") << closeOnly;
    QTest::newRow("Options") << QStringLiteral("Options") << closeOnly;
    QTest::newRow("A Propos") << QStringLiteral("A Propos") << closeOnly;
    QTest::newRow("failure box") << QStringLiteral("failure box") << closeOnly;
}

void TestOwnFrame::framedWindowsKeepTheirClientArea() {
    QFETCH(QString, window);
    QFETCH(QStringList, buttons);
    std::unique_ptr<QMessageBox> box;
    QWidget* framed = WindowNamed(window, box);
    framed->show();
    QVERIFY(QTest::qWaitForWindowExposed(framed));
    const QSize size = framed->size();
    const QStringList places = Places(framed, QPoint(0, 0));
    const QStringList tabOrder = TabOrder(framed);
    QVERIFY2(places.size() >= 3, qPrintable(places.join(QLatin1Char('\n'))));

    framed->hide();
    PutOwnTitleBar(framed);
    framed->show();
    QVERIFY(QTest::qWaitForWindowExposed(framed));

    const QMargins frame = OwnFrameMargins;
    QCOMPARE(framed->size(), size.grownBy(frame));
    QCOMPARE(Places(framed, QPoint(frame.left(), frame.top())), places);
    QCOMPARE(TabOrder(framed), tabOrder);
    auto* bar = framed->findChild<TTitleBar*>();
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->geometry(), QRect(0, 0, framed->width(), frame.top()));
    QStringList shown;
    std::vector<const TTitleButton*> titleButtons;
    for (const TTitleButton* button : bar->findChildren<TTitleButton*>()) {
        titleButtons.push_back(button);
    }
    std::sort(titleButtons.begin(), titleButtons.end(),
              [](const TTitleButton* a, const TTitleButton* b) { return a->x() < b->x(); });
    for (const TTitleButton* button : titleButtons) {
        shown << button->accessibleName();
    }
    QCOMPARE(shown, buttons);
    framed->hide();
}

// About hides on a click on its bare surface, which now lies in the frame's client area; a click
// on the bar moves nothing and hides nothing.
void TestOwnFrame::aboutStillHidesOnAClickOnItsSurface() {
    PutOwnTitleBar(Form4);
    Form4->Display();
    QVERIFY(QTest::qWaitForWindowExposed(Form4));
    auto* bar = Form4->findChild<TTitleBar*>();
    QVERIFY(bar != nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(40, 15));
    QVERIFY(Form4->isVisible());
    const QMargins frame = OwnFrameMargins;
    QTest::mouseClick(Form4->windowHandle(), Qt::LeftButton, {},
                      QPoint(176 + frame.left(), 112 + frame.top()));
    QTRY_VERIFY(!Form4->isVisible());
}

QTEST_MAIN(TestOwnFrame)
#include "tst_ownframe.moc"
