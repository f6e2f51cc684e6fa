// The start's watch against a display that answers for a while and stops, never answers, goes
// away, or answers all along; and its end once a window is on the screen. The display here is
// the far end of a socket pair, which answers each question with one byte; the bound is short.

#include "platform/core/Worker.h"
#include "platform/shell/StartWatch.h"

#include <QTest>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds Bound = 400ms;

// Our end of the pair: a question is one byte, so is its answer.
class TPairLink final : public TDisplayLink {
public:
    explicit TPairLink(int fd) : fd_(fd) {}
    ~TPairLink() override { ::close(fd_); }
    TPairLink(const TPairLink&) = delete;
    TPairLink& operator=(const TPairLink&) = delete;
    bool Ask() override { return ::send(fd_, "?", 1, MSG_NOSIGNAL) == 1; }
    int Descriptor() const override { return fd_; }
    TRead Read() override {
        char answer = 0;
        const ssize_t got = ::recv(fd_, &answer, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return TRead::Broken;
        }
        return got == 1 ? TRead::Answered : TRead::Waiting;
    }

private:
    int fd_;
};

// The display's end: answers the first `answers` questions (all of them when negative), then
// keeps silent, or closes when told to.
class TFakeDisplay {
public:
    TFakeDisplay(int answers, bool closesThen) {
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return;
        }
        link_ = std::make_shared<TPairLink>(pair[0]);
        far_ = pair[1];
        thread_ = std::thread([this, answers, closesThen] {
            char question = 0;
            while (answers < 0 || answered_ < answers) {
                if (::recv(far_, &question, 1, 0) != 1 || ::send(far_, "!", 1, MSG_NOSIGNAL) != 1) {
                    return;
                }
                lastAnswer_ = Clock::now().time_since_epoch().count();
                ++answered_;
            }
            if (closesThen) {
                ::shutdown(far_, SHUT_RDWR);
            }
        });
    }
    ~TFakeDisplay() {
        if (far_ >= 0) {
            ::shutdown(far_, SHUT_RDWR);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (far_ >= 0) {
            ::close(far_);
        }
    }
    TFakeDisplay(const TFakeDisplay&) = delete;
    TFakeDisplay& operator=(const TFakeDisplay&) = delete;

    std::shared_ptr<TDisplayLink> Link() const { return link_; }
    int Answered() const { return answered_; }
    Clock::time_point LastAnswer() const {
        return Clock::time_point(Clock::duration(lastAnswer_.load()));
    }

private:
    std::shared_ptr<TDisplayLink> link_;
    int far_ = -1;
    std::atomic<int> answered_{0};
    std::atomic<Clock::rep> lastAnswer_{0};
    std::thread thread_;
};

using TExpiry = TAnswer<Clock::time_point>;

std::function<void()> Recorder(const std::shared_ptr<TExpiry>& expiry) {
    return [expiry] { expiry->Give(Clock::now()); };
}

qint64 Milliseconds(Clock::duration span) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

} // namespace

class TestStartWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stops_data();
    void stops();
    void answeringDisplay();
    void firstExposedWindow();
    void noLink();
};

void TestStartWatch::stops_data() {
    QTest::addColumn<int>("answers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("never answers") << 0 << false;
    QTest::newRow("answers three times, then never") << 3 << false;
    QTest::newRow("answers twice, then goes away") << 2 << true;
}

// A display that stops answering is said within the bound of its last answer (or of the arming):
// not before, so that a slow answer is waited for; at once when the connection broke.
void TestStartWatch::stops() {
    QFETCH(int, answers);
    QFETCH(bool, closes);
    TFakeDisplay display(answers, closes);
    QVERIFY(display.Link() != nullptr);
    const auto expiry = std::make_shared<TExpiry>();
    const Clock::time_point armed = Clock::now();
    TStartWatch watch(display.Link(), "wayland-fake", Bound, Recorder(expiry));
    const std::optional<Clock::time_point> expired = expiry->WaitFor(answers * Bound + 3s);
    QVERIFY2(expired.has_value(), "the watch never expired");
    QCOMPARE(display.Answered(), answers);
    const Clock::time_point last = answers > 0 ? display.LastAnswer() : armed;
    const qint64 after = Milliseconds(*expired - last);
    if (closes) {
        QVERIFY2(after < Bound.count(), qPrintable(QString::number(after)));
    } else {
        QVERIFY2(after >= Bound.count() - 5, qPrintable(QString::number(after)));
        QVERIFY2(after < Bound.count() + 1000, qPrintable(QString::number(after)));
    }
    QVERIFY(watch.Disarmed());
}

// A display that answers never trips the watch, however long the start takes: here ten
// questions, two bounds; then disarmed, and its thread gone, it never expires.
void TestStartWatch::answeringDisplay() {
    TFakeDisplay display(-1, false);
    const auto expiry = std::make_shared<TExpiry>();
    {
        TStartWatch watch(display.Link(), "wayland-fake", Bound, Recorder(expiry));
        QTRY_VERIFY_WITH_TIMEOUT(display.Answered() >= 10, 10000);
        QVERIFY(!watch.Disarmed());
        watch.Disarm();
        QVERIFY(watch.Disarmed());
    }
    QVERIFY(!expiry->WaitFor(0ms).has_value());
}

// The first window exposed disarms it, long before a silent display's bound.
void TestStartWatch::firstExposedWindow() {
    TFakeDisplay display(0, false);
    const auto expiry = std::make_shared<TExpiry>();
    {
        TStartWatch watch(display.Link(), "wayland-fake", 60s, Recorder(expiry));
        QWindow window;
        window.resize(100, 80);
        QVERIFY(!watch.Disarmed());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(watch.Disarmed());
    }
    QVERIFY(!expiry->WaitFor(0ms).has_value());
}

// Nothing to ask (a platform without a display server, a connection handed over): no watch.
void TestStartWatch::noLink() {
    const TStartWatch watch(nullptr, "wayland-0", Bound);
    QVERIFY(watch.Disarmed());
}

QTEST_MAIN(TestStartWatch)
#include "tst_startwatch.moc"
