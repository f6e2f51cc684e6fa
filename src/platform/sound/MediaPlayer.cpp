#include "platform/sound/MediaPlayer.h"

#include "engine/Clock.h"
#include "engine/Exceptions.h"
#include "engine/WaveFile.h"
#include "platform/sound/PulseOutput.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>

namespace {

// How long Close waits for the close of a device that plays, and the destructor for the sound
// system's stop, before they leave the sound thread behind.
constexpr int CloseWaitMilliseconds = 250;

// A sound server that took the connection and never answered, in whole seconds.
std::string SilentServer(int waitMilliseconds) {
    const int seconds = std::max(1, (waitMilliseconds + 999) / 1000);
    return "le serveur de son n'a pas répondu en " + std::to_string(seconds) +
           (seconds > 1 ? " secondes" : " seconde");
}

std::string Describe(TPlayerError error, const std::string& file, int waitMilliseconds) {
    switch (error) {
    case FileMissing:
    case FileUnreadable:
    case FileEmpty:
    case FileTooLarge:
    case TooLong:
    case NotWave:
    case NoSamples:
    case TooManyChannels:
        return DescribeWaveError(static_cast<TWaveError>(error), file);
    case NoOutput:
        return "Aucune sortie son n'est disponible";
    case OutputSilent:
        return "Aucune sortie son n'est disponible : " + SilentServer(waitMilliseconds);
    default:
        return "Code d'erreur inconnu";
    }
}

// Why the chime could not sound, in the words of the start-up's failures.
QString ChimeCause(TPlayerError error, int waitMilliseconds) {
    return error == OutputSilent ? QString::fromStdString(SilentServer(waitMilliseconds))
                                 : QStringLiteral("aucune sortie son n'est disponible");
}

std::int64_t Now() {
    return BootClock().Nanoseconds();
}
constexpr std::int64_t Nanoseconds(int milliseconds) {
    return std::int64_t{milliseconds} * 1000000;
}
int Milliseconds(std::int64_t nanoseconds) {
    return static_cast<int>((std::max<std::int64_t>(nanoseconds, 0) + 999999) / 1000000);
}

// Inside a call to the output, which may never return.
bool InCall(const TChimeReport& report) {
    return !report.Done &&
           (report.State == TChimeState::Opening || report.State == TChimeState::Closing);
}

} // namespace

TChimeReports::TChimeReports() {
    moveToThread(nullptr);
}

struct TMediaPlayer::TImpl {
    std::shared_ptr<TChimeMachine> machine;
    std::shared_ptr<TChimeReports> reports;

    std::shared_ptr<TAnswer<TLoaded>> loading; // BeginOpen's work, until Open takes it
    std::string loadingFile;

    bool open = false;
    std::shared_ptr<const TChime> chime;
    int error = NoError;
    // Where the sound stands: the voice of the device that plays or played last, or one of the
    // window's own for a chime about to start.
    std::shared_ptr<TVoice> shown;

    bool chiming = false;      // Playing()
    bool failed = false;       // ChimeFailed was sent for this chime
    bool noThread = false;     // the last command could not be posted
    std::int64_t deadline = 0; // of the wait for an output; 0: none

    std::uint64_t commands = 0; // the number of the command posted last
    std::uint64_t asked = 0;    // of the last command that is answered
    std::uint64_t epoch = 0;    // of the last Play or Stop: earlier answers are stale
    std::uint64_t tick = 0;     // of the tick posted last
    TChimeReport last;          // the sound thread's last answer
    QTimer* wake = nullptr;

    TChimeTimes Times(const TMediaPlayer& player) const {
        return TChimeTimes{player.ChimeWait, player.RetryInterval, player.StallWait};
    }
};

namespace {
TEarlyPlayer* earlyPlayer = nullptr;
} // namespace

TEarlyPlayer::TEarlyPlayer(const QString& fileName)
    : player_(std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"))) {
    player_->FileName = fileName;
    player_->BeginOpen();
    earlyPlayer = this;
}

TEarlyPlayer::~TEarlyPlayer() {
    if (earlyPlayer == this) {
        earlyPlayer = nullptr;
    }
}

std::unique_ptr<TMediaPlayer> TakeEarlyPlayer(const QString& fileName) {
    if (earlyPlayer == nullptr || !earlyPlayer->player_ ||
        earlyPlayer->player_->FileName != fileName) {
        return nullptr;
    }
    return std::move(earlyPlayer->player_);
}

TMediaPlayer::TMediaPlayer(QObject* parent, const QString& name)
    : QObject(parent), impl_(std::make_unique<TImpl>()) {
    qRegisterMetaType<TChimeReport>();
    setObjectName(name);
    impl_->wake = new QTimer(this);
    impl_->wake->setSingleShot(true);
    impl_->wake->setTimerType(Qt::PreciseTimer);
    connect(impl_->wake, &QTimer::timeout, this, &TMediaPlayer::CatchUp);
    UseOutput(SystemSoundOutput());
}

