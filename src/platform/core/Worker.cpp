#include "platform/core/Worker.h"

#include <deque>

struct TWorker::TQueue {
    std::mutex lock;
    std::deque<std::function<void()>> calls;
    bool working = false; // a worker runs, and takes every call posted
};

TWorker::TWorker() : queue_(std::make_shared<TQueue>()) {}
TWorker::~TWorker() = default;

void TWorker::Post(std::function<void()> call) {
    // The worker keeps the queue: a call may hold the last reference to what owns this worker.
    const std::shared_ptr<TQueue> queue = queue_;
    const std::lock_guard<std::mutex> hold(queue->lock);
    queue->calls.push_back(std::move(call));
    if (queue->working) {
        return;
    }
    try {
        std::thread([queue] {
            std::unique_lock<std::mutex> held(queue->lock);
            while (!queue->calls.empty()) {
                std::function<void()> next = std::move(queue->calls.front());
                queue->calls.pop_front();
                held.unlock();
                next();
                next = nullptr; // what the call kept goes before the next one
                held.lock();
            }
            queue->working = false;
        }).detach();
        queue->working = true;
    } catch (...) {
        queue->calls.pop_back();
        throw;
    }
}
