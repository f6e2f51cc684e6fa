#pragma once
// The alarm player: one WAV file, decoded once when it is opened, played on SDL's audio thread so
// that the window never waits. The sound device is opened only while the sound plays: once the
// chime has ended, no stream and no audio thread keep running.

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
    // it) on a worker thread, so that the caller can go on meanwhile; the next Open waits for it
    // and succeeds or fails as it would have on its own, naming the file as it was here. Close
    // and the destructor wait for the worker too. The worker touches no Qt object.
    void BeginOpen();
    // Stops a sound that plays and forgets the file.
    void Close();
    bool IsOpen() const;

    // Plays from the current position, rewinding first when the sound stands at its end. Returns
    // at once. A sound that is playing goes on from where it is. With no file open, fails with
    // EMCIDeviceError "Aucun périphérique MCI ouvert". A device that refuses to play is not
    // reported: the program simply makes no sound.
    void Play();

    // Both in sample frames of the file.
    std::int64_t Length() const;
    std::int64_t Position() const;
    // Moves the play position (held within 0..Length).
    void SetPosition(std::int64_t frame);

    // True from Play until the device has been released after the end of the sound.
    bool Playing() const;

    // The result of the last command sent to the sound device, 0 when it succeeded.
    int Error() const;

Q_SIGNALS:
    // The sound has played to its end and the device has been released.
    void Finished();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
    void ReleaseAfterEnd(std::uint64_t generation);
};
