#pragma once
// The alarm player: one WAV file, decoded once when it is opened, played on SDL's audio thread so
// that the window never waits. The sound device is opened only while the sound plays, and opened
// and closed on a worker, never on the window's thread: a sound server may be gone, restarting or
// wedged when the time is up. Once the chime has ended, no stream and no thread keep running.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// Where the sound goes: the default sound output, opened to play and closed afterwards. The
// player calls it only from workers of its own, one call at a time, since either call may wait on
// the sound server for as long as it likes (or for ever). Tests put a fake in its place.
class TSoundOutput {
public:
    struct TFormat {
        int Rate = 0;
        std::uint16_t Format = 0; // SDL_AudioFormat
        std::uint8_t Channels = 0;
        std::uint16_t Frames = 0; // of each buffer
    };
    // Fills `length` bytes of `stream`; called on the output's own thread.
    using TFill = void (*)(void* userdata, std::uint8_t* stream, int length);

    virtual ~TSoundOutput() = default;
    // Opens the default output and starts it pulling samples through `fill`. Returns the
    // device's number, 0 when no output can be had.
    virtual std::uint32_t Open(const TFormat& format, TFill fill, void* userdata) = 0;
    // Stops the device and releases it: `fill` is not called any more once it returns.
    virtual void Close(std::uint32_t device) = 0;
};

// SDL's default output.
std::shared_ptr<TSoundOutput> SystemSoundOutput();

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
    // it) on a worker thread, so that the caller can go on meanwhile; the next Open waits for it
    // and succeeds or fails as it would have on its own, naming the file as it was here. Close
    // and the destructor wait for the worker too. The worker touches no Qt object.
    void BeginOpen();
    // Stops a sound that plays and forgets the file.
    void Close();
    bool IsOpen() const;

    // Plays from the current position, rewinding first when the sound stands at its end. Returns
    // at once: the output is opened on a worker. A sound that is playing goes on from where it
    // is. With no file open, fails with EMCIDeviceError "Aucun périphérique MCI ouvert".
    //
    // When no output answers (none to be had, or no answer within OutputWait), the player asks
    // again every RetryInterval and plays the sound as soon as one answers; ChimeWait after Play
    // it gives up and sends ChimeFailed. A Play while it waits gives the wait its whole length
    // again. Only one call to the output is made at a time: while one has not come back, no
    // other is begun (two opens side by side are not safe in SDL), and its answer, when it
    // comes within ChimeWait, is played.
    void Play();

    int ChimeWait = 10000;
    int RetryInterval = 1000;

    // Does what is due by now on the boot clock: the next try, or giving up. The player's own
    // timer calls it; tests move the boot clock and call it.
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
    // the player gave up waiting for an output.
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
    struct TJob;
    std::unique_ptr<TImpl> impl_;
    void ReleaseAfterEnd(std::uint64_t generation);
    void JobDone(const std::shared_ptr<TJob>& job);
    void Pursue();
    void GiveUp();
    void StartOpen();
    void StartClose(std::uint32_t device, bool release);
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
