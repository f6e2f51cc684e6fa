// The desktop's button layout, read from a settings portal on a private bus: a portal with
// ReadOne, an older one with Read alone, one without the setting, none at all; and the title bar
// following the desktop as it changes.

#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/TitleBar.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtTest>

#include <memory>

namespace {

// The fake portal answers D-Bus calls from fields that each test sets, so one object plays a
// current portal, an older one or one that lacks the key. TDesktopButtonLayout and the title bar
// reach it over the session bus, and the recorded calls show which methods were tried and in what
// order. Its slots run in the test's own thread, so replies come only while a test lets the event
// loop run. Once registered, the portal stays for the rest of the run, which makes the order of
// the data rows matter.
class TFakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QString Layout;
    bool HasReadOne = true;
    bool HasSetting = true;
    QStringList Calls;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) {
        Calls << QStringLiteral("ReadOne");
        // The slot is exported even when the portal plays an old one, so the bus would not refuse
        // the call itself: the error is sent by hand. Qt D-Bus ignores the returned value once an
        // error reply has been sent.
        if (!HasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        if (!Found(nameSpace, key)) {
            return {};
        }
        return QDBusVariant(Layout);
    }
    // As the portals before ReadOne answer: the value in one more variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        Calls << QStringLiteral("Read");
        if (!Found(nameSpace, key)) {
            return {};
        }
        // QVariant::fromValue keeps the inner QDBusVariant as a value of its own. Passing it
        // straight to the outer constructor would only copy it, and the reply would have a single
        // layer.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(Layout)));
    }

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    // On false the error reply has already gone out, so the calling slot has only to return an
    // empty value.
    bool Found(const QString& nameSpace, const QString& key) {
        if (HasSetting && nameSpace == QLatin1String("org.gnome.desktop.wm.preferences") &&
            key == QLatin1String("button-layout")) {
            return true;
        }
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return false;
    }
};

// "close,minimize:"-like, for comparing layouts.
QString Text(const TButtonLayout& layout) {
    // The colon is written even when a side has no buttons, so a lone close button on the right
    // reads ":close".
    auto side = [](const std::vector<TTitleButton::TKind>& kinds) {
        QStringList names;
        for (const TTitleButton::TKind kind : kinds) {
            names << (kind == TTitleButton::TKind::Close ? QStringLiteral("close")
                                                         : QStringLiteral("minimize"));
        }
        return names.join(QLatin1Char(','));
    };
    return side(layout.Left) + QLatin1Char(':') + side(layout.Right);
}

} // namespace

class TestButtonLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void readFromThePortal_data();
    void readFromThePortal();
    void theBarFollowsTheDesktop();

private:
    void Publish();

    TFakePortal portal_;
    bool published_ = false;
};

void TestButtonLayout::initTestCase() {
    // A failure here makes Qt Test skip the test functions.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
             "run under with-private-buses.sh");
}

// Qt Test runs this before each data row too. Layout and the registration on the bus are left as
// they were, so each test sets Layout itself.
void TestButtonLayout::init() {
    portal_.Calls.clear();
    portal_.HasReadOne = true;
    portal_.HasSetting = true;
}

