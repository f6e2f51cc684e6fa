// Workers that may be left behind: calls run in order, one at a time, off the caller's thread; a
// call that never returns holds only the calls queued after it, and a caller that stops waiting is
// not held, whatever the worker does later.

#include "platform/core/Worker.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

class TestWorker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callsRunInOrderOffTheCallersThread();
    void askGivesTheCallsAnswer();
    void aStuckCallHoldsOnlyTheCallsAfterIt();
    void aWorkerOutlivesItsQueue();
    void askWithinLeavesAStuckThreadBehind();
};

void TestWorker::callsRunInOrderOffTheCallersThread() {
    TWorker worker;
    const auto seen = std::make_shared<std::vector<int>>();
    const auto threads = std::make_shared<std::vector<std::thread::id>>();
    for (int i = 0; i < 50; ++i) {
        worker.Post([seen, threads, i] {
            seen->push_back(i);
            threads->push_back(std::this_thread::get_id());
        });
    }
    // The answer comes after every call posted before it.
    QCOMPARE(worker.Ask<int>([seen] { return static_cast<int>(seen->size()); }, 5s), 50);
    for (int i = 0; i < 50; ++i) {
        QCOMPARE((*seen)[static_cast<std::size_t>(i)], i);
        QVERIFY((*threads)[static_cast<std::size_t>(i)] != std::this_thread::get_id());
    }
}

void TestWorker::askGivesTheCallsAnswer() {
    TWorker worker;
    QCOMPARE(worker.Ask<int>([] { return 42; }, 5s), 42);
    // A worker that ended (nothing left) is begun again by the next call.
    QCOMPARE(worker.Ask<bool>([] { return true; }, 5s), true);
}

void TestWorker::aStuckCallHoldsOnlyTheCallsAfterIt() {
    TWorker stuck;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto after = std::make_shared<std::atomic<bool>>(false);
    stuck.Post([released] { released.wait(); });
    stuck.Post([after] { *after = true; });
    // The caller is not held: the bound passes with no answer.
    const auto asked = std::chrono::steady_clock::now();
    QCOMPARE(stuck.Ask<int>([] { return 1; }, 50ms), std::nullopt);
    QVERIFY(std::chrono::steady_clock::now() - asked < 2s);
    QVERIFY(!*after);
    // Another worker is not held either.
    TWorker other;
    QCOMPARE(other.Ask<int>([] { return 2; }, 5s), 2);
    release.set_value();
    QTRY_VERIFY(*after);
}

void TestWorker::aWorkerOutlivesItsQueue() {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        TWorker worker;
        worker.Post([released] { released.wait(); });
        worker.Post([ran] { *ran = true; });
    } // gone without waiting
    release.set_value();
    QTRY_VERIFY(*ran);
}

void TestWorker::askWithinLeavesAStuckThreadBehind() {
    QCOMPARE(AskWithin<int>([] { return 7; }, 5s), 7);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto done = std::make_shared<std::atomic<bool>>(false);
    QCOMPARE(AskWithin<int>(
                 [released, done] {
                     released.wait();
                     *done = true;
                     return 8;
                 },
                 50ms),
             std::nullopt);
    release.set_value();
    QTRY_VERIFY(*done);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
