// The yardstick for start-up time and memory: the smallest Qt Widgets program with a main window,
// built with the same compiler, flags and Qt as Zovudaz.
//
// With --stages it writes the stages of its start-up to standard error as the tick probe does
// ("phase NAME NS" on CLOCK_MONOTONIC): static-init, main (entered), qapplication, window (made),
// show (its first show event).

#include "BaselineWindow.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>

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
    const bool stages = argc > 1 && std::strcmp(argv[argc - 1], "--stages") == 0;
    QApplication app(argc, argv);
    const long long applicationNs = NowNs();
    QMainWindow window;
    SetUpBaselineWindow(window);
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
