// tickprobe: Zovudaz itself, made and run by the program's own RunProgram, with a recorder on the
// main window's one-second timer and on the tea picture's click, added through its hooks.
//
//   tickprobe TICKS_FILE
//
// Each event is stamped with CLOCK_MONOTONIC as the window's handler is entered and written to
// TICKS_FILE, one line each, when the probe ends:
//
//   click NS                          the tea picture's click handler is entered
//   tick N NS AFTER_NS ACTIVE         Timer1Timer entered / returned; ACTIVE 0 once the timer is
//   off
//
// On standard error, the stages of the start-up: "phase NAME NS" for static-init, main (entered),
// qapplication, application (the program's application object made), form1 (made, the chime
// opened), show (its first show event) and forms (the dialogs made, after the main window's first
// paint).
//
// With TICKPROBE_PAINTS=1 in the environment, every paint event and every window's update request
// is written to standard error as it comes ("paint NS CLASS NAME X,Y WxH" and "update NS NAME"),
// to see what a tick repaints.
//
// Four seconds after the tick that switched the timer off (the chime has started by then), the
// probe quits as "Quitter" does.

#include "forms/Program.h"
#include "forms/Unit1.h"
#include "forms/Unit4.h"
#include "platform/shell/Application.h"
#include "platform/sound/MediaPlayer.h"
// The probe is built against older trees too (bench/run.sh --source), from before the fonts' early
// set-up.
#if __has_include("platform/look/FontSetUp.h")
#include "platform/look/FontSetUp.h"
#define ZOVUDAZ_HAS_FONT_SET_UP 1
#else
#define ZOVUDAZ_HAS_FONT_SET_UP 0
#endif

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct TTick {
    std::int64_t entered;
    std::int64_t returned;
    bool active;
};

void Phase(const char* name) {
    std::fprintf(stderr, "phase %s %lld\n", name, static_cast<long long>(NowNs()));
}

// Static initialisation of the executable runs once its libraries are loaded and linked.
const bool staticInit = (Phase("static-init"), true);

// Stamps the main window's first show event.
class TShowStamp : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == Form1 && !shown_) {
            shown_ = true;
            Phase("show");
        }
        return false;
    }

private:
    bool shown_ = false;
};

// Writes out each paint event and each window's update request.
class TPaintLog : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            std::fprintf(stderr, "paint %lld %s %s %d,%d %dx%d\n", static_cast<long long>(NowNs()),
                         watched->metaObject()->className(), qPrintable(watched->objectName()),
                         r.x(), r.y(), r.width(), r.height());
        } else if (event->type() == QEvent::UpdateRequest) {
            std::fprintf(stderr, "update %lld %s\n", static_cast<long long>(NowNs()),
                         qPrintable(watched->objectName()));
        }
        return false;
    }
};

std::int64_t clickNs = 0;
std::int64_t releasedNs = 0;
std::vector<TTick> ticks;

struct THeartbeat {
    std::int64_t lastTick = 0;
    std::int64_t previous = 0;
    std::int64_t longest = 0;
    std::int64_t longestFrom = 0;
} heartbeat;

void WatchAfterLastTick(std::int64_t lastTick) {
    heartbeat.lastTick = lastTick;
    heartbeat.previous = NowNs();
    auto* beat = new QTimer(qApp);
    beat->setTimerType(Qt::PreciseTimer);
    beat->setInterval(5);
    QObject::connect(beat, &QTimer::timeout, [] {
        const std::int64_t now = NowNs();
        if (now - heartbeat.previous > heartbeat.longest) {
            heartbeat.longest = now - heartbeat.previous;
            heartbeat.longestFrom = heartbeat.previous;
        }
        heartbeat.previous = now;
    });
    beat->start();
    QTimer::singleShot(4000, [] { Application->Terminate(); });
}

void Record(TForm1* form) {
    ticks.reserve(4000);
    const TNotifyEvent onTimer = form->Timer1->OnTimer;
    TTimer* timer = form->Timer1;
    form->Timer1->OnTimer = [onTimer, timer](QObject* sender) {
        const std::int64_t entered = NowNs();
        onTimer(sender);
        const std::int64_t returned = NowNs();
        ticks.push_back({entered, returned, timer->Enabled()});
        if (!timer->Enabled()) {
            WatchAfterLastTick(entered);
        }
    };
    QObject::connect(form->MediaPlayer1, &TMediaPlayer::Finished, [] { releasedNs = NowNs(); });
    const TNotifyEvent onClick = form->Image3->OnClick;
    form->Image3->OnClick = [onClick](QObject* sender) {
        clickNs = NowNs();
        ticks.clear();
        onClick(sender);
    };
}

} // namespace

int main(int argc, char* argv[]) {
    Phase("main");
    // As the program's entry does.
#if ZOVUDAZ_HAS_FONT_SET_UP
    TFontSetUp fonts;
#endif
    const TEarlyPlayer chime(QStringLiteral("./chimes.wav"));
    QApplication qtApplication(argc, argv);
#if ZOVUDAZ_HAS_FONT_SET_UP
    fonts.Wait();
#endif
    Phase("qapplication");
    if (argc != 2) {
        std::fprintf(stderr, "usage: tickprobe TICKS_FILE\n");
        return 2;
    }
    // The main window's first show and the dialogs' arrival, watched from outside the program.
    TShowStamp showStamp;
    TPaintLog paintLog;
    const char* const paints = std::getenv("TICKPROBE_PAINTS");
    if (paints != nullptr && std::strcmp(paints, "1") == 0) {
        qtApplication.installEventFilter(&paintLog);
    }
    // Run makes the dialogs once the main window has been painted; a 1 ms watch stamps the
    // loop's first turn after that.
    QTimer dialogsWatch;
    dialogsWatch.setTimerType(Qt::PreciseTimer);
    dialogsWatch.setInterval(1);
    QObject::connect(&dialogsWatch, &QTimer::timeout, [&dialogsWatch] {
        if (Form4 != nullptr) {
            Phase("forms");
            dialogsWatch.stop();
        }
    });

    TProgramHooks hooks;
    hooks.ApplicationCreated = [] {
        Phase("application");
        // A failure of the start-up is written out instead of waiting in a box.
        Application->SetPresenter([](const QString&, const QString& text) {
            std::fprintf(stderr, "tickprobe: %s\n", qPrintable(text));
        });
    };
    hooks.MainFormCreated = [&showStamp, &dialogsWatch] {
        Phase("form1");
        Record(Form1);
        Form1->installEventFilter(&showStamp);
        dialogsWatch.start();
    };
    RunProgram(hooks);

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror("tickprobe");
        return 1;
    }
    std::fprintf(out, "click %lld\n", static_cast<long long>(clickNs));
    for (std::size_t n = 0; n < ticks.size(); ++n) {
        std::fprintf(out, "tick %zu %lld %lld %d\n", n + 1,
                     static_cast<long long>(ticks[n].entered),
                     static_cast<long long>(ticks[n].returned), ticks[n].active ? 1 : 0);
    }
    std::fprintf(out, "released %lld\n", static_cast<long long>(releasedNs));
    std::fprintf(out, "stall %.3f %.3f\n", static_cast<double>(heartbeat.longest) / 1e6,
                 static_cast<double>(heartbeat.longestFrom - heartbeat.lastTick) / 1e6);
    std::fclose(out);
    return 0;
}
