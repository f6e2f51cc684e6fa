// The program's own title bar: its buttons do what the compositor's would, where the desktop's
// layout puts them, a double-click does nothing, and a drag moves the window (by itself, where
// no window system takes the drag on, as here offscreen). Here there is no bus: the bar has its
// own layout.

#include "platform/desktop/TitleBar.h"

#include <QCloseEvent>
#include <QPointer>
#include <QStringList>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A small window of a fixed size, with a child at a known place, that counts its close events.
class TWindow : public QWidget {
public:
    explicit TWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {
        setFixedSize(200, 80);
        child = new QWidget(this);
        child->setGeometry(10, 20, 30, 40);
    }
    QWidget* child = nullptr;
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

constexpr Qt::WindowFlags MainFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                      Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags DialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

class TestTitleBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void frameAroundTheClientArea_data();
    void frameAroundTheClientArea();
    void buttonsWhereTheLayoutSays_data();
    void buttonsWhereTheLayoutSays();
    void actions_data();
    void actions();
    void dragMovesTheWindow();
};

void TestTitleBar::frameAroundTheClientArea_data() {
    QTest::addColumn<bool>("dialog");
    QTest::newRow("main window") << false;
    QTest::newRow("dialog") << true;
}

// The window grows by the frame; its child keeps its place in the client area; the bar has the
// buttons the window's flags ask for, and never a maximise button.
void TestTitleBar::frameAroundTheClientArea() {
    QFETCH(bool, dialog);
    TWindow window(dialog ? DialogFlags : MainFlags);
    PutOwnTitleBar(&window);
    PutOwnTitleBar(&window); // a second time changes nothing
    QVERIFY((window.windowFlags() & Qt::FramelessWindowHint) != 0);
    QCOMPARE(window.size(), QSize(202, 111));
    QCOMPARE(window.child->mapTo(&window, QPoint(0, 0)), QPoint(11, 50));
    QCOMPARE(window.child->size(), QSize(30, 40));
    const QList<TTitleBar*> bars = window.findChildren<TTitleBar*>();
    QCOMPARE(bars.size(), 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bars[0]->geometry(), QRect(0, 0, 202, 30));
    QStringList buttons;
    for (const TTitleButton* button : bars[0]->findChildren<TTitleButton*>()) {
        buttons << button->accessibleName();
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(bars[0]->rect().contains(button->geometry()));
    }
    buttons.sort();
    const QStringList expected =
        dialog ? QStringList{QStringLiteral("Fermer")}
               : QStringList{QStringLiteral("Fermer"), QStringLiteral("Réduire")};
    QCOMPARE(buttons, expected);
}

namespace {

// The bar's visible buttons, left side and right side from left to right: "Fermer,Réduire|".
QString Sides(const TTitleBar* bar) {
    QList<const TTitleButton*> shown;
    for (const TTitleButton* button : bar->findChildren<TTitleButton*>()) {
        if (!button->isHidden()) {
            shown << button;
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const TTitleButton* a, const TTitleButton* b) { return a->x() < b->x(); });
    QStringList left;
    QStringList right;
    for (const TTitleButton* button : shown) {
        (button->geometry().center().x() < bar->width() / 2 ? left : right)
            << button->accessibleName();
    }
    return left.join(QLatin1Char(',')) + QLatin1Char('|') + right.join(QLatin1Char(','));
}

} // namespace

void TestTitleBar::buttonsWhereTheLayoutSays_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("GNOME's default") << "appmenu:close"
                                     << "|Fermer"
                                     << "|Fermer";
    QTest::newRow("on the left") << "close,minimize:"
                                 << "Fermer,Réduire|"
                                 << "Fermer|";
    QTest::newRow("both sides, no maximise") << "close:minimize,maximize"
                                             << "Fermer|Réduire"
                                             << "Fermer|";
    QTest::newRow("all three on the right") << "appmenu:minimize,maximize,close"
                                            << "|Réduire,Fermer"
                                            << "|Fermer";
    QTest::newRow("no colon: the left side") << "minimize,close"
                                             << "Réduire,Fermer|"
                                             << "Fermer|";
    QTest::newRow("spaces and a button named twice") << " close , minimize :close"
                                                     << "Fermer,Réduire|"
                                                     << "Fermer|";
    QTest::newRow("none of the bar's") << "appmenu:maximize"
                                       << "|"
                                       << "|";
}

// Each button where the layout puts it, within the bar, none over another; minimise only on the
// main window; back to minimise and close on the right with the default.
void TestTitleBar::buttonsWhereTheLayoutSays() {
    QFETCH(QString, layout);
    QFETCH(QString, main);
    QFETCH(QString, dialog);
    for (const bool isDialog : {false, true}) {
        TWindow window(isDialog ? DialogFlags : MainFlags);
        PutOwnTitleBar(&window);
        auto* bar = window.findChild<TTitleBar*>();
        QVERIFY(bar != nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->SetLayout(TButtonLayout::Parse(layout));
        QCOMPARE(Sides(bar), isDialog ? dialog : main);
        QList<QRect> taken;
        for (const TTitleButton* button : bar->findChildren<TTitleButton*>()) {
            if (!button->isHidden()) {
                QVERIFY(bar->rect().contains(button->geometry()));
                for (const QRect& other : taken) {
                    QVERIFY(!other.intersects(button->geometry()));
                }
                taken << button->geometry();
            }
        }
        bar->SetLayout(TButtonLayout::Default());
        QCOMPARE(Sides(bar),
                 isDialog ? QStringLiteral("|Fermer") : QStringLiteral("|Réduire,Fermer"));
    }
}

void TestTitleBar::actions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("closes");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("close button") << QStringLiteral("close") << 1 << false;
    QTest::newRow("minimise button") << QStringLiteral("minimise") << 0 << true;
    QTest::newRow("double-click on the bar") << QStringLiteral("double-click") << 0 << false;
}

void TestTitleBar::actions() {
    QFETCH(QString, action);
    QFETCH(int, closes);
    QFETCH(bool, minimised);
    TWindow window(MainFlags);
    PutOwnTitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    auto* bar = window.findChild<TTitleBar*>();
    QVERIFY(bar != nullptr);
    if (action == QLatin1String("close")) {
        QTest::mouseClick(bar->CloseButton(), Qt::LeftButton);
    } else if (action == QLatin1String("minimise")) {
        QTest::mouseClick(bar->MinimiseButton(), Qt::LeftButton);
    } else {
        QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(100, 15));
    }
    QCOMPARE(window.closes, closes);
    QCOMPARE(window.isVisible(), closes == 0);
    QCOMPARE((window.windowState() & Qt::WindowMinimized) != 0, minimised);
    QVERIFY((window.windowState() & Qt::WindowMaximized) == 0);
    QCOMPARE(window.geometry(), before);
}

// Pressed on the bar, away from its buttons, and moved: the window follows the pointer.
void TestTitleBar::dragMovesTheWindow() {
    TWindow window(DialogFlags);
    PutOwnTitleBar(&window);
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* bar = window.findChild<TTitleBar*>();
    const QPoint start = window.pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(60, 15));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 40), bar->mapToGlobal(QPointF(100, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 40));
    QCOMPARE(window.pos(), start + QPoint(40, 25));
    QCOMPARE(window.size(), QSize(202, 111));
}

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
