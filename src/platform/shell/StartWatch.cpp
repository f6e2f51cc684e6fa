#include "platform/shell/StartWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

struct TStartWatch::TState {
    std::mutex lock;
    bool disarmed = false; // by the program, or by the watch itself once it has expired
    int wake = -1;         // written once disarmed, so that the watch's poll ends
    std::shared_ptr<TDisplayLink> link;
    std::string line;
    std::chrono::milliseconds bound{};
    std::function<void()> expired;
    std::thread thread;
};

namespace {

using Clock = std::chrono::steady_clock;
using TState = TStartWatch::TState;

void Disarm(TState& state) {
    const std::lock_guard<std::mutex> hold(state.lock);
    if (state.disarmed) {
        return;
    }
    state.disarmed = true;
    const std::uint64_t one = 1;
    (void)!::write(state.wake, &one, sizeof one);
}

// What the watch does when the display has stopped answering: the main thread may be held
// inside Qt or the display's library, with their locks taken, so nothing here takes a lock,
// allocates, or runs a destructor or an exit handler: the line made when the watch was armed,
// written as it is, and the end of the process. Nothing is lost by it: before the first window
// shows the program has written nothing (the settings are written only from Options, and then
// by replacing the whole file), and its sound server and buses see a client that went away.
[[noreturn]] void SayAndEnd(const std::string& line) {
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
}

int MillisecondsUntil(Clock::time_point moment) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// One question at a time, a fifth of the bound after the last answer, so that a display that
// stops answering at any moment is said within the bound of its last answer. False once disarmed.
bool StopsAnswering(const TState& state) {
    TDisplayLink& link = *state.link;
    const std::chrono::milliseconds bound = state.bound;
    const std::chrono::milliseconds pause = bound / 5;
    Clock::time_point answered = Clock::now(); // the check's answer, just before
    bool asking = false;
    bool broken = false;
    for (;;) {
        if (!asking && Clock::now() >= answered + pause) {
            asking = true;
            broken = !link.Ask();
        }
        if (broken || (asking && Clock::now() >= answered + bound)) {
            return true;
        }
        pollfd ready[2] = {{link.Descriptor(), POLLIN, 0}, {state.wake, POLLIN, 0}};
        const int polled = ::poll(ready, 2, MillisecondsUntil(answered + (asking ? bound : pause)));
        if (polled < 0 && errno != EINTR) {
            return false; // no way to wait: the watch ends, as a start without it
        }
        if (polled > 0 && ready[1].revents != 0) {
            return false; // disarmed
        }
        if (polled > 0 && ready[0].revents != 0) {
            switch (link.Read()) {
            case TDisplayLink::TRead::Answered:
                answered = Clock::now();
                asking = false;
                break;
            case TDisplayLink::TRead::Broken:
                broken = true;
                break;
            case TDisplayLink::TRead::Waiting:
                break;
            }
        }
    }
}

// The watch's thread. Disarmed, it closes the connection, which nothing else uses.
void Watch(const std::shared_ptr<TState>& state) {
    if (!StopsAnswering(*state)) {
        state->link.reset();
        return;
    }
    const std::lock_guard<std::mutex> hold(state->lock);
    if (state->disarmed) {
        return;
    }
    state->disarmed = true;
    if (state->expired) {
        state->expired();
    } else {
        SayAndEnd(state->line);
    }
}

// Disarms a watch on the first expose of one of the program's windows (the main window, or the
// failure box when the start fails), then stops looking. GUI thread.
class TExposureWatch : public QObject {
public:
    TExposureWatch(std::weak_ptr<TState> state, QObject* parent)
        : QObject(parent), state_(std::move(state)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const std::shared_ptr<TState> state = state_.lock();
        bool done = state == nullptr;
        if (!done && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                Disarm(*state);
                done = true;
            }
        }
        if (done) {
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::weak_ptr<TState> state_;
};

// The watch armed last, for the application object that is made after it.
std::weak_ptr<TState> armed;

void WatchExposures() {
    if (QCoreApplication* application = QCoreApplication::instance();
        application != nullptr && !armed.expired()) {
        application->installEventFilter(new TExposureWatch(armed, application));
    }
}

} // namespace

TStartWatch::TStartWatch(std::shared_ptr<TDisplayLink> link, std::string display,
                         std::chrono::milliseconds bound, std::function<void()> expired)
    : state_(std::make_shared<TState>()) {
    if (link == nullptr) {
        state_->disarmed = true;
        return;
    }
    state_->link = std::move(link);
    state_->line = UnreachableDisplayLine(display);
    state_->bound = bound;
    state_->expired = std::move(expired);
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake < 0) {
        state_->disarmed = true;
        return;
    }
    try {
        state_->thread = std::thread([state = state_] { Watch(state); });
    } catch (const std::system_error&) {
        state_->disarmed = true; // no thread to be had: a start without the watch
        return;
    }
    // Qt calls the routine when its application object is made (at once when there is one).
    armed = state_;
    static bool routineAdded = false;
    if (!routineAdded) {
        routineAdded = true;
        qAddPreRoutine(&WatchExposures);
    } else {
        WatchExposures();
    }
}

TStartWatch::~TStartWatch() {
    ::Disarm(*state_);
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
    if (state_->wake >= 0) {
        ::close(state_->wake);
    }
}

void TStartWatch::Disarm() {
    ::Disarm(*state_);
}

bool TStartWatch::Disarmed() const {
    const std::lock_guard<std::mutex> hold(state_->lock);
    return state_->disarmed;
}
