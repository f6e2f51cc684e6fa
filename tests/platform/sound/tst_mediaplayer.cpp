// The chime player: what it says when the file or the sound output cannot be had, the rewind rule,
// a chime that goes on when played again, the release of the device once the sound has ended,
// the samples that reach the output, and, with the output faked on a manual boot clock, what
// the player does when the output refuses or never answers at the finish.

#include "FakeSoundOutput.h"
#include "ProgramFixture.h"
#include "engine/Exceptions.h"
#include "platform/sound/MediaPlayer.h"

#include <SDL.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Opens at once, or with the work begun on a worker first.
void OpenPlayer(TMediaPlayer& player, bool onWorker) {
    if (onWorker) {
        player.BeginOpen();
    }
    player.Open();
}

// The two ways of opening, as rows of a table.
void AddWays(const char* name, const std::function<void(QTestData&)>& columns) {
    for (const bool onWorker : {false, true}) {
        QTestData& row = QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                             QString::fromUtf8(name), onWorker ? "on a worker" : "at once")))
                         << onWorker;
        columns(row);
    }
}

// The same sound with another rate in its header.
QByteArray WithRate(QByteArray wav, quint32 rate) {
    const quint32 bytesPerSecond = rate * 2; // overflows for absurd rates, as a bad header may
    for (int i = 0; i < 4; ++i) {
        wav[24 + i] = static_cast<char>((rate >> (8 * i)) & 0xFF);
        wav[28 + i] = static_cast<char>((bytesPerSecond >> (8 * i)) & 0xFF);
    }
    return wav;
}

// A WAV header alone: the file is then stretched to hold `dataBytes` of samples (a sparse file,
// so that hundreds of megabytes cost nothing).
QByteArray WavHeader(quint16 coding, quint16 channels, quint32 rate, quint16 bits,
                     quint16 blockAlign, quint32 dataBytes, const QByteArray& formatExtra = {}) {
    QByteArray bytes;
    auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const auto formatBytes = static_cast<quint32>(16 + formatExtra.size());
    bytes.append("RIFF", 4);
    put(4 + 8 + formatBytes + 8 + dataBytes, 4);
    bytes.append("WAVEfmt ", 8);
    put(formatBytes, 4);
    put(coding, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * blockAlign, 4);
    put(blockAlign, 2);
    put(bits, 2);
    bytes.append(formatExtra);
    bytes.append("data", 4);
    put(dataBytes, 4);
    return bytes;
}

// The extension of an MS ADPCM format: 1012 frames in each 1024-byte stereo block, and the
// standard seven coefficient pairs.
QByteArray AdpcmFormat() {
    QByteArray extra;
    auto put16 = [&extra](int value) {
        extra.append(static_cast<char>(value & 0xFF));
        extra.append(static_cast<char>((value >> 8) & 0xFF));
    };
    put16(32);   // extension size
    put16(1012); // frames per block
    put16(7);
    for (const int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
        put16(c);
    }
    return extra;
}

QString OpenFailure(TMediaPlayer& player, bool onWorker = false) {
    try {
        OpenPlayer(player, onWorker);
    } catch (const EMCIDeviceError& failure) {
        return QString::fromStdString(failure.Message());
    }
    return QString();
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // A sound device that an earlier test left closing under load keeps SDL's audio, and its
        // driver, until it is closed: each test starts from a stopped audio subsystem, so that
        // the driver it names is the one used.
        QTRY_VERIFY_WITH_TIMEOUT(SDL_WasInit(SDL_INIT_AUDIO) == 0, 10000);
        folder_ = std::make_unique<TWorkFolder>();
    }
    void cleanup() { folder_.reset(); }

    void opensAWave();
    void openFailureIsToldInFrench_data();
    void openFailureIsToldInFrench();
    void unreadableFile();
    void hostileChimes_data();
    void hostileChimes();
    void noSoundOutput_data();
    void noSoundOutput();
    void workerOpensTheFileNamedWhenItBegan();
    void workerIsWaitedForWhenNotOpened_data();
    void workerIsWaitedForWhenNotOpened();
    void playWithNoFileOpen();
    void rewindRule_data();
    void rewindRule();
    void playingAgainLetsTheChimeGoOn();
    void deviceIsReleasedAfterTheEnd();
    void closeStopsAChimeThatPlays();
    void theOutputGetsEverySample_data();
    void theOutputGetsEverySample();
    void anOutputThatRefusesOrNeverAnswers_data();
    void anOutputThatRefusesOrNeverAnswers();
    void aChimeWhoseOutputStopsTakingSamples_data();
    void aChimeWhoseOutputStopsTakingSamples();
    void aChimeCutShortIsPlayedAgainOrSaid_data();
    void aChimeCutShortIsPlayedAgainOrSaid();
    void aLateDeviceTakesNothingFromTheNextChime();
    void theClockSetBackDuringAnOpen();
    void nothingIsStoppedBeforeAWedgedCheckReturns();
    void theDeviceIsReleasedOffTheWindowThread();
    void theDrainIsTheFormatsSilence_data();
    void theDrainIsTheFormatsSilence();
    void closingLeavesAWedgedOutputBehind_data();
    void closingLeavesAWedgedOutputBehind();
    // Last: the worker it leaves behind must not meet another test's start of the sound system.
    void aSoundServerThatNeverAnswersIsWaitedForBriefly();

