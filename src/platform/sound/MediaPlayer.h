#pragma once
// The alarm player: one WAV file, decoded once when it is opened, played on the sound output's
// own thread so that the window never waits. The sound device is opened only while the sound
// plays. Every call to the sound output (its start and stop, the check at the opening, each open
// and close of a device) is made on the output's one worker, in the order asked, and answered as
// a queued call: a sound server may be gone, restarting, frozen or wedged when the time is up.
// Once the chime has ended, no stream and no thread keep running.

#include "platform/sound/SoundOutput.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    TMediaPlayer(QObject* parent, const QString& name);
    ~TMediaPlayer() override;

    // "./chimes.wav"
    QString FileName;

    // How long Open waits for the sound output at most, in milliseconds. A sound server that
    // takes the connection and never answers would otherwise hold the start-up for half a minute;
    // past this, Open fails with "Aucune sortie son n'est disponible : le serveur de son n'a pas
    // répondu en 5 secondes" and the worker is left to end on its own.
    int OutputWait = 5000;

    // Decodes FileName and makes sure a sound output can be had, on a worker thread, waiting at
    // most OutputWait for it. Fails with EMCIDeviceError and a French description of the cause;
    // the player then stays closed. An open player is closed first.
    void Open();
    // Starts Open's work (reading and decoding FileName, starting the sound output and checking
    // it) on the output's worker, so that the caller can go on meanwhile; the next Open waits for
    // it and succeeds or fails as it would have on its own, naming the file as it was here. Close
    // and the destructor do not wait for it: what it started is stopped after it, on the same
    // worker. The worker touches no Qt object.
    void BeginOpen();
    // Stops a sound that plays and forgets the file.
    void Close();
    bool IsOpen() const;

    // Plays from the current position, rewinding first when the sound stands at its end. Returns
    // at once: the output is opened on its worker. A sound that really plays (its output takes
    // samples) goes on from where it is. With no file open, fails with EMCIDeviceError "Aucun
    // périphérique MCI ouvert".
    //
    // When no output answers (none to be had, or no answer within OutputWait), the player asks
    // again every RetryInterval and plays the sound as soon as one answers; ChimeWait after Play
    // it gives up and sends ChimeFailed. A Play while it waits gives the wait its whole length
    // again. An open that has not come back is not asked again; its answer, when it comes within
    // ChimeWait, is played.
    //
    // A device whose output takes no sample for StallWait, or is still playing the sound well
    // past its length, is given up on (a frozen sound server): it is closed on the worker, left
    // there if that call never returns, and the next Play opens afresh as above. A Play that
    // relied on it (made after its last sample was taken) then waits for an output from then on.
    void Play();

    int ChimeWait = 10000;
    int RetryInterval = 1000;
    int StallWait = 2000;

    // Does what is due by now on the boot clock: the next try, giving up, or the check that a
    // device playing still takes samples. The player's own timer calls it; tests move the boot
    // clock and call it.
    void CatchUp();

    // The output to play on; the system's unless a test put another one.
    void SetOutput(std::shared_ptr<TSoundOutput> output);
    // A call to the output to open it has not come back yet.
    bool Opening() const;

    // Both in sample frames of the file.
    std::int64_t Length() const;
    std::int64_t Position() const;
    // Moves the play position (held within 0..Length).
    void SetPosition(std::int64_t frame);

    // True from Play until the device has been released after the end of the sound, or until
    // the player gave up waiting for an output or on a device that stopped taking samples.
    bool Playing() const;

    // The result of the last command sent to the sound device, 0 when it succeeded.
    int Error() const;

Q_SIGNALS:
    // An output answered and the sound plays.
    void Started();
    // The sound has played to its end and the device has been released.
    void Finished();
    // No output answered within ChimeWait of Play: "Le carillon n'a pas pu sonner : " and the
    // cause, in the words of Open's failures.
    void ChimeFailed(const QString& message);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    void SoundEnded(std::uint64_t run);
    void OpenAnswered(std::uint64_t ticket, std::uint32_t device);
    void Released();
    void NextStep();
    bool WatchDevice(std::int64_t now);
    void GiveUp();
    void PostOpen();
    void PostClose(std::uint32_t device, bool afterTheEnd);
};

// The chime's open begun before the application object exists, so that the file's reading and
// the sound output's check go on while Qt starts: made before QApplication, it makes the player
// "MediaPlayer1" for `fileName` and begins its open (BeginOpen); the main window takes the player
// over with TakeEarlyPlayer and opens it as its own, so that a failure still ends the start-up
// while the main window is made. A player nobody took goes with this object. The window thread
// only; one at a time.
class TEarlyPlayer {
public:
    explicit TEarlyPlayer(const QString& fileName);
    ~TEarlyPlayer();
    TEarlyPlayer(const TEarlyPlayer&) = delete;
    TEarlyPlayer& operator=(const TEarlyPlayer&) = delete;

private:
    friend std::unique_ptr<TMediaPlayer> TakeEarlyPlayer(const QString& fileName);
    std::unique_ptr<TMediaPlayer> player_;
};

// The player a TEarlyPlayer began for `fileName`, handed to its new owner; null when none was
// begun, or for another file, or when it was taken already.
std::unique_ptr<TMediaPlayer> TakeEarlyPlayer(const QString& fileName);