TMediaPlayer::~TMediaPlayer() {
    Close();
    TImpl& d = *impl_;
    disconnect(d.reports.get(), nullptr, this, nullptr);
    // After everything posted before, on the same thread: a load still under way, a device
    // still closing. Waited for briefly, so that the program does not end with the sound system
    // half stopped; a sound server that does not answer is left behind.
    auto stopped = std::make_shared<TAnswer<bool>>();
    try {
        d.machine->Shutdown(stopped);
        stopped->WaitFor(std::chrono::milliseconds(CloseWaitMilliseconds));
    } catch (const std::system_error&) {
        // No thread to be had at the end of the program: the system takes it all back.
    }
}

void TMediaPlayer::UseOutput(std::shared_ptr<TSoundOutput> output) {
    TImpl& d = *impl_;
    if (d.machine != nullptr) {
        disconnect(d.reports.get(), nullptr, this, nullptr);
        try {
            d.machine->Shutdown(nullptr);
        } catch (const std::system_error&) {
        }
    }
    d.reports = std::make_shared<TChimeReports>();
    connect(d.reports.get(), &TChimeReports::Report, this, &TMediaPlayer::Reported,
            Qt::QueuedConnection);
    d.machine =
        TChimeMachine::Make(std::move(output), [reports = d.reports](const TChimeReport& report) {
            Q_EMIT reports->Report(report);
        });
    d.last = TChimeReport{};
    d.last.Command = d.commands;
    d.last.Done = true;
}

void TMediaPlayer::SetOutput(std::shared_ptr<TSoundOutput> output) {
    if (output == nullptr) {
        output = SystemSoundOutput();
    }
    if (output == impl_->machine->Output()) {
        return;
    }
    UseOutput(std::move(output));
    if (impl_->open) {
        try {
            impl_->machine->Adopt(impl_->chime);
        } catch (const std::system_error&) {
        }
    }
}

bool TMediaPlayer::IsOpen() const {
    return impl_->open;
}
int TMediaPlayer::Error() const {
    return impl_->error;
}
bool TMediaPlayer::Playing() const {
    return impl_->chiming;
}
bool TMediaPlayer::Opening() const {
    // From the window's side: asked, and not answered yet, or answered from inside the open.
    const TChimeReport& last = impl_->last;
    return last.State == TChimeState::Opening ? !last.Done : !Settled() && !InCall(last);
}
bool TMediaPlayer::Settled() const {
    const TImpl& d = *impl_;
    return d.last.Command >= d.asked && d.last.Done;
}

void TMediaPlayer::Close() {
    TImpl& d = *impl_;
    // An open begun is not waited for: whatever it started is stopped after it.
    d.loading = nullptr;
    d.wake->stop();
    const bool mayPlay = d.chiming || d.last.Voice != nullptr;
    d.chiming = false;
    d.failed = false;
    d.deadline = 0;
    d.epoch = ++d.commands;
    auto closed = std::make_shared<TAnswer<bool>>();
    try {
        d.machine->Stop(d.epoch, closed);
        if (mayPlay) {
            // So that a chime that plays stops with the player; a sound server that does not
            // answer is left behind, so that the end of the program does not wait.
            closed->WaitFor(std::chrono::milliseconds(CloseWaitMilliseconds));
        }
    } catch (const std::system_error&) {
    }
    d.open = false;
    d.chime = nullptr;
    d.shown = nullptr;
}

void TMediaPlayer::BeginOpen() {
    Close();
    TImpl& d = *impl_;
    d.loadingFile = FileName.toStdString();
    auto loading = std::make_shared<TAnswer<TLoaded>>();
    try {
        d.machine->Load(FileName.toLocal8Bit().toStdString(), loading);
        d.loading = std::move(loading);
    } catch (const std::system_error&) {
        // No thread to be had: Open says there is no output.
    }
}

void TMediaPlayer::Open() {
    TImpl& d = *impl_;
    if (d.loading == nullptr) {
        BeginOpen();
    }
    const std::string file = d.loadingFile;
    TLoaded loaded;
    if (d.loading == nullptr) {
        loaded.Error = NoOutput;
    } else if (std::optional<TLoaded> got =
                   d.loading->WaitFor(std::chrono::milliseconds(OutputWait))) {
        loaded = std::move(*got);
    } else {
        // Left to the sound thread, which the sound server holds.
        loaded.Error = OutputSilent;
    }
    d.loading = nullptr;
    if (loaded.Error != NoError) {
        d.error = loaded.Error;
        throw EMCIDeviceError(Describe(loaded.Error, file, OutputWait));
    }
    d.chime = std::move(loaded.Chime);
    d.shown = std::make_shared<TVoice>(d.chime, 0);
    d.open = true;
    d.error = NoError;
}