private:
    std::unique_ptr<TWorkFolder> folder_;
};

void TestPlayer::opensAWave() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 4410));
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.Open();
    QVERIFY(player.IsOpen());
    QCOMPARE(player.Length(), std::int64_t{4410});
    QCOMPARE(player.Position(), std::int64_t{0});
    QCOMPARE(player.Error(), 0);
    // Checking the output leaves nothing running.
    QVERIFY(!player.Playing());
}

void TestPlayer::openFailureIsToldInFrench_data() {
    QTest::addColumn<bool>("onWorker");
    QTest::addColumn<QByteArray>("content"); // "-" for no file, "/" for a folder
    QTest::addColumn<QString>("message");
    auto row = [](const char* name, const QByteArray& content, const QString& message) {
        AddWays(name, [&](QTestData& data) { data << content << message; });
    };
    row("missing", "-", "Le fichier son ./chimes.wav est introuvable");
    row("a folder", "/", "Le fichier son ./chimes.wav ne peut pas être lu");
    row("empty", QByteArray(), "Le fichier son ./chimes.wav est vide");
    const QString notWave = "Le fichier son ./chimes.wav n'est pas un fichier WAV valide ou son "
                            "format n'est pas pris en charge";
    row("text", "Temps de Cuisson:\r\n11\r\n", notWave);
    row("cut in its header", WavBytes(100).left(30), notWave);
    QByteArray unknownCoding = WavBytes(100);
    unknownCoding[20] = 0x55; // MPEG layer 3 in a WAV wrapper
    row("unsupported coding", unknownCoding, notWave);
}

void TestPlayer::openFailureIsToldInFrench() {
    QFETCH(bool, onWorker);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    if (content == "/") {
        QVERIFY(QDir(folder_->Path()).mkdir("chimes.wav"));
    } else if (content != "-") {
        QVERIFY(folder_->Write("chimes.wav", content));
    }
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    QCOMPARE(OpenFailure(player, onWorker), message);
    QVERIFY(!player.IsOpen());
    QVERIFY(player.Error() != 0);
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Play());
}

void TestPlayer::unreadableFile() {
    if (::geteuid() == 0) {
        QSKIP("root reads every file; the folder case covers an unreadable chime");
    }
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 100));
    QVERIFY(QFile::setPermissions(folder_->File("chimes.wav"), QFileDevice::WriteOwner));
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    QCOMPARE(OpenFailure(player),
             QStringLiteral("Le fichier son ./chimes.wav ne peut pas être lu"));
}

