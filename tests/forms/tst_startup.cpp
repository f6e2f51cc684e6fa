// What the start-up loads. The four windows are made and the main window is shown without any of
// Qt's image-format or icon-engine plugins: the first image a Qt program reads the ordinary way
// makes Qt load and query every image-format plugin, and an SVG icon made the ordinary way loads
// the SVG icon engine, milliseconds of every start for pictures the program draws itself.

#include "Controls.h"
#include "ProgramFixture.h"
#include "Unit1.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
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

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mainWindowComesUpWithoutImagePlugins();
};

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

    // The check sees such plugins: an image read the ordinary way brings them in.
    QFile picture(QStringLiteral(":/pictures/tea.svg"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QBuffer bytes;
    bytes.setData(picture.readAll());
    QImageReader reader(&bytes);
    QCOMPARE(reader.format(), QByteArray("svg"));
    QVERIFY(!LoadedImagePlugins().isEmpty());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
