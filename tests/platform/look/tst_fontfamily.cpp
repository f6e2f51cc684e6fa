// The family a font named by the program is drawn in: the named family where it is installed,
// and otherwise the very family Qt draws when it is asked for the missing name itself, so that
// looking the stand-in up first changes nothing on the screen.

#include "platform/controls/Controls.h"
#include "platform/look/FontFamily.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

class TestFontFamily : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawnAsQtDrawsTheNameItself_data();
    void drawnAsQtDrawsTheNameItself();
    void anInstalledFamilyIsUsedAsItIs();
    void theAnswerIsKept();
};

void TestFontFamily::drawnAsQtDrawsTheNameItself_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    // The program's two families (missing on most Linux desktops), a metric alias of
    // fontconfig's, a name it knows nothing of, and an installed family in other letter case.
    QTest::newRow("the main window's font") << QStringLiteral("MS Sans Serif") << 11 << false;
    QTest::newRow("the clock's font") << QStringLiteral("Verdana") << 48 << true;
    QTest::newRow("a metric alias") << QStringLiteral("Times New Roman") << 13 << false;
    QTest::newRow("a name nobody knows") << QStringLiteral("Zovudaz Nowhere Sans") << 11 << false;
    QTest::newRow("installed, other case") << QStringLiteral("dejavu sans") << 11 << true;
}

void TestFontFamily::drawnAsQtDrawsTheNameItself() {
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    // What Qt draws when it is given the name as it stands.
    QFont asked(family);
    asked.setStyleHint(QFont::SansSerif);
    asked.setPixelSize(pixelSize);
    asked.setBold(bold);
    const QFont looked = PixelFont(family, pixelSize, bold);
    QCOMPARE(QFontInfo(looked).family(), QFontInfo(asked).family());
    QCOMPARE(QFontInfo(looked).pixelSize(), pixelSize);
    QCOMPARE(QFontInfo(looked).bold(), bold);
    // The stand-in is an installed family, named as the font list names it.
    QVERIFY2(QFontDatabase::families().contains(InstalledFamily(family), Qt::CaseInsensitive),
             qPrintable(InstalledFamily(family)));
}

void TestFontFamily::anInstalledFamilyIsUsedAsItIs() {
    // Every installed family stands for itself, the program's two where a desktop has them.
    const QStringList installed = QFontDatabase::families();
    QVERIFY(!installed.isEmpty());
    for (const QString& family : installed) {
        QCOMPARE(InstalledFamily(family), family);
    }
}

void TestFontFamily::theAnswerIsKept() {
    const QString first = InstalledFamily(QStringLiteral("Verdana"));
    QCOMPARE(InstalledFamily(QStringLiteral("Verdana")), first);
    QCOMPARE(PixelFont(QStringLiteral("Verdana"), 11).family(), first);
}

QTEST_MAIN(TestFontFamily)
#include "tst_fontfamily.moc"