void TestPlayer::hostileChimes_data() {
    // What another program can leave as chimes.wav: each is refused with a box, at once, or plays.
    QTest::addColumn<QString>("kind"); // "fifo", "folder", "link to fifo", or "file" with content
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // empty: it opens
    QTest::addColumn<qint64>("size");     // the file's size, when larger than its content
    const QString unreadable = QStringLiteral("Le fichier son ./chimes.wav ne peut pas être lu");
    QTest::newRow("a named pipe") << "fifo" << QByteArray() << unreadable << qint64{0};
    QTest::newRow("a link to a named pipe")
        << "link to fifo" << QByteArray() << unreadable << qint64{0};
    QTest::newRow("a folder") << "folder" << QByteArray() << unreadable << qint64{0};
    QTest::newRow("8 kHz plays") << "file" << WavBytes(8000, 8000) << QString() << qint64{0};
    QTest::newRow("192 kHz plays")
        << "file" << WavBytes(19200, 192000, 2) << QString() << qint64{0};
    QTest::newRow("384 kHz plays") << "file" << WavBytes(3840, 384000) << QString() << qint64{0};
    const QString unsupported = QStringLiteral("Le fichier son ./chimes.wav n'est pas un fichier "
                                               "WAV valide ou son format n'est pas pris en charge");
    for (const quint32 rate : {1U, 10U, 100U, 7999U, 384001U, 0x7FFFFFFFU}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 Hz is refused").arg(rate)))
            << "file" << WithRate(WavBytes(800), rate) << unsupported << qint64{0};
    }
    const QString tooLong =
        QStringLiteral("Le fichier son ./chimes.wav est trop long : un carillon "
                       "dure au plus 60 secondes et tient en 16 Mo");
    QTest::newRow("59 s at 8 kHz plays")
        << "file" << WavBytes(59 * 8000, 8000) << QString() << qint64{0};
    QTest::newRow("61 s at 8 kHz") << "file" << WavBytes(61 * 8000, 8000) << tooLong << qint64{0};
    const quint32 pcm = 200 * 1000 * 1000;
    QTest::newRow("200 MB of PCM")
        << "file" << WavHeader(1, 2, 44100, 16, 4, pcm) << tooLong << qint64{44 + pcm};
    const quint32 adpcm = 250 * 1024 * 1024;
    QTest::newRow("250 MB of MS ADPCM")
        << "file" << WavHeader(2, 2, 44100, 4, 1024, adpcm, AdpcmFormat()) << tooLong
        << qint64{WavHeader(2, 2, 44100, 4, 1024, 0, AdpcmFormat()).size() + adpcm};
    // Under a minute, but more than 16 MB once decoded.
    const quint32 floats = 30 * 192000 * 8;
    QTest::newRow("30 s of 192 kHz stereo float")
        << "file" << WavHeader(3, 2, 192000, 32, 8, floats) << tooLong << qint64{44 + floats};
    // More channels than a sound output takes: the file is at fault, not the output.
    const QString channels = QStringLiteral("Le fichier son ./chimes.wav a trop de canaux : "
                                            "un carillon en a au plus 8");
    QTest::newRow("9 channels") << "file" << WavHeader(1, 9, 8000, 16, 18, 18 * 800) << channels
                                << qint64{44 + 18 * 800};
}

void TestPlayer::hostileChimes() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(qint64, size);
    const QByteArray path = QFile::encodeName(folder_->File("chimes.wav"));
    const QByteArray fifo = QFile::encodeName(folder_->File("pipe"));
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == "link to fifo") {
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::link(QFile::decodeName(fifo), QFile::decodeName(path)));
    } else if (kind == "folder") {
        QVERIFY(QDir(folder_->Path()).mkdir("chimes.wav"));
    } else {
        QVERIFY(folder_->Write("chimes.wav", content));
        if (size > 0) {
            QVERIFY(QFile::resize(folder_->File("chimes.wav"), size));
        }
    }
    for (const bool onWorker : {false, true}) {
        TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
        player.FileName = QStringLiteral("./chimes.wav");
        QElapsedTimer clock;
        clock.start();
        const QString failure = OpenFailure(player, onWorker);
        const qint64 took = clock.elapsed();
        QCOMPARE(failure, message);
        QCOMPARE(player.IsOpen(), message.isEmpty());
        QVERIFY2(took < 300, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }
}

void TestPlayer::noSoundOutput_data() {
    QTest::addColumn<bool>("onWorker");
    AddWays("no output", [](QTestData&) {});
}

void TestPlayer::noSoundOutput() {
    QFETCH(bool, onWorker);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 100));
    TEnvironment driver("SDL_AUDIODRIVER", "no-such-sound-system");
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    QCOMPARE(OpenFailure(player, onWorker), QStringLiteral("Aucune sortie son n'est disponible"));
    QVERIFY(!player.IsOpen());
}

void TestPlayer::workerOpensTheFileNamedWhenItBegan() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 4410));
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.BeginOpen();
    QVERIFY(!player.IsOpen()); // not before Open
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player.Play());
    player.FileName = QStringLiteral("./elsewhere.wav");
    player.Open();
    QVERIFY(player.IsOpen());
    QCOMPARE(player.Length(), std::int64_t{4410});
    QCOMPARE(player.Error(), 0);
    QVERIFY(!player.Playing());
    // The next Open is done at once, with the name as it is now.
    QCOMPARE(OpenFailure(player), QStringLiteral("Le fichier son ./elsewhere.wav est introuvable"));
    QVERIFY(!player.IsOpen());
}

void TestPlayer::workerIsWaitedForWhenNotOpened_data() {
    QTest::addColumn<QString>("then"); // what follows BeginOpen
    QTest::newRow("destroyed") << "destroy";
    QTest::newRow("closed") << "close";
    QTest::newRow("begun again") << "begin";
}