// The portal comes up at the first test that wants it and stays up: the cases without one come
// first.
void TestButtonLayout::Publish() {
    if (published_) {
        return;
    }
    // A named connection gives the portal its own unique name on the bus, apart from the default
    // session connection.
    QDBusConnection portal =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    QVERIFY(portal.isConnected());
    // The object is registered before the service name is taken, so whoever sees the name appear
    // finds the object already there.
    QVERIFY(
        portal.registerObject(QLatin1String(TDesktopButtonLayout::Path), &portal_,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(portal.registerService(QLatin1String(TDesktopButtonLayout::Service)));
    published_ = true;
}

void TestButtonLayout::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}

void TestButtonLayout::readFromThePortal_data() {
    QTest::addColumn<QString>("portal");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("calls");
    const QStringList readOne{QStringLiteral("ReadOne")};
    const QStringList both{QStringLiteral("ReadOne"), QStringLiteral("Read")};
    QTest::newRow("no portal") << "none"
                               << ""
                               << ":minimize,close" << QStringList();
    // The word "appmenu" stands for no button here: it is dropped, the left side stays empty and
    // ":close" remains.
    QTest::newRow("ReadOne") << "ReadOne"
                             << "appmenu:close"
                             << ":close" << readOne;
    // ReadOne is refused as an unknown method, which leads to the second call, Read.
    QTest::newRow("Read alone, the value wrapped twice") << "Read"
                                                         << "close,minimize:"
                                                         << "close,minimize:" << both;
    // A setting that is not found ends the asking: Read is not tried after it, so one call is
    // expected.
    QTest::newRow("no such setting") << "no setting"
                                     << ""
                                     << ":minimize,close" << readOne;
    QTest::newRow("an empty value") << "ReadOne"
                                    << ""
                                    << ":minimize,close" << readOne;
}

void TestButtonLayout::readFromThePortal() {
    QFETCH(QString, portal);
    QFETCH(QString, layout);
    QFETCH(QString, expected);
    QFETCH(QStringList, calls);
    portal_.Layout = layout;
    // Only "Read" turns ReadOne off, and only "no setting" removes the key.
    portal_.HasReadOne = portal != QLatin1String("Read");
    portal_.HasSetting = portal != QLatin1String("no setting");
    if (portal != QLatin1String("none")) {
        Publish();
    } else {
        QVERIFY(!published_);
    }
    TDesktopButtonLayout desktop;
    QSignalSpy changed(&desktop, &TDesktopButtonLayout::Changed);
    desktop.Ask();
    QVERIFY(!desktop.Settled()); // nothing is waited for
    QTRY_VERIFY(desktop.Settled());
    QCOMPARE(Text(desktop.Layout()), expected);
    QCOMPARE(portal_.Calls, calls);
    // ":minimize,close" is also the layout held without an answer, so arriving at it is no change.
    // "close,minimize:" differs from it and gives one signal.
    QCOMPARE(changed.size(), expected == QLatin1String(":minimize,close") ? 0 : 1);
    desktop.Ask(); // once only
    QTRY_COMPARE(portal_.Calls, calls);
}

// The program's own bars take the desktop's layout when it comes, and its changes after.
void TestButtonLayout::theBarFollowsTheDesktop() {
    portal_.Layout = QStringLiteral("close,minimize:");
    Publish();
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(200, 80);
    PutOwnTitleBar(&window);
    auto* bar = window.findChild<TTitleBar*>();
    QVERIFY(bar != nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto leftOf = [bar](const TTitleButton* button) {
        return !button->isHidden() && button->x() < bar->width() / 2;
    };
    QTRY_VERIFY(leftOf(bar->CloseButton()) && leftOf(bar->MinimiseButton()));
    QVERIFY(bar->CloseButton()->x() < bar->MinimiseButton()->x());

    // The object was exported with its signals, so emitting here sends the change over the bus.
    Q_EMIT portal_.SettingChanged(QStringLiteral("org.gnome.desktop.wm.preferences"),
                                  QStringLiteral("button-layout"),
                                  QDBusVariant(QStringLiteral("appmenu:close")));
    QTRY_VERIFY(bar->MinimiseButton()->isHidden());
    QVERIFY(!bar->CloseButton()->isHidden() && !leftOf(bar->CloseButton()));
    // QRect::right() is the last column inside the button, so six columns stay free: in a bar 200
    // wide the button ends at 193, leaving 194 to 199.
    QCOMPARE(bar->CloseButton()->geometry().right(), bar->width() - 7);

    // The same signal from another sender is not the portal's word. It reaches the bus before
    // the portal's next change (a round trip to the bus after it), so it would be heard first.
    QSignalSpy changes(&TDesktopButtonLayout::Desktop(), &TDesktopButtonLayout::Changed);
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    // Path, interface and member match the portal's signal, so only the sender tells them apart.
    QDBusMessage impostor = QDBusMessage::createSignal(
        QLatin1String(TDesktopButtonLayout::Path), QLatin1String(TDesktopButtonLayout::Interface),
        QStringLiteral("SettingChanged"));
    impostor << QStringLiteral("org.gnome.desktop.wm.preferences")
             << QStringLiteral("button-layout")
             << QVariant::fromValue(QDBusVariant(QStringLiteral("close,minimize:")));
    QVERIFY(other.send(impostor));
    // This call blocks until the bus replies. The bus handles one connection's messages in order,
    // so by then it has handled the signal sent just before.
    QVERIFY(other.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    // This layout differs from both the current one and the impostor's: the minimise button must
    // come back, and on the right.
    Q_EMIT portal_.SettingChanged(QStringLiteral("org.gnome.desktop.wm.preferences"),
                                  QStringLiteral("button-layout"),
                                  QDBusVariant(QStringLiteral("appmenu:minimize,close")));
    QTRY_VERIFY(!bar->MinimiseButton()->isHidden());
    QVERIFY(!leftOf(bar->MinimiseButton()) && !leftOf(bar->CloseButton()));
    // Had the impostor's layout been taken, there would be two changes by now.
    QCOMPARE(changes.size(), 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

QTEST_MAIN(TestButtonLayout)
#include "tst_buttonlayout.moc"
