// The chime player: what it says when the file or the sound output cannot be had, the rewind rule,
// a chime that goes on when played again, the release of the device once the sound has ended,
// and the samples that reach the output.

#include "Exceptions.h"
#include "MediaPlayer.h"
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace zovudaz_test;

namespace {

// Sets an environment variable for as long as it lives.
class TEnvironment {
public:
    // The members are initialised in the order of their declaration, so the old state is read
    // before qputenv() overwrites it. had_ tells a variable that was unset from one that was set
    // but empty, as old_ is empty in both cases.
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
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Turns the outcome of Open() into a text to compare: the failure's message, or an empty string
// when the file opens. Exceptions of other types pass through and fail the test.
QString OpenFailure(TMediaPlayer& player) {
    try {
        player.Open();
    } catch (const EMCIDeviceError& failure) {
        return QString::fromStdString(failure.Message());
    }
    return QString();
}

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh folder, so no chime is left over from another. The files are written
    // through folder_ but opened as "./chimes.wav", so the tests count on that folder being the
    // current directory.
    void init() { folder_ = std::make_unique<TWorkFolder>(); }
    void cleanup() { folder_.reset(); }

    void opensAWave();
    void openFailureIsToldInFrench_data();
    void openFailureIsToldInFrench();
    void unreadableFile();
    void noSoundOutput();
    void playWithNoFileOpen();
    void rewindRule_data();
    void rewindRule();
    void playingAgainLetsTheChimeGoOn();
    void deviceIsReleasedAfterTheEnd();
    void closeStopsAChimeThatPlays();
    void theOutputGetsEverySample();

private:
    std::unique_ptr<TWorkFolder> folder_;
};

void TestPlayer::opensAWave() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 4410));
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    player.Open();
    QVERIFY(player.IsOpen());
    // Lengths and positions count samples in time, not bytes or milliseconds: 4410 of them at
    // 44100 a second are 100 ms.
    QCOMPARE(player.Length(), std::int64_t{4410});
    QCOMPARE(player.Position(), std::int64_t{0});
    QCOMPARE(player.Error(), 0);
    // Checking the output leaves nothing running.
    QVERIFY(!player.Playing());
}

void TestPlayer::openFailureIsToldInFrench_data() {
    QTest::addColumn<QByteArray>("content"); // "-" for no file, "/" for a folder
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray("-") << "Le fichier son ./chimes.wav est introuvable";
    QTest::newRow("a folder") << QByteArray("/")
                              << "Le fichier son ./chimes.wav ne peut pas être lu";
    QTest::newRow("empty") << QByteArray() << "Le fichier son ./chimes.wav est vide";
    const QString notWave = "Le fichier son ./chimes.wav n'est pas un fichier WAV valide ou son "
                            "format n'est pas pris en charge";
    QTest::newRow("text") << QByteArray("Temps de Cuisson:\r\n11\r\n") << notWave;
    // Thirty bytes end inside the format fields, which in a plain WAV file run from byte 20 to
    // byte 35.
    QTest::newRow("cut in its header") << WavBytes(100).left(30) << notWave;
    QByteArray unknownCoding = WavBytes(100);
    // Byte 20 is the low byte of the coding tag, after the 12 bytes of the RIFF header and the 8
    // bytes that head the format chunk. The rest stays as it was, so the coding alone causes the
    // refusal.
    unknownCoding[20] = 0x55; // MPEG layer 3 in a WAV wrapper
    QTest::newRow("unsupported coding") << unknownCoding << notWave;
}

void TestPlayer::openFailureIsToldInFrench() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // The two markers are told apart from real content here. An empty array is content too: it
    // writes a file of zero bytes, while "-" writes nothing.
    if (content == "/") {
        QVERIFY(QDir(folder_->Path()).mkdir("chimes.wav"));
    } else if (content != "-") {
        QVERIFY(folder_->Write("chimes.wav", content));
    }
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    QCOMPARE(OpenFailure(player), message);
    QVERIFY(!player.IsOpen());
    QVERIFY(player.Error() != 0);
}

void TestPlayer::unreadableFile() {
    // Permissions do not stop root from reading, so Open() would succeed and the test would fail
    // for no good reason.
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

void TestPlayer::noSoundOutput() {
    QVERIFY(WriteWav(folder_->File("chimes.wav"), 100));
    // SDL knows no driver of this name, so the output cannot start although the wave is valid. The
    // variable must be set before Open(), which is where the missing output is reported.
    TEnvironment driver("SDL_AUDIODRIVER", "no-such-sound-system");
    TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
    player.FileName = QStringLiteral("./chimes.wav");
    QCOMPARE(OpenFailure(player), QStringLiteral("Aucune sortie son n'est disponible"));
    QVERIFY(!player.IsOpen());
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
    // 441000 is the full length of the file, so the play has nothing left to go on with and must
    // begin again near 0.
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
    // The position has to leave 0 first; otherwise the last check would hold even if the second
    // Play() had rewound the chime.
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
    // The spy is connected before Play() so that the end of so short a sound cannot be missed.
    QSignalSpy finished(&player, &TMediaPlayer::Finished);
    player.Play();
    QVERIFY(player.Playing());
    // The wait keeps the event loop running. The limit of 3000 ms is far above the 50 ms of sound,
    // so only a player that never stops reaches it.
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

void TestPlayer::theOutputGetsEverySample() {
    const QByteArray wav = WavBytes(4410); // 100 ms
    QVERIFY(folder_->Write("chimes.wav", wav));
    const QString captured = folder_->File("played.raw");
    // SDL's disk driver writes what it is given to the file named by SDL_DISKAUDIOFILE instead of
    // playing it. Both variables must be in place before Open().
    TEnvironment driver("SDL_AUDIODRIVER", "disk");
    TEnvironment file("SDL_DISKAUDIOFILE", QFile::encodeName(captured));
    {
        // The player lives in its own block so that it is destroyed, and its output with it,
        // before the captured file is read.
        TMediaPlayer player(nullptr, QStringLiteral("MediaPlayer1"));
        player.FileName = QStringLiteral("./chimes.wav");
        player.Open();
        player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 5000);
    }
    QFile output(captured);
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray played = output.readAll();
    const QByteArray samples = WavSamples(wav);
    // The capture may be longer than the wave but not shorter. The first bytes must then equal the
    // wave's samples exactly, so any conversion or volume change on the way would show.
    QVERIFY2(played.size() >= samples.size(), qPrintable(QString::number(played.size())));
    QVERIFY(played.left(samples.size()) == samples);
    // Then only silence, while the sound server drains.
    QCOMPARE(played.mid(samples.size()).count('\0'), played.size() - samples.size());
}

QTEST_MAIN(TestPlayer)
#include "tst_platform_player.moc"
