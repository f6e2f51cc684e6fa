// The chime's open begun before Qt starts: the player is handed over once, for its own file, it
// opens or fails as a player begun by the main window does, and the main window takes it over.

#include "ProgramFixture.h"
#include "engine/Countdown.h"
#include "engine/Exceptions.h"
#include "engine/Presets.h"
#include "forms/Globals.h"
#include "forms/Program.h"
#include "forms/Unit1.h"
#include "platform/sound/MediaPlayer.h"

#include <QtTest>

#include <memory>
#include <string>

using namespace zovudaz_test;

namespace {

// What Open of a player begun by its owner says, "" when it opens.
std::string OpenFailure(TMediaPlayer& player) {
    try {
        player.Open();
    } catch (const EMCIDeviceError& failure) {
        return failure.Message();
    }
    return std::string();
}

} // namespace

class TestEarlyPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handedOverOnceForItsOwnFile();
    void opensOrFailsAsALatePlayer_data();
    void opensOrFailsAsALatePlayer();
    void theMainWindowTakesItOver();
};

void TestEarlyPlayer::handedOverOnceForItsOwnFile() {
    TWorkFolder folder;
    QVERIFY(WriteWav(QStringLiteral("chimes.wav"), 4410));
    QVERIFY(!TakeEarlyPlayer(QStringLiteral("./chimes.wav")));
    {
        const TEarlyPlayer early(QStringLiteral("./chimes.wav"));
        QVERIFY(!TakeEarlyPlayer(QStringLiteral("./other.wav")));
        std::unique_ptr<TMediaPlayer> player = TakeEarlyPlayer(QStringLiteral("./chimes.wav"));
        QVERIFY(player != nullptr);
        QCOMPARE(player->objectName(), QStringLiteral("MediaPlayer1"));
        QCOMPARE(player->FileName, QStringLiteral("./chimes.wav"));
        QVERIFY(!TakeEarlyPlayer(QStringLiteral("./chimes.wav")));
    }
    // One that nobody took goes with its holder, its worker waited for.
    { const TEarlyPlayer untaken(QStringLiteral("./chimes.wav")); }
    QVERIFY(!TakeEarlyPlayer(QStringLiteral("./chimes.wav")));
}

void TestEarlyPlayer::opensOrFailsAsALatePlayer_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("a chime") << WavBytes(4410);
    QTest::newRow("no chime") << QByteArray();
    QTest::newRow("not a sound") << QByteArray("RIFF nothing of the kind");
}

void TestEarlyPlayer::opensOrFailsAsALatePlayer() {
    QFETCH(QByteArray, file);
    TWorkFolder folder;
    if (!file.isEmpty()) {
        QVERIFY(folder.Write(QStringLiteral("chimes.wav"), file));
    }
    TMediaPlayer late(nullptr, QStringLiteral("MediaPlayer1"));
    late.FileName = QStringLiteral("./chimes.wav");
    late.BeginOpen();
    const std::string expected = OpenFailure(late);

    const TEarlyPlayer early(QStringLiteral("./chimes.wav"));
    std::unique_ptr<TMediaPlayer> player = TakeEarlyPlayer(QStringLiteral("./chimes.wav"));
    QVERIFY(player != nullptr);
    QCOMPARE(OpenFailure(*player), expected);
    QCOMPARE(player->IsOpen(), expected.empty());
    QCOMPARE(player->IsOpen(), late.IsOpen());
}

void TestEarlyPlayer::theMainWindowTakesItOver() {
    // Made as the program's entry makes it, in the folder it starts in (the worker reads
    // "./chimes.wav" from the current directory whenever it gets to it).
    TWorkFolder folder;
    QVERIFY(WriteWav(QStringLiteral("chimes.wav"), 4410));
    const TEarlyPlayer early(QStringLiteral("./chimes.wav"));
    Countdown = TCountdown();
    Presets = TPresets();
    TApplication application;
    TFailureRecorder recorder;
    CreateProgram();
    QCOMPARE(recorder.Texts(), QStringList());
    QVERIFY(Form1 != nullptr);
    QVERIFY(Form1->MediaPlayer1->IsOpen());
    QCOMPARE(Form1->MediaPlayer1->parent(), Form1);
    // Taken: nothing is left for another owner.
    QVERIFY(!TakeEarlyPlayer(QStringLiteral("./chimes.wav")));
    application.DestroyForms();
}

QTEST_MAIN(TestEarlyPlayer)
#include "tst_earlyplayer.moc"
