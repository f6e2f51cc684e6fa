// The start-up: the windows in the shell's order, the dialogs after the main window's first paint,
// and what an assistive technology's press does before they exist. What the start-up loads: the
// four windows are made and the main window is shown without any of Qt's image-format or
// icon-engine plugins: the first image a Qt program reads the ordinary way
// makes Qt load and query every image-format plugin, and an SVG icon made the ordinary way loads
// the SVG icon engine, milliseconds of every start for pictures the program draws itself.

#include "ProgramFixture.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "platform/look/PictureIcon.h"

#include <QAccessible>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <link.h>

using namespace zovudaz_test;

namespace {

// The plugins of these kinds mapped into the process now.
QStringList LoadedImagePlugins() {
    QStringList found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.contains(QLatin1String("/imageformats/")) ||
                path.contains(QLatin1String("/iconengines/"))) {
                static_cast<QStringList*>(data)->append(path);
            }
            return 0;
        },
        &found);
    return found;
}

// Notes, at the main window's first paint, whether any dialog exists yet.
class TFirstPaint : public QObject {
public:
    bool Painted = false;
    bool DialogsThen = false;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Painted) {
            Painted = true;
            DialogsThen = Form2 != nullptr || Form3 != nullptr || Form4 != nullptr;
        }
        return false;
    }
};

// The settings file as the program ships it, so that the start-up has nothing to report.
bool WriteSettings(const TProgram& program) {
    return program.Folder.Write(QStringLiteral("Zovudaz.ini"), BuiltInSettingsFile());
}

QList<QWidget*> Dialogs() {
    return {Form2, Form3, Form4};
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowsComeInTheShellsOrder();
    void pressBeforeTheDialogsExist_data();
    void pressBeforeTheDialogsExist();
    void mainWindowComesUpWithoutImagePlugins();
};

void TestStartup::windowsComeInTheShellsOrder() {
    TProgram program;
    QVERIFY(WriteSettings(program));
    QCOMPARE(Application->Forms(), QList<QWidget*>{Form1});
    QVERIFY(Form2 == nullptr && Form3 == nullptr && Form4 == nullptr);
    QVERIFY(!Form1->isVisible());

    TFirstPaint paint;
    Form1->installEventFilter(&paint);
    QVERIFY(program.Show());
    Form1->removeEventFilter(&paint);
    QVERIFY(paint.Painted);
    QVERIFY2(!paint.DialogsThen, "a dialog was made before the main window's first paint");
    QCOMPARE(Application->Forms(), (QList<QWidget*>{Form1, Form2, Form3, Form4}));
    QCOMPARE(Application->MainForm.data(), static_cast<QWidget*>(Form1));
    for (QWidget* dialog : Dialogs()) {
        QVERIFY(!dialog->isVisible());
    }
    QCOMPARE(program.Recorder->Texts(), QStringList());
}

void TestStartup::pressBeforeTheDialogsExist_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("the eighth picture") << "Image8";
    QTest::newRow("Options") << "Options1";
    QTest::newRow("A propos") << "APropos1";
}

void TestStartup::pressBeforeTheDialogsExist() {
    // While the dialogs wait for the main window's first paint, clicks and keys wait in the
    // queue; an assistive technology's requests come over the bus and are served meanwhile. Its
    // press on a control that opens a dialog does nothing until the dialog exists.
    QFETCH(QString, control);
    TProgram program;
    QVERIFY(WriteSettings(program));
    bool dialogsMissing = false;
    QTimer::singleShot(0, Form1, [&] {
        dialogsMissing = Form2 == nullptr && Form3 == nullptr && Form4 == nullptr;
        if (control == QLatin1String("Image8")) {
            QAccessible::queryAccessibleInterface(Form1->Image8)
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        } else {
            (control == QLatin1String("Options1") ? Form1->Options1 : Form1->APropos1)->trigger();
        }
    });
    QVERIFY(program.Show());
    QVERIFY2(dialogsMissing, "the press came after the dialogs were made");
    QCOMPARE(program.Recorder->Texts(), QStringList());
    QCOMPARE(Application->Forms().size(), 4);
    for (QWidget* dialog : Dialogs()) {
        QVERIFY(!dialog->isVisible());
    }
}

void TestStartup::mainWindowComesUpWithoutImagePlugins() {
    QCOMPARE(LoadedImagePlugins(), QStringList());
    {
        TProgram program;
        QVERIFY(program.Show());
        QCoreApplication::processEvents();
        QCOMPARE(LoadedImagePlugins(), QStringList());

        // The window's icon and the menu bar's overflow button are the program's own drawings.
        QList<QSize> sizes;
        for (const int side : PictureIconSizes) {
            sizes.append(QSize(side, side));
        }
        QCOMPARE(Form1->windowIcon().availableSizes(), sizes);
        auto* overflow = Form1->MainMenu1->findChild<QToolButton*>();
        QVERIFY(overflow != nullptr);
        QCOMPARE(overflow->icon().availableSizes(), sizes);
    }

    // The check sees such plugins: an image read the ordinary way brings them in. This takes Qt's
    // SVG image plugin, which the program needs only for a picture at a size not drawn when it
    // was built, and which Debian 13 ships on its own, in qt6-svg-plugins
    // (scripts/install-deps.sh installs it; without it the format here is "").
    QFile picture(QStringLiteral(":/pictures/tea.svg"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QBuffer bytes;
    bytes.setData(picture.readAll());
    QImageReader reader(&bytes);
    QCOMPARE(reader.format(), QByteArray("svg"));
    QVERIFY(!LoadedImagePlugins().isEmpty());
}

QTEST_MAIN(TestStartup)
#include "tst_program.moc"