void TMediaPlayer::Play() {
    TImpl& d = *impl_;
    if (!d.open) {
        throw EMCIDeviceError::NoDeviceOpen();
    }
    const std::int64_t now = Now();
    // A sound at its end starts again; one that plays goes on from where it is.
    std::uint32_t from = d.shown->Position();
    const bool rewind = from == d.chime->Length();
    if (rewind) {
        from = 0;
        d.shown = std::make_shared<TVoice>(d.chime, 0);
    }
    d.error = NoError;
    d.chiming = true;
    d.failed = false;
    d.deadline = now + Nanoseconds(ChimeWait);
    d.epoch = d.asked = ++d.commands;
    try {
        d.machine->Play(d.epoch, rewind, from, d.deadline, d.Times(*this));
        d.noThread = false;
    } catch (const std::system_error&) {
        // No thread to be had: as if no output had answered.
        d.noThread = true;
        d.error = PlayRefused;
    }
    Arm();
}

void TMediaPlayer::CatchUp() {
    TImpl& d = *impl_;
    const std::int64_t now = Now();
    if (d.chiming && !d.failed && d.deadline != 0 && now >= d.deadline &&
        (InCall(d.last) || d.noThread)) {
        // The sound thread is held by a call that has not come back: the window says it.
        TPlayerError cause = d.last.Cause != NoError ? d.last.Cause : OutputSilent;
        if (d.noThread) {
            cause = NoOutput;
        } else if (d.last.State == TChimeState::Opening &&
                   now - d.last.Since >= Nanoseconds(OutputWait)) {
            cause = OutputSilent;
        }
        GiveUp(cause);
    }
    PostTick();
    Arm();
}

void TMediaPlayer::PostTick() {
    TImpl& d = *impl_;
    if (d.tick > d.last.Command && d.tick != 0) {
        return; // the one before has not been taken yet
    }
    d.tick = d.asked = ++d.commands;
    try {
        d.machine->Tick(d.tick, d.Times(*this));
        d.noThread = false;
    } catch (const std::system_error&) {
        d.noThread = true;
    }
}

void TMediaPlayer::Arm() {
    TImpl& d = *impl_;
    std::int64_t next = d.last.WakeAt;
    if (d.chiming && !d.failed && d.deadline != 0) {
        next = next != 0 ? std::min(next, d.deadline) : d.deadline;
    }
    if (next == 0) {
        d.wake->stop();
    } else {
        d.wake->start(Milliseconds(next - Now()));
    }
}

void TMediaPlayer::GiveUp(TPlayerError cause) {
    TImpl& d = *impl_;
    d.chiming = false;
    d.failed = true;
    d.deadline = 0;
    d.error = cause;
    Arm();
    Q_EMIT ChimeFailed(QStringLiteral("Le carillon n'a pas pu sonner : ") +
                       ChimeCause(cause, OutputWait));
}

void TMediaPlayer::Reported(const TChimeReport& report) {
    TImpl& d = *impl_;
    d.last = report;
    if (report.Command < d.epoch) {
        Arm();
        return; // about a chime before the last Play, or before Close
    }
    if (report.State == TChimeState::Playing || report.State == TChimeState::Draining) {
        d.deadline = 0;
        if (report.Voice != nullptr) {
            d.shown = report.Voice;
        }
    }
    switch (report.Event) {
    case TChimeEvent::Started:
        d.error = NoError;
        if (d.chiming) {
            Q_EMIT Started();
        }
        break;
    case TChimeEvent::Finished:
        if (d.chiming) {
            d.chiming = false;
            d.deadline = 0;
            Arm();
            Q_EMIT Finished();
            return;
        }
        break;
    case TChimeEvent::CutShort:
        d.chiming = true;
        d.failed = false;
        d.deadline = report.Deadline;
        d.shown = std::make_shared<TVoice>(d.chime, 0);
        break;
    case TChimeEvent::GaveUp:
        if (d.chiming && !d.failed) {
            GiveUp(report.Cause);
            return;
        }
        break;
    case TChimeEvent::None:
        break;
    }
    Arm();
}

std::int64_t TMediaPlayer::Length() const {
    const TImpl& d = *impl_;
    return d.chime != nullptr ? d.chime->Length() / d.chime->FrameBytes : 0;
}

std::int64_t TMediaPlayer::Position() const {
    const TImpl& d = *impl_;
    return d.shown != nullptr ? d.shown->Position() / d.chime->FrameBytes : 0;
}

void TMediaPlayer::SetPosition(std::int64_t frame) {
    TImpl& d = *impl_;
    if (d.shown == nullptr) {
        return;
    }
    const std::int64_t frames = Length();
    d.shown->SetPosition(static_cast<std::uint32_t>(std::clamp<std::int64_t>(frame, 0, frames) *
                                                    d.chime->FrameBytes));
}