void TestPlayer::workerIsWaitedForWhenNotOpened() {
    // Nothing the worker decoded is lost or left behind (the sanitizer build checks the leaks),
    // and the player can be opened again afterwards.
    QFETCH(QString, then);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 44100));
    auto player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
    player->FileName = QStringLiteral("./chimes.wav");
    player->BeginOpen();
    if (then == "destroy") {
        player.reset();
        player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
        player->FileName = QStringLiteral("./chimes.wav");
    } else if (then == "close") {
        player->Close();
        QVERIFY(!player->IsOpen());
        QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player->Play());
    } else {
        player->BeginOpen();
    }
    player->Open();
    QVERIFY(player->IsOpen());
    QCOMPARE(player->Length(), std::int64_t{44100});
    QSignalSpy finished(player.get(), &TMediaPlayer::Finished);
    player->SetPosition(44100 - 2205);
    player->Play();
    QVERIFY(player->Playing());
    QTRY_VERIFY_WITH_TIMEOUT(!player->Playing(), 3000);
    QCOMPARE(finished.count(), 1);
}

void TestPlayer::playWithNoFileOpen() {
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    QString message;
    try {
        player.Play();
    } catch (const EMCIDeviceError& failure) {
        message = QString::fromStdString(failure.Message());
    }
    QCOMPARE(message, QStringLiteral("Aucun périphérique MCI ouvert"));
    QVERIFY(!player.Playing());
}

void TestPlayer::rewindRule_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("lowest"); // where the position may be right after Play
    QTest::addColumn<int>("highest");
    // Ten seconds of sound: the dummy output plays in real time, so right after Play the
    // position has hardly moved from where the play began.
    QTest::newRow("at the start") << 0 << 0 << 44100;
    QTest::newRow("in the middle: goes on from there") << 220500 << 220500 << 264600;
    QTest::newRow("at the end: rewinds first") << 441000 << 0 << 44100;
}

void TestPlayer::rewindRule() {
    QFETCH(int, from);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 441000));
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.Open();
    player.SetPosition(from);
    QCOMPARE(player.Position(), std::int64_t{from});
    player.Play();
    QVERIFY(player.Playing());
    const std::int64_t position = player.Position();
    QVERIFY2(position >= lowest && position <= highest, qPrintable(QString::number(position)));
}

void TestPlayer::playingAgainLetsTheChimeGoOn() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 441000));
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.Open();
    player.Play();
    QTRY_VERIFY(player.Position() > 0);
    const std::int64_t before = player.Position();
    player.Play();
    QVERIFY(player.Playing());
    QVERIFY(player.Position() >= before);
}

void TestPlayer::deviceIsReleasedAfterTheEnd() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 2205)); // 50 ms
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.Open();
    QSignalSpy finished(&player, &TMediaPlayer::Finished);
    player.Play();
    QVERIFY(player.Playing());
    QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 3000);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(player.Position(), player.Length()); // it stands at its end

    // The next chime starts from the beginning again.
    player.Play();
    QVERIFY(player.Playing());
    QVERIFY(player.Position() < player.Length());
    QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 3000);
    QCOMPARE(finished.count(), 2);
}

void TestPlayer::closeStopsAChimeThatPlays() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 441000));
    auto player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
    player->FileName = QStringLiteral("./chimes.wav");
    player->Open();
    player->Play();
    QVERIFY(player->Playing());
    player->Close();
    QVERIFY(!player->Playing());
    QVERIFY(!player->IsOpen());
    QVERIFY_THROWS_EXCEPTION(EMCIDeviceError, player->Play()); // closed: nothing to play
}

void TestPlayer::theOutputGetsEverySample_data() {
    QTest::addColumn<bool>("onWorker");
    QTest::addColumn<int>("rate");
    AddWays("100 ms at 44.1 kHz", [](QTestData& row) { row << 44100; });
    AddWays("100 ms at 192 kHz", [](QTestData& row) { row << 192000; });
}

void TestPlayer::theOutputGetsEverySample() {
    QFETCH(bool, onWorker);
    QFETCH(int, rate);
    const QByteArray wav = WavBytes(rate / 10, rate); // 100 ms
    QVERIFY(folder_->Write("chimes.wav", wav));
    const QString captured = folder_->File("played.raw");
    TEnvironment driver("SDL_AUDIODRIVER", "disk");
    TEnvironment file("SDL_DISKAUDIOFILE", QFile::encodeName(captured));
    {
        TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
        player.FileName = QStringLiteral("./chimes.wav");
        OpenPlayer(player, onWorker);
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 5000);
    }
    QFile output(captured);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QByteArray played = output.readAll();
    const QByteArray samples = WavSamples(wav);
    // SDL's device plays silence while it is paused, between its opening and the start: a
    // buffer or two may come before the sound, whose samples are never 0.
    qsizetype lead = 0;
    while (lead < played.size() && played[lead] == '\0') {
        ++lead;
    }
    QVERIFY2(lead <= qsizetype{rate} * 30 / 1000 * 2, qPrintable(QString::number(lead)));
    played.remove(0, lead);
    QVERIFY2(played.size() >= samples.size(), qPrintable(QString::number(played.size())));
    QVERIFY(played.left(samples.size()) == samples);
    // Then only silence, while the sound server drains: a fraction of a second, whatever the rate.
    QCOMPARE(played.mid(samples.size()).count('\0'), played.size() - samples.size());
    const qsizetype halfSecond = rate / 2 * 2;
    QVERIFY2(played.size() - samples.size() <= halfSecond,
             qPrintable(QString::number(played.size() - samples.size())));
}

