// The yardstick for start-up time and memory: the smallest Qt Widgets program with a main window,
// built with the same compiler, flags and Qt as Zovudaz.
//
//   baseline [--bare] [--count] [--stages]
//
// It shows one label "00:00"; with --bare, no label at all: the bare window. With --count, a
// 1-second QTimer counts a clock down from 10:00 in the label (or, bare, only fires), the yardstick
// for what a countdown's tick costs.
//
// With --stages it writes the stages of its start-up to standard error as the tick probe does
// ("phase NAME NS" on CLOCK_MONOTONIC): static-init, main (entered), qapplication, window (made),
// show (its first show event).

#include "BaselineWindow.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Static initialisation of the executable runs once its libraries are loaded and linked.
const long long staticInitNs = NowNs();

class TShowStamp : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && shownNs == 0) {
            shownNs = NowNs();
            std::fprintf(stderr, "phase show %lld\n", shownNs);
        }
        return false;
    }
    long long shownNs = 0;
};

} // namespace

int main(int argc, char** argv) {
    const long long mainNs = NowNs();
    bool stages = false;
    bool bare = false;
    bool count = false;
    for (int k = 1; k < argc; ++k) {
        stages = stages || std::strcmp(argv[k], "--stages") == 0;
        bare = bare || std::strcmp(argv[k], "--bare") == 0;
        count = count || std::strcmp(argv[k], "--count") == 0;
    }
    QApplication app(argc, argv);
    const long long applicationNs = NowNs();
    QMainWindow window;
    QLabel* const label = SetUpBaselineWindow(window, !bare);
    QTimer beat;
    int left = 600;
    if (count) {
        QObject::connect(&beat, &QTimer::timeout, [label, &left] {
            left = left > 0 ? left - 1 : 599;
            if (label != nullptr) {
                label->setText(QStringLiteral("%1:%2")
                                   .arg(left / 60, 2, 10, QLatin1Char('0'))
                                   .arg(left % 60, 2, 10, QLatin1Char('0')));
            }
        });
        beat.start(1000);
    }
    TShowStamp showStamp;
    if (stages) {
        std::fprintf(stderr,
                     "phase static-init %lld\nphase main %lld\nphase qapplication %lld\n"
                     "phase window %lld\n",
                     staticInitNs, mainNs, applicationNs, NowNs());
        window.installEventFilter(&showStamp);
    }
    window.show();
    return app.exec();
}
