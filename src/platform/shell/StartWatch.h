#pragma once
// The start's watch: from the display check until the program's first window is on the screen,
// a display that stops answering ends the program with the display check's line and status 0,
// instead of leaving it hung inside Qt's own start (a connection's round trip, the first show),
// which has no time limit of its own.

#include "platform/shell/DisplayCheck.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TStartWatch {
public:
    // Armed at once, on a thread of its own: asks the display behind `link` (the check's own
    // connection to the display Qt is sent to) whether it still answers, a fifth of `bound` after
    // each answer, and, once it has not answered for `bound` (or its connection broke), calls
    // `expired` on that thread; by default `expired` writes the line that names `display` on the
    // standard error and ends the process at once with status 0. Disarmed by the first window of
    // the program that the display shows (exposes), or by Disarm; the watch's thread then closes
    // the connection, unless its caller keeps it too. Without a link it does nothing.
    TStartWatch(std::shared_ptr<TDisplayLink> link, std::string display,
                std::chrono::milliseconds bound = DisplayAnswerBound,
                std::function<void()> expired = {});
    // Disarms, and waits for the watch's thread, which ends at once.
    ~TStartWatch();
    TStartWatch(const TStartWatch&) = delete;
    TStartWatch& operator=(const TStartWatch&) = delete;

    void Disarm();
    // Whether it was disarmed (tests).
    bool Disarmed() const;

    struct TState;

private:
    std::shared_ptr<TState> state_;
};