// ------------------------------------------------------------- the output at the finish, faked

namespace {

// A player open on a short chime, playing on a fake output.
std::unique_ptr<TMediaPlayer> FakedPlayer(const std::shared_ptr<TFakeSoundOutput>& output) {
    auto player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
    player->FileName = QStringLiteral("./chimes.wav");
    player->Open();
    player->SetOutput(output);
    return player;
}

} // namespace

void TestPlayer::anOutputThatRefusesOrNeverAnswers_data() {
    QTest::addColumn<QString>("script"); // what the output does from when on (ms after Play)
    QTest::addColumn<int>("startsAt");   // -1: never
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("calls");
    const QString refused =
        QStringLiteral("Le carillon n'a pas pu sonner : aucune sortie son n'est disponible");
    const QString silent = QStringLiteral(
        "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes");
    QTest::newRow("opens") << "0:o" << 0 << QString() << 1;
    QTest::newRow("refuses: a try each second, then the failure") << "0:r" << -1 << refused << 10;
    QTest::newRow("refuses, then opens after 3 s") << "0:r 3000:o" << 3000 << QString() << 4;
    QTest::newRow("never answers") << "0:s" << -1 << silent << 1;
    QTest::newRow("never answers, then answers at 7 s") << "0:s 7000:o" << 7000 << QString() << 1;
    QTest::newRow("refuses, then never answers from 4 s") << "0:r 4000:s" << -1 << silent << 5;
    QTest::newRow("refuses, then stays silent from 8 s") << "0:r 8000:s" << -1 << refused << 9;
}

void TestPlayer::anOutputThatRefusesOrNeverAnswers() {
    QFETCH(QString, script);
    QFETCH(int, startsAt);
    QFETCH(QString, failure);
    QFETCH(int, calls);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 4410));
    TInstalledClock<TManualBootClock> boot;
    auto output = std::make_shared<TFakeSoundOutput>();
    auto player = FakedPlayer(output);
    player->SetPosition(player->Length()); // the previous chime stands at its end

    QSignalSpy finished(player.get(), &TMediaPlayer::Finished);
    TFinishRun run;
    RunFinish(
        *player, *output, boot, script, 12000, [&] { player->Play(); }, [] {}, run);
    QVERIFY2(run.LongestWait < 50, qPrintable(QStringLiteral("%1 ms").arg(run.LongestWait)));
    QCOMPARE(run.StartedAt, startsAt);
    QCOMPARE(run.Failure, failure);
    QCOMPARE(run.FailedAt, failure.isEmpty() ? -1 : 10000);
    QCOMPARE(output->Calls(), calls);
    if (startsAt >= 0) {
        // The whole chime, from its start, then the device goes.
        const QByteArray samples = WavSamples(WavBytes(4410));
        QCOMPARE(run.Heard.left(samples.size()), samples);
        QTRY_COMPARE(output->Closed(), std::vector<std::uint32_t>{std::uint32_t(startsAt + 1)});
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!player->Playing());
    } else {
        QVERIFY(!player->Playing());
        // An answer that comes too late is not played; the next finish tries afresh.
        if (output->Pending()) {
            output->Answer(99);
            QTRY_COMPARE(output->Closed(), std::vector<std::uint32_t>{99});
        }
        QSignalSpy started(player.get(), &TMediaPlayer::Started);
        player->Play();
        QTRY_VERIFY(output->Pending());
        output->Answer(7);
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(output->Playing(), 7u);
        QVERIFY(player->Playing());
    }
    output->Release();
}

void TestPlayer::aChimeWhoseOutputStopsTakingSamples_data() {
    QTest::addColumn<int>("finishAt");    // ms after the output took its last samples
    QTest::addColumn<bool>("closeHangs"); // the frozen device's close never returns
    QTest::addColumn<int>("opens");       // opens that reach the output after the finish
    QTest::addColumn<int>("failsAt");     // ms after the finish
    QTest::addColumn<QString>("failure");
    const QString refused =
        QStringLiteral("Le carillon n'a pas pu sonner : aucune sortie son n'est disponible");
    const QString silent = QStringLiteral(
        "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes");
    // The chime cut short at 2 s has been tried again since; the finish gives the wait its whole
    // length again.
    QTest::newRow("a finish once it was given up on, the output refusing")
        << 5000 << false << 10 << 10000 << refused;
    // The finish goes on with the device; it is found out at 2 s, and tried again until 12 s.
    QTest::newRow("a finish 1 s into the stall, the output refusing")
        << 1000 << false << 10 << 11000 << refused;
    QTest::newRow("a finish once it was given up on, its close never returning")
        << 5000 << true << 0 << 10000 << silent;
}

