#pragma once
// A sound output that answers when the test says so: each Open waits until the test answers it,
// with a device or with a refusal, or is left waiting, as a sound server that never answers
// leaves it. What a playing device would pull, the test pulls itself. Every call is written in
// its order in Log().

#include "platform/sound/MediaPlayer.h"
#include "platform/sound/SoundOutput.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zovudaz_test {

class TFakeSoundOutput final : public TSoundOutput {
public:
    bool Start() override {
        const std::lock_guard<std::mutex> hold(lock_);
        log_ << QStringLiteral("start");
        return true;
    }
    void Stop() override {
        const std::lock_guard<std::mutex> hold(lock_);
        log_ << QStringLiteral("stop");
    }
    bool Probe(const TFormat&) override {
        std::unique_lock<std::mutex> hold(lock_);
        log_ << QStringLiteral("probe");
        changed_.wait(hold, [this] { return !ProbeHangs || released_; });
        log_ << QStringLiteral("probed");
        return true;
    }
    std::uint32_t Open(const TFormat& format, TFill fill, void* userdata) override {
        std::unique_lock<std::mutex> hold(lock_);
        ++calls_;
        log_ << QStringLiteral("open");
        pending_ = true;
        changed_.wait(hold, [this] { return answered_ || released_; });
        pending_ = false;
        answered_ = false;
        const std::uint32_t device = released_ ? 0 : answer_;
        if (device != 0) {
            format_ = format;
            fill_ = fill;
            userdata_ = userdata;
            playing_ = device;
        }
        return device;
    }
    void Close(std::uint32_t device) override {
        std::unique_lock<std::mutex> hold(lock_);
        log_ << QStringLiteral("close %1").arg(device);
        changed_.wait(hold, [this] { return !CloseHangs || released_; });
        closed_.push_back(device);
        if (device == playing_) {
            playing_ = 0;
            fill_ = nullptr;
        }
    }

    // A close does not come back until Release, as with a sound server wedged while it plays.
    bool CloseHangs = false;
    // Nor a probe, as with a sound server wedged at the start.
    bool ProbeHangs = false;

    // Every call, in its order: "start", "probe" and "probed" (when it came back), "open",
    // "close 3", "stop".
    QStringList Log() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return log_;
    }

    // An Open waits for its answer.
    bool Pending() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return pending_;
    }
    int Calls() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    std::vector<std::uint32_t> Closed() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return closed_;
    }
    std::uint32_t Playing() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return playing_;
    }
    // Answers the Open that waits: a device's number, or 0 for a refusal.
    void Answer(std::uint32_t device) {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            answer_ = device;
            answered_ = true;
        }
        changed_.notify_all();
    }
    // Every call that waits comes back, refused, and none waits any more.
    void Release() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // What the playing device pulls next, as its thread would; empty when none plays.
    QByteArray Pull(int bytes) {
        TFill fill = nullptr;
        void* userdata = nullptr;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            fill = fill_;
            userdata = userdata_;
        }
        if (fill == nullptr) {
            return {};
        }
        QByteArray stream(bytes, '\x7f');
        fill(userdata, reinterpret_cast<std::uint8_t*>(stream.data()), bytes);
        return stream;
    }
    TFormat Format() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return format_;
    }
    // What the playing device pulls in `milliseconds` of its format.
    QByteArray PullFor(int milliseconds) {
        const TFormat format = Format();
        const int sampleBytes = format.Samples == TSampleFormat::U8    ? 1
                                : format.Samples == TSampleFormat::S16 ? 2
                                                                       : 4;
        return Pull(format.Rate * milliseconds / 1000 * format.Channels * sampleBytes);
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool pending_ = false;
    bool answered_ = false;
    bool released_ = false;
    std::uint32_t answer_ = 0;
    std::uint32_t playing_ = 0;
    std::vector<std::uint32_t> closed_;
    QStringList log_;
    TFormat format_{};
    TFill fill_ = nullptr;
    void* userdata_ = nullptr;
};

// What the output does from a moment after the finish on, in milliseconds: "0:r 3000:o" refuses
// until 3 s, then opens; 's' never answers.
inline char AnswerAt(const QString& script, int milliseconds) {
    char answer = 's';
    for (const QString& part : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(':'));
        if (fields.value(0).toInt() <= milliseconds) {
            const QString kind = fields.value(1);
            answer = kind.isEmpty() ? 's' : kind.at(0).toLatin1();
        }
    }
    return answer;
}

// A finish on a manual boot clock, in steps of 100 ms from the finish to `until`: the output
// answers as `script` says, the player's calls are timed on the wall clock. `settle` runs once
// after `finish`, untimed, before the clock moves.
struct TFinishRun {
    int StartedAt = -1; // milliseconds after the finish; -1: never
    int FailedAt = -1;
    QString Failure;
    qint64 LongestWait = 0; // the longest call on the window's thread, in milliseconds
    QByteArray Heard;       // what the devices took, 100 ms at each step
};

template <class TBoot, class TFinish, class TSettle>
void RunFinish(TMediaPlayer& player, TFakeSoundOutput& output, TBoot& boot, const QString& script,
               int until, TFinish finish, TSettle settle, TFinishRun& run) {
    QSignalSpy started(&player, &TMediaPlayer::Started);
    QSignalSpy failed(&player, &TMediaPlayer::ChimeFailed);
    auto timed = [&run](const auto& call) {
        QElapsedTimer clock;
        clock.start();
        call();
        run.LongestWait = std::max(run.LongestWait, clock.elapsed());
    };
    timed(finish);
    settle();
    for (int at = 0; at <= until; at += 100) {
        if (at > 0) {
            boot.AdvanceMs(100);
            timed([&player] { player.CatchUp(); });
        }
        const char answer = AnswerAt(script, at);
        for (int turn = 0; turn < 3 && player.Opening(); ++turn) {
            // The worker has asked, or its answer is on its way to the player.
            QTRY_VERIFY(output.Pending() || !player.Opening());
            if (!output.Pending() || answer == 's') {
                break;
            }
            output.Answer(answer == 'o' ? std::uint32_t(at + 1) : 0);
            QTRY_VERIFY(!player.Opening());
        }
        if (run.StartedAt < 0 && !started.isEmpty()) {
            run.StartedAt = at;
        }
        // A device that plays takes its samples as the time goes, and the player hears of it.
        run.Heard += output.PullFor(100);
        QCoreApplication::processEvents();
        if (run.FailedAt < 0 && !failed.isEmpty()) {
            run.FailedAt = at;
            run.Failure = failed.first().first().toString();
        }
    }
}

} // namespace zovudaz_test
