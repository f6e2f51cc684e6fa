// The chime's decoding against SDL's own WAV loader, file by file: what one plays the other plays
// with the same format, rate, channels and length, and the same sample bytes but where SDL's
// ADPCM decoders part from sox's and libsndfile's; what SDL refuses is refused.

#include "../../support/WaveCases.h"
#include "engine/WaveFile.h"
#include "platform/sound/SdlOutput.h"

#include <SDL.h>

#include <QTest>

#include <cstring>

Q_DECLARE_METATYPE(wavecases::Bytes)

namespace {

// What SDL's loader makes of the bytes, as the player used it: whole frames only.
struct TSdlSound {
    bool loaded = false;
    SDL_AudioSpec layout{};
    QByteArray samples;
};

TSdlSound LoadWithSdl(const wavecases::Bytes& bytes) {
    TSdlSound sound;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (source == nullptr ||
        SDL_LoadWAV_RW(source, 1, &sound.layout, &samples, &length) == nullptr) {
        return sound;
    }
    sound.loaded = true;
    const Uint32 frame = SDL_AUDIO_BITSIZE(sound.layout.format) / 8 * sound.layout.channels;
    length -= frame > 0 ? length % frame : 0;
    sound.samples = QByteArray(reinterpret_cast<const char*>(samples), static_cast<int>(length));
    SDL_FreeWAV(samples);
    return sound;
}

} // namespace

class TestWaveFileSdl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsSdl_data();
    void sameAsSdl();
};

void TestWaveFileSdl::sameAsSdl_data() {
    QTest::addColumn<wavecases::Bytes>("bytes");
    QTest::addColumn<bool>("refusedHereOnly");
    QTest::addColumn<QString>("otherSamplesFromSdl");
    for (const wavecases::TWaveCase& wave : wavecases::WaveCases()) {
        QTest::newRow(wave.name.c_str()) << wave.bytes << wave.refusedHereOnly
                                         << QString::fromStdString(wave.otherSamplesFromSdl);
    }
}

void TestWaveFileSdl::sameAsSdl() {
    QFETCH(wavecases::Bytes, bytes);
    QFETCH(bool, refusedHereOnly);
    QFETCH(QString, otherSamplesFromSdl);
    const TWaveSound ours = DecodeWave(bytes);
    const TSdlSound sdl = LoadWithSdl(bytes);
    if (refusedHereOnly) {
        QVERIFY(sdl.loaded);
        QVERIFY2(!ours, "played here"); // the engine's table holds the cause
        return;
    }
    if (!ours) {
        if (ours.Error == TWaveError::NoSamples) {
            QVERIFY(sdl.loaded);
            QCOMPARE(sdl.samples.size(), 0);
        } else {
            QCOMPARE(ours.Error, TWaveError::NotWave);
            QVERIFY2(!sdl.loaded, "SDL plays it");
        }
        return;
    }
    QVERIFY2(sdl.loaded, SDL_GetError());
    QCOMPARE(SdlFormat(ours.Format), sdl.layout.format);
    QCOMPARE(ours.Rate, sdl.layout.freq);
    QCOMPARE(ours.Channels, int{sdl.layout.channels});
    QCOMPARE(static_cast<qsizetype>(ours.Samples.size()), sdl.samples.size());
    const QByteArray decoded(reinterpret_cast<const char*>(ours.Samples.data()),
                             static_cast<qsizetype>(ours.Samples.size()));
    if (!otherSamplesFromSdl.isEmpty()) {
        // The case shows what it says: otherwise it would not need saying.
        QVERIFY2(decoded != sdl.samples, qPrintable(otherSamplesFromSdl));
        return;
    }
    if (decoded != sdl.samples) {
        qsizetype at = 0;
        while (decoded[at] == sdl.samples[at]) {
            ++at;
        }
        QFAIL(qPrintable(
            QStringLiteral("the samples differ from byte %1 of %2").arg(at).arg(decoded.size())));
    }
}

QTEST_GUILESS_MAIN(TestWaveFileSdl)
#include "tst_wavefile_sdl.moc"