void TestPlayer::aChimeWhoseOutputStopsTakingSamples() {
    // A sound server frozen while it plays a chime: its device stays open and takes nothing.
    QFETCH(int, finishAt);
    QFETCH(bool, closeHangs);
    QFETCH(int, opens);
    QFETCH(int, failsAt);
    QFETCH(QString, failure);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 44100)); // 1 s
    TInstalledClock<TManualBootClock> boot;
    auto output = std::make_shared<TFakeSoundOutput>();
    output->CloseHangs = closeHangs;
    auto player = FakedPlayer(output);
    player->Play();
    QTRY_VERIFY(output->Pending());
    output->Answer(1);
    QTRY_VERIFY(!player->Opening());
    QCOMPARE(output->Playing(), 1u);
    QVERIFY(!output->PullFor(200).isEmpty());
    player->CatchUp();
    Settle(*player, *output);
    auto refuse = [&] {
        if (!closeHangs && player->Opening()) {
            QTRY_VERIFY(output->Pending());
            output->Answer(0);
            QTRY_VERIFY(!player->Opening());
        }
    };
    for (int at = 100; at <= finishAt; at += 100) {
        boot.AdvanceMs(100);
        player->CatchUp();
        Settle(*player, *output);
        refuse();
        // Cut short at 2 s: the chime is still wanted, from its start.
        QVERIFY(player->Playing());
        QCOMPARE(player->Position(), at < 2000 ? std::int64_t{8820} : std::int64_t{0});
    }
    if (finishAt >= 2000) {
        QTRY_VERIFY(output->Log().contains(QStringLiteral("close 1")));
    }
    const int before = output->Calls();

    // The finish.
    QSignalSpy started(player.get(), &TMediaPlayer::Started);
    QSignalSpy failed(player.get(), &TMediaPlayer::ChimeFailed);
    player->Play();
    int failedAt = -1;
    for (int at = 0; at <= 12000; at += 100) {
        if (at > 0) {
            boot.AdvanceMs(100);
            player->CatchUp();
        }
        Settle(*player, *output);
        refuse();
        QCoreApplication::processEvents();
        if (failedAt < 0 && !failed.isEmpty()) {
            failedAt = at;
        }
    }
    QCOMPARE(failedAt, failsAt);
    QCOMPARE(failed.first().first().toString(), failure);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(started.count(), 0);
    QCOMPARE(output->Calls() - before, opens);
    QVERIFY(!player->Playing());
    output->Release();
}

void TestPlayer::aChimeCutShortIsPlayedAgainOrSaid_data() {
    QTest::addColumn<QString>("script");  // the output from the moment it stops taking samples
    QTest::addColumn<bool>("closeHangs"); // the dead device's close never returns
    QTest::addColumn<int>("startsAt");    // ms after the last samples; -1: never
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("opens");
    const QString refused =
        QStringLiteral("Le carillon n'a pas pu sonner : aucune sortie son n'est disponible");
    const QString silent = QStringLiteral(
        "Le carillon n'a pas pu sonner : le serveur de son n'a pas répondu en 5 secondes");
    // Found out 2 s after its last samples; then 10 s for an output, as at a finish.
    QTest::newRow("gone, and none comes back") << "0:r" << false << -1 << refused << 10;
    QTest::newRow("gone, and back 5 s later") << "0:r 5000:o" << false << 5000 << QString() << 4;
    QTest::newRow("frozen, the next open never answers") << "0:s" << false << -1 << silent << 1;
    QTest::newRow("frozen, and let go at 9 s") << "0:s 9000:o" << false << 9000 << QString() << 1;
    QTest::newRow("frozen, its close never returning") << "0:s" << true << -1 << silent << 0;
}

