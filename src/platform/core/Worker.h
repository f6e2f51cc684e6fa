#pragma once
// Workers that may be left behind. Some calls wait on another program (a sound server, a display,
// a bus) that may take its time, or never answer. Such calls run on a worker thread, never on the
// window's; the caller waits for an answer no longer than it chooses, and a call that never
// returns holds only what was queued after it: its thread is left to end on its own at the end of
// the program. What a call shares with its caller is owned by the call (shared pointers), so a
// caller that has gone is no harm to a worker that comes back late.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// One answer that a worker gives and a caller waits for, with a bound. Shared by both: the
// worker may give it after the caller stopped waiting, and it is then dropped with the last owner.
template <typename T> class TAnswer {
public:
    void Give(T value) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!value_) {
            value_.emplace(std::move(value));
            given_.notify_all();
        }
    }
    // The answer, or nothing when `bound` passed first.
    std::optional<T> WaitFor(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> hold(lock_);
        given_.wait_for(hold, bound, [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex lock_;
    std::condition_variable given_;
    std::optional<T> value_;
};

// A queue of calls run one at a time, in the order posted, on a worker thread that is begun when
// a call comes and ends when none is left. Destroying the queue never waits: calls already posted
// still run, on a worker left to itself.
class TWorker {
public:
    TWorker();
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Queues `call`. Throws std::system_error when no thread can be had (the call is not queued).
    void Post(std::function<void()> call);

    // Queues `call` and waits up to `bound` for what it returns: nothing when the bound passed
    // first (the call still runs in its turn; its answer is dropped). Throws as Post does.
    template <typename R>
    std::optional<R> Ask(std::function<R()> call, std::chrono::milliseconds bound) {
        const auto answer = std::make_shared<TAnswer<R>>();
        Post([answer, call = std::move(call)] { answer->Give(call()); });
        return answer->WaitFor(bound);
    }

private:
    struct TQueue;
    std::shared_ptr<TQueue> queue_;
};

// Runs `call` at once on a thread of its own and waits up to `bound` for what it returns. A
// thread that answered is joined, so that the threads started next find its memory free; one that
// did not is left behind, and nothing when the bound passed first. Throws std::system_error when
// no thread can be had.
template <typename R>
std::optional<R> AskWithin(std::function<R()> call, std::chrono::milliseconds bound) {
    const auto answer = std::make_shared<TAnswer<R>>();
    std::thread worker([answer, call = std::move(call)] { answer->Give(call()); });
    std::optional<R> value = answer->WaitFor(bound);
    if (value) {
        worker.join();
    } else {
        worker.detach();
    }
    return value;
}
