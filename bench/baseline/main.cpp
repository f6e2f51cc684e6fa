// The yardstick for start-up time and memory: the smallest Qt Widgets program with a main window,
// built with the same compiler, flags and Qt as Zovudaz.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zovudaz baseline"));
    auto* label = new QLabel(QStringLiteral("00:00"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(332, 160);
    window.show();
    return app.exec();
}