void TestPlayer::aChimeCutShortIsPlayedAgainOrSaid() {
    QFETCH(QString, script);
    QFETCH(bool, closeHangs);
    QFETCH(int, startsAt);
    QFETCH(QString, failure);
    QFETCH(int, opens);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 44100)); // 1 s
    const QByteArray samples = WavSamples(WavBytes(44100));
    TInstalledClock<TManualBootClock> boot;
    auto output = std::make_shared<TFakeSoundOutput>();
    output->CloseHangs = closeHangs;
    auto player = FakedPlayer(output);
    QSignalSpy finished(player.get(), &TMediaPlayer::Finished);
    player->Play();
    QTRY_VERIFY(output->Pending());
    output->Answer(1000);
    QTRY_VERIFY(!player->Opening());
    // 0.2 s of the chime, then the output takes nothing more.
    QCOMPARE(output->PullFor(200), samples.left(44100 * 2 / 5));
    output->Freeze();
    TFinishRun run;
    RunFinish(
        *player, *output, boot, script, 13000, [&] { player->CatchUp(); }, [] {}, run);
    QCOMPARE(run.StartedAt, startsAt);
    QCOMPARE(run.Failure, failure);
    QCOMPARE(run.FailedAt, failure.isEmpty() ? -1 : 12000);
    QCOMPARE(output->Calls() - 1, opens);
    if (startsAt >= 0) {
        // Played again from its first sample, to its end.
        QCOMPARE(run.Heard.left(samples.size()), samples);
        QTRY_COMPARE(finished.count(), 1);
    } else {
        QCOMPARE(finished.count(), 0);
    }
    QVERIFY(!player->Playing());
    output->Release();
}

void TestPlayer::theClockSetBackDuringAnOpen() {
    // The device that came back is judged on the time after its open, not on the time before
    // it: it plays, and the sound thread goes on to the next call instead of opening device
    // after device.
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 44100)); // 1 s
    TInstalledClock<TManualBootClock> boot;
    auto output = std::make_shared<TFakeSoundOutput>();
    auto player = FakedPlayer(output);
    player->Play();
    QTRY_VERIFY(output->Pending());
    boot.AdvanceMs(-3600000.0);
    output->Answer(7);
    QTRY_VERIFY(!player->Opening());
    player->Close(); // after the open, on the same thread
    QTRY_COMPARE(output->Closed(), std::vector<std::uint32_t>{7});
    QCOMPARE(output->Calls(), 1);
    QVERIFY(!output->Pending());
    output->Release();
}

void TestPlayer::aLateDeviceTakesNothingFromTheNextChime() {
    // A frozen server lets go of an open long after the player gave up on it, and pulls from
    // that device before it is closed; the next chime still starts at its first sample.
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 4410));
    const QByteArray samples = WavSamples(WavBytes(4410));
    TInstalledClock<TManualBootClock> boot;
    auto output = std::make_shared<TFakeSoundOutput>();
    auto player = FakedPlayer(output);
    QSignalSpy failed(player.get(), &TMediaPlayer::ChimeFailed);
    player->Play();
    QTRY_VERIFY(output->Pending());
    for (int at = 100; at <= 10000; at += 100) {
        boot.AdvanceMs(100);
        player->CatchUp();
    }
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(player->Position(), std::int64_t{0});
    const int early = 44100 * 2 * 70 / 1000; // 70 ms
    output->AnswerPulling(5, early);
    QTRY_COMPARE(output->Closed(), std::vector<std::uint32_t>{5});
    QCOMPARE(output->EarlyPull(), samples.left(early));
    QCOMPARE(player->Position(), std::int64_t{0});

    QSignalSpy started(player.get(), &TMediaPlayer::Started);
    player->Play();
    QTRY_VERIFY(output->Pending());
    output->Answer(6);
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(output->PullFor(50), samples.left(44100 * 2 / 20));
    output->Release();
}

void TestPlayer::nothingIsStoppedBeforeAWedgedCheckReturns() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 4410));
    auto output = std::make_shared<TFakeSoundOutput>();
    auto player = std::make_unique<TMediaPlayer>(nullptr, QStringLiteral("MediaPlayer1"));
    player->FileName = QStringLiteral("./chimes.wav");
    player->SetOutput(output);
    player->Open();
    // The second open's check never comes back, as with a sound server wedged meanwhile.
    output->ProbeHangs = true;
    player->OutputWait = 200;
    QCOMPARE(OpenFailure(*player), QStringLiteral("Aucune sortie son n'est disponible : le "
                                                  "serveur de son n'a pas répondu en 1 seconde"));
    QElapsedTimer clock;
    clock.start();
    player.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    output->Release();
    // The stop comes once the check is back, never beside it.
    const QStringList order{"start", "probe", "probed", "probe", "probed", "stop"};
    QTRY_COMPARE(output->Log(), order);
    QTRY_VERIFY(output.use_count() == 1);
}

void TestPlayer::theDeviceIsReleasedOffTheWindowThread() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 441)); // 10 ms
    auto output = std::make_shared<TFakeSoundOutput>();
    auto player = FakedPlayer(output);
    QSignalSpy finished(player.get(), &TMediaPlayer::Finished);
    for (const std::uint32_t device : {5u, 6u}) {
        player->Play();
        QTRY_VERIFY(output->Pending());
        output->Answer(device);
        QTRY_COMPARE(output->Playing(), device);
        // The sound, then silence until the drain is over; then the device goes, on a worker.
        const QByteArray samples = WavSamples(WavBytes(441));
        QCOMPARE(output->Pull(samples.size()), samples);
        QVERIFY(player->Playing());
        QCOMPARE(output->Pull(44100 * 2 / 5), QByteArray(44100 * 2 / 5, '\0'));
        QTRY_COMPARE(output->Playing(), 0u);
        QTRY_COMPARE(finished.count(), device == 5u ? 1 : 2);
        QVERIFY(!player->Playing());
        QCOMPARE(output->Closed().back(), device);
    }
    QCOMPARE(output->Calls(), 2);
}

