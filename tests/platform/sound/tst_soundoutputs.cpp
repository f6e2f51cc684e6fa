// One contract for every sound output the chime can play on: the fake output, SDL's disk driver,
// a PulseAudio server with a null sink, and PipeWire's PulseAudio service (pipewire, wireplumber
// and pipewire-pulse, as the desktops run them) with a null sink. Each case runs against each
// output, in real time, with the player's clocks shortened: open, a whole chime, a chime stopped,
// the server gone, frozen or restarted before the finish, and killed or frozen in the middle of a
// chime. The servers are the test's own children, on sockets of their own.

#include "FakeSoundOutput.h"
#include "ProgramFixture.h"
#include "engine/Exceptions.h"
#include "platform/sound/MediaPlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>

using namespace zovudaz_test;

namespace {

// Sets an environment variable for as long as it lives.
class TEnvironment {
public:
    TEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

constexpr int ChimeWait = 4000;
constexpr int StallWait = 2000;

// An output under test, with the faults a sound server can have.
class TOutputUnderTest {
public:
    virtual ~TOutputUnderTest() = default;
    // Empty when it is ready, or why it cannot be had.
    virtual QString Begin(const QString& folder) = 0;
    // The output the player is given; null: the system's, as the environment chooses it.
    virtual std::shared_ptr<TSoundOutput> Output() { return nullptr; }
    virtual bool HasServer() const { return true; }
    // What it plays is the chime's samples as they are (no resampling).
    virtual bool Exact() const { return true; }
    virtual void Kill() = 0;
    virtual void Freeze() = 0;
    virtual void Resume() = 0;
    virtual void Restart() = 0;
    // What reaches the speaker from now on, as 16-bit mono at 44.1 kHz.
    virtual void Record() = 0;
    virtual QByteArray Heard() = 0;
    // No stream of the player is left.
    virtual bool NoneLeft() = 0;
};

// The fake output, answered and pulled in real time by the test's own loop.
class TFakeUnderTest final : public TOutputUnderTest {
public:
    QString Begin(const QString&) override {
        pump_.setInterval(10);
        QObject::connect(&pump_, &QTimer::timeout, [this] { Pump(); });
        pump_.start();
        return {};
    }
    ~TFakeUnderTest() override { output_->Release(); }
    std::shared_ptr<TSoundOutput> Output() override { return output_; }
    void Kill() override {
        state_ = 'k';
        output_->Freeze();
    }
    void Freeze() override { state_ = 'f'; }
    void Resume() override { state_ = 'a'; }
    void Restart() override { state_ = 'a'; }
    void Record() override { heard_.clear(); }
    QByteArray Heard() override { return heard_; }
    bool NoneLeft() override { return output_->Playing() == 0; }

private:
    void Pump() {
        if (state_ == 'f') {
            return; // takes nothing and answers nothing
        }
        if (output_->Pending()) {
            output_->Answer(state_ == 'a' ? ++device_ : 0);
        }
        if (state_ == 'a') {
            heard_ += output_->PullFor(10);
        }
    }
    std::shared_ptr<TFakeSoundOutput> output_ = std::make_shared<TFakeSoundOutput>();
    QTimer pump_;
    char state_ = 'a'; // alive, killed, frozen
    std::uint32_t device_ = 0;
    QByteArray heard_;
};

// SDL's disk driver: every sample written to a file, in real time. There is no server to lose.
class TDiskUnderTest final : public TOutputUnderTest {
public:
    QString Begin(const QString& folder) override {
        file_ = folder + QStringLiteral("/played.raw");
        driver_ = std::make_unique<TEnvironment>("SDL_AUDIODRIVER", "disk");
        path_ = std::make_unique<TEnvironment>("SDL_DISKAUDIOFILE", QFile::encodeName(file_));
        return {};
    }
    bool HasServer() const override { return false; }
    void Kill() override {}
    void Freeze() override {}
    void Resume() override {}
    void Restart() override {}
    void Record() override { QFile::remove(file_); }
    QByteArray Heard() override {
        QFile played(file_);
        return played.open(QIODevice::ReadOnly) ? played.readAll() : QByteArray();
    }
    bool NoneLeft() override { return true; }

private:
    QString file_;
    std::unique_ptr<TEnvironment> driver_;
    std::unique_ptr<TEnvironment> path_;
};

// A sound server of the test's own: PulseAudio, or PipeWire with its PulseAudio service; a null
// sink "chime" whose monitor is recorded.
class TServerUnderTest final : public TOutputUnderTest {
public:
    explicit TServerUnderTest(bool pipeWire) : pipeWire_(pipeWire) {}
    bool Exact() const override { return !pipeWire_; }
    ~TServerUnderTest() override {
        Resume();
        StopRecording();
        for (QProcess* process : {pulse_.get(), session_.get(), graph_.get(), bus_.get()}) {
            if (process != nullptr && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString Begin(const QString& folder) override {
        const QStringList needed = pipeWire_
                                       ? QStringList{"pipewire",    "wireplumber", "pipewire-pulse",
                                                     "dbus-daemon", "pactl",       "parec"}
                                       : QStringList{"pulseaudio", "pactl", "parec"};
        for (const QString& program : needed) {
            if (QStandardPaths::findExecutable(program).isEmpty()) {
                return program + QStringLiteral(" is not installed");
            }
        }
        folder_ = folder;
        QDir(folder).mkpath(QStringLiteral("home"));
        QDir(folder).mkpath(QStringLiteral("run"));
        QFile::setPermissions(folder + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        socket_ = pipeWire_ ? folder + QStringLiteral("/run/pulse/native")
                            : folder + QStringLiteral("/pulse.sock");
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/run"));
        environment_.remove(QStringLiteral("PULSE_SERVER"));
        environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (pipeWire_) {
            // WirePlumber wants a session bus: one of the test's own.
            const QString bus = folder + QStringLiteral("/bus");
            bus_ = Spawn(QStringLiteral("dbus-daemon"),
                         {"--session", "--nofork", "--address=unix:path=" + bus});
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(bus) && waited.elapsed() < 5000) {
                QTest::qWait(10);
            }
            environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                QStringLiteral("unix:path=") + bus);
            // WirePlumber 0.4 (Debian 12) ends at once where logind does not run (a root
            // without systemd), as its Bluetooth monitor needs logind: a test's server has no
            // Bluetooth. Later WirePlumbers read another configuration and go on without logind.
            const QString config = folder + QStringLiteral("/home/.config");
            environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            QDir(config).mkpath(QStringLiteral("wireplumber/bluetooth.lua.d"));
            QFile noBluetooth(config +
                              QStringLiteral("/wireplumber/bluetooth.lua.d/51-no-bluetooth.lua"));
            if (!noBluetooth.open(QIODevice::WriteOnly) ||
                noBluetooth.write("bluez_monitor.enabled = false\n") < 0) {
                return QStringLiteral("the session manager's configuration cannot be written");
            }
            noBluetooth.close();
            graph_ = Spawn(QStringLiteral("pipewire"), {});
            session_ = Spawn(QStringLiteral("wireplumber"), {});
        }
        const QString started = StartPulse();
        if (!started.isEmpty()) {
            return started;
        }
        server_ =
            std::make_unique<TEnvironment>("PULSE_SERVER", "unix:" + QFile::encodeName(socket_));
        driver_ = std::make_unique<TEnvironment>("SDL_AUDIODRIVER", "pulseaudio");
        return {};
    }
    void Kill() override {
        pulse_->kill();
        pulse_->waitForFinished(5000);
        QFile::remove(socket_);
    }
    void Freeze() override {
        ::kill(static_cast<pid_t>(pulse_->processId()), SIGSTOP);
        frozen_ = true;
    }
    void Resume() override {
        if (frozen_ && pulse_ != nullptr) {
            ::kill(static_cast<pid_t>(pulse_->processId()), SIGCONT);
        }
        frozen_ = false;
    }
    void Restart() override {
        if (pulse_->state() != QProcess::NotRunning) {
            Kill();
        }
        QVERIFY2(StartPulse().isEmpty(), "the server came back");
    }
    void Record() override {
        StopRecording();
        recorder_ = std::make_unique<QProcess>();
        recorder_->setProcessEnvironment(environment_);
        recorder_->start(QStringLiteral("parec"),
                         {"--server=unix:" + socket_, QStringLiteral("--device=chime.monitor"),
                          QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                          QStringLiteral("--latency-msec=10")});
        QVERIFY(recorder_->waitForStarted(5000));
        // Recording once the monitor's stream is there.
        QTRY_VERIFY(Pactl({"list", "short", "source-outputs"}).trimmed().size() > 0);
    }
    QByteArray Heard() override {
        if (recorder_ == nullptr) {
            return {};
        }
        recorder_->waitForReadyRead(100);
        heard_ += recorder_->readAllStandardOutput();
        return heard_;
    }
    bool NoneLeft() override { return Pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty(); }

private:
    std::unique_ptr<QProcess> Spawn(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(folder_ + QStringLiteral("/") + program +
                                       QStringLiteral(".log"));
        process->start(program, arguments);
        process->waitForStarted(5000);
        return process;
    }
    QByteArray Pactl(const QStringList& arguments) {
        QProcess pactl;
        pactl.setProcessEnvironment(environment_);
        pactl.start(QStringLiteral("pactl"), QStringList{"--server=unix:" + socket_} + arguments);
        pactl.waitForFinished(5000);
        return pactl.exitCode() == 0 ? pactl.readAllStandardOutput() : QByteArray();
    }
    QString StartPulse() {
        QFile::remove(socket_);
        const QString sink = QStringLiteral("sink_name=chime rate=44100 channels=1 format=s16le");
        if (pipeWire_) {
            pulse_ = Spawn(QStringLiteral("pipewire-pulse"), {});
        } else {
            pulse_ = Spawn(QStringLiteral("pulseaudio"),
                           {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                            "--log-target=stderr", "-L", "module-null-sink " + sink, "-L",
                            "module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
        }
        QElapsedTimer waited;
        waited.start();
        while (Pactl({"info"}).isEmpty()) {
            if (waited.elapsed() > 10000 || pulse_->state() == QProcess::NotRunning) {
                return QStringLiteral("the sound server did not start");
            }
            QTest::qWait(50);
        }
        if (pipeWire_) {
            Pactl(QStringList{"load-module", "module-null-sink"} + sink.split(' '));
            Pactl({"set-default-sink", "chime"});
        }
        return {};
    }
    void StopRecording() {
        if (recorder_ != nullptr) {
            recorder_->kill();
            recorder_->waitForFinished(5000);
            recorder_.reset();
        }
        heard_.clear();
    }

    const bool pipeWire_;
    bool frozen_ = false;
    QString folder_;
    QString socket_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> bus_;     // its session bus
    std::unique_ptr<QProcess> graph_;   // pipewire
    std::unique_ptr<QProcess> session_; // wireplumber
    std::unique_ptr<QProcess> pulse_;   // pulseaudio, or pipewire-pulse
    std::unique_ptr<QProcess> recorder_;
    QByteArray heard_;
    std::unique_ptr<TEnvironment> server_;
    std::unique_ptr<TEnvironment> driver_;
};

std::unique_ptr<TOutputUnderTest> MakeOutput(const QString& kind) {
    if (kind == QLatin1String("fake")) {
        return std::make_unique<TFakeUnderTest>();
    }
    if (kind == QLatin1String("sdl-disk")) {
        return std::make_unique<TDiskUnderTest>();
    }
    return std::make_unique<TServerUnderTest>(kind == QLatin1String("pipewire"));
}

// Whether `heard` holds the chime from its start (within the 10 ms a monitor may miss of a stream
// that joins) to its end: sample for sample, or, where the server resamples (PipeWire's graph runs
// at its own rate), within a small error. A chime that begins 70 ms late is far off either way.
QString FromTheStart(const QByteArray& heard, const QByteArray& samples, bool exact) {
    qsizetype lead = 0;
    while (lead + 1 < heard.size() && heard[lead] == '\0' && heard[lead + 1] == '\0') {
        lead += 2;
    }
    const QByteArray played = heard.mid(lead);
    if (played.size() < 200) {
        return QStringLiteral("nothing heard");
    }
    if (exact) {
        const qsizetype skipped = samples.indexOf(played.left(200));
        if (skipped < 0 || skipped > 882) {
            return QStringLiteral("begins %1 bytes into the chime").arg(skipped);
        }
        if (!played.startsWith(samples.mid(skipped))) {
            return QStringLiteral("not the chime to its end (%1 bytes heard)").arg(played.size());
        }
        return {};
    }
    auto sample = [](const QByteArray& bytes, qsizetype frame) {
        return static_cast<int>(
            static_cast<qint16>(static_cast<quint8>(bytes[2 * frame]) |
                                (static_cast<quint8>(bytes[2 * frame + 1]) << 8)));
    };
    const qsizetype frames = samples.size() / 2;
    qsizetype onset = 0;
    while (onset < played.size() / 2 && std::abs(sample(played, onset)) < 300) {
        ++onset;
    }
    if (played.size() / 2 - onset < frames - 441) {
        return QStringLiteral("%1 frames heard of %2").arg(played.size() / 2 - onset).arg(frames);
    }
    double best = 1e9;
    qsizetype at = -1;
    for (qsizetype skipped = 0; skipped <= 441; ++skipped) {
        double error = 0;
        for (qsizetype i = 0; i < 400; ++i) {
            error += std::abs(sample(played, onset + i) - sample(samples, skipped + i));
        }
        if (error / 400 < best) {
            best = error / 400;
            at = skipped;
        }
    }
    if (best > 800) {
        return QStringLiteral("not the chime's first 10 ms (off by %1 on average)").arg(best);
    }
    double error = 0;
    const qsizetype compared = frames - at;
    for (qsizetype i = 0; i < compared; ++i) {
        error += std::abs(sample(played, onset + i) - sample(samples, at + i));
    }
    if (error / compared > 800) {
        return QStringLiteral("not the chime to its end (off by %1 on average)")
            .arg(error / compared);
    }
    return {};
}

} // namespace

class TestSoundOutputs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void contract_data();
    void contract();

private:
    std::unique_ptr<TWorkFolder> folder_;
};

void TestSoundOutputs::init() {
    folder_ = std::make_unique<TWorkFolder>();
}
void TestSoundOutputs::cleanup() {
    folder_.reset();
}

void TestSoundOutputs::contract_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("fault");
    const QStringList outputs{"fake", "sdl-disk", "pulseaudio", "pipewire"};
    const QStringList faults{"none",     "stop",     "gone",       "frozen",    "restarted",
                             "cut-gone", "cut-back", "cut-frozen", "cut-let-go"};
    for (const QString& output : outputs) {
        for (const QString& fault : faults) {
            QTest::newRow(qPrintable(output + QLatin1Char(' ') + fault)) << output << fault;
        }
    }
}

void TestSoundOutputs::contract() {
    QFETCH(QString, output);
    QFETCH(QString, fault);
    const std::unique_ptr<TOutputUnderTest> under = MakeOutput(output);
    const QString why = under->Begin(folder_->Path());
    if (!why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    if (!under->HasServer() && fault != QLatin1String("none") && fault != QLatin1String("stop")) {
        QSKIP("SDL's disk driver has no server to lose");
    }
    const bool cut = fault.startsWith(QLatin1String("cut"));
    const int frames = fault == QLatin1String("stop") ? 3 * 44100 : 44100; // 3 s, 1 s
    const QByteArray samples = WavSamples(WavBytes(frames));
    QVERIFY(WriteWav(folder_->File("chimes.wav"), frames));
    const QString refused =
        QStringLiteral("Le carillon n'a pas pu sonner : aucune sortie son n'est disponible");
    const QString silent = QStringLiteral(
        "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes");

    auto player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
    player->FileName = QStringLiteral("./chimes.wav");
    player->SetOutput(under->Output());
    player->ChimeWait = ChimeWait;
    player->StallWait = StallWait;
    player->RetryInterval = 250;
    // Open.
    try {
        player->Open();
    } catch (const EMCIDeviceError& failure) {
        QFAIL(failure.Message().c_str());
    }
    QVERIFY(player->IsOpen());
    QCOMPARE(player->Length(), std::int64_t{frames});
    QSignalSpy started(player.get(), &TMediaPlayer::Started);
    QSignalSpy finished(player.get(), &TMediaPlayer::Finished);
    QSignalSpy failed(player.get(), &TMediaPlayer::ChimeFailed);

    if (fault == QLatin1String("gone")) {
        under->Kill();
    } else if (fault == QLatin1String("frozen")) {
        under->Freeze();
    } else if (fault == QLatin1String("restarted")) {
        under->Restart();
    }
    if (!cut && fault != QLatin1String("gone") && fault != QLatin1String("frozen")) {
        under->Record();
    }
    QElapsedTimer clock;
    clock.start();
    player->Play();
    QVERIFY(player->Playing());

    if (fault == QLatin1String("gone") || fault == QLatin1String("frozen")) {
        // Told once the wait is over, not before.
        QVERIFY(failed.wait(ChimeWait + 3000));
        QVERIFY2(clock.elapsed() >= ChimeWait - 100, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failed.first().first().toString(),
                 fault == QLatin1String("gone") ? refused : silent);
        QCOMPARE(started.count(), 0);
        QVERIFY(!player->Playing());
        under->Resume();
        return;
    }
    if (fault == QLatin1String("stop")) {
        QVERIFY(started.wait(5000));
        QTRY_VERIFY(player->Position() > 0);
        player->Close();
        QVERIFY(!player->Playing());
        QTRY_VERIFY(under->NoneLeft());
        QCOMPARE(finished.count(), 0);
        return;
    }
    if (!cut) {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(started.count(), 1);
        QVERIFY(!player->Playing());
        QTRY_VERIFY(under->NoneLeft());
        QString heard;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (heard = FromTheStart(under->Heard(), samples, under->Exact())).isEmpty(),
            qPrintable(heard), 3000);
        return;
    }

    // Cut 0.2 s into the chime.
    QVERIFY(started.wait(5000));
    QTRY_VERIFY(player->Position() >= 44100 / 5);
    if (fault == QLatin1String("cut-frozen") || fault == QLatin1String("cut-let-go")) {
        under->Freeze();
    } else {
        under->Kill();
    }
    if (fault == QLatin1String("cut-back")) {
        under->Restart();
    }
    if (fault == QLatin1String("cut-let-go")) {
        // Let go within the wait, once the player has found the chime cut short.
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() == 0, StallWait + 2000);
        under->Resume();
    }
    if (fault == QLatin1String("cut-gone") || fault == QLatin1String("cut-frozen")) {
        QVERIFY(failed.wait(StallWait + ChimeWait + 3000));
        QCOMPARE(failed.first().first().toString(),
                 fault == QLatin1String("cut-gone") ? refused : silent);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!player->Playing());
        if (fault == QLatin1String("cut-gone")) {
            return;
        }
        // Let go after the box: the next chime starts at its first sample, whatever the late
        // open's device took meanwhile.
        under->Resume();
        QTRY_VERIFY(under->NoneLeft());
        under->Record();
        player->Play();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 8000);
        QString heard;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (heard = FromTheStart(under->Heard(), samples, under->Exact())).isEmpty(),
            qPrintable(heard), 3000);
        return;
    }
    // Played again from its start, to its end.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, StallWait + ChimeWait + 3000);
    QCOMPARE(started.count(), 2);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!player->Playing());
}

QTEST_MAIN(TestSoundOutputs)
#include "tst_soundoutputs.moc"