void TestPlayer::theDrainIsTheFormatsSilence_data() {
    QTest::addColumn<quint16>("bits");
    QTest::addColumn<char>("silence");
    // Unsigned 8-bit samples are silent at their middle: zeros there would end on a click.
    QTest::newRow("8-bit, unsigned") << quint16{8} << '\x80';
    QTest::newRow("16-bit, signed") << quint16{16} << '\0';
}

void TestPlayer::theDrainIsTheFormatsSilence() {
    QFETCH(quint16, bits);
    QFETCH(char, silence);
    const int bytes = 441 * bits / 8; // 10 ms, mono
    QVERIFY(folder_->Write("chimes.wav", WavHeader(1, 1, 44100, bits, bits / 8, bytes) +
                                             QByteArray(bytes, '\x40')));
    auto output = std::make_shared<TFakeSoundOutput>();
    auto player = FakedPlayer(output);
    player->Play();
    QTRY_VERIFY(output->Pending());
    output->Answer(3);
    QTRY_COMPARE(output->Playing(), 3u);
    QCOMPARE(output->Pull(bytes), QByteArray(bytes, '\x40'));
    QCOMPARE(output->Pull(256), QByteArray(256, silence));
    output->Release();
}

void TestPlayer::closingLeavesAWedgedOutputBehind_data() {
    QTest::addColumn<bool>("whilePlaying"); // the close hangs rather than the open
    QTest::newRow("an open that never answers") << false;
    QTest::newRow("a close that never returns") << true;
}

void TestPlayer::closingLeavesAWedgedOutputBehind() {
    QFETCH(bool, whilePlaying);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 44100));
    auto output = std::make_shared<TFakeSoundOutput>();
    output->CloseHangs = whilePlaying;
    auto player = FakedPlayer(output);
    player->Play();
    QTRY_VERIFY(output->Pending());
    if (whilePlaying) {
        output->Answer(3);
        QTRY_COMPARE(output->Playing(), 3u);
    }
    QElapsedTimer clock;
    clock.start();
    player.reset();
    const qint64 took = clock.elapsed();
    // Far less than the wait for a sound server: the call is left to its worker.
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(output->Closed().size(), size_t{0});
    // When it comes back at last, the worker closes what it opened, and the sound's samples
    // stay until then (the sanitizer build checks that nothing is read after it is freed).
    output->Release();
    if (whilePlaying) {
        QTRY_COMPARE(output->Closed(), std::vector<std::uint32_t>{3});
    }
    QTRY_VERIFY(output.use_count() == 1);
}

void TestPlayer::aSoundServerThatNeverAnswersIsWaitedForBriefly() {
    // A socket that takes connections and never says a word, as a wedged sound server does.
    const QByteArray socketPath = QFile::encodeName(folder_->File("pulse-native"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(socketPath.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    QCOMPARE(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(server, 8), 0);
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 100));
    TEnvironment driver("SDL_AUDIODRIVER", "pulseaudio");
    TEnvironment pulse("PULSE_SERVER", "unix:" + socketPath);
    QElapsedTimer wholeTest;
    wholeTest.start();
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.OutputWait = 1000;
    QElapsedTimer clock;
    clock.start();
    const QString failure = OpenFailure(player, true);
    const qint64 took = clock.elapsed();
    // The worker did reach the server: its connection waits in the socket's queue, unanswered.
    pollfd waiting{server, POLLIN, 0};
    const int client =
        ::poll(&waiting, 1, 0) == 1 ? ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    // Closing the sockets lets the worker that was left behind end.
    if (client >= 0) {
        ::close(client);
    }
    ::close(server);
    QVERIFY(client >= 0);
    QCOMPARE(failure, QStringLiteral("Aucune sortie son n'est disponible : le serveur de son n'a "
                                     "pas répondu en 1 seconde"));
    // The bound was waited for; the wait ends with it, not with the worker.
    QVERIFY2(took >= 900, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QVERIFY(!player.IsOpen());
    // The sound server's own wait is half a minute: the whole test stays far below it.
    QVERIFY2(wholeTest.elapsed() < 15000, qPrintable(QString::number(wholeTest.elapsed())));
}

QTEST_MAIN(TestPlayer)
#include "tst_mediaplayer.moc"
