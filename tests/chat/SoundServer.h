#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelo::testing {

// A private PulseAudio daemon in its own runtime folder: a silent speaker (a null sink with a steady tone playing
// into it) and a microphone that hears what the speaker plays (a virtual source over the sink's monitor), both
// the defaults. start() points this process's sound clients at it
// (PULSE_SERVER), so it must run before anything opens an audio device; the daemon ends with the object.
class SoundServer
{
public:
    SoundServer() = default;
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool start();
    QString error() const { return m_error; }
    // Ends the daemon at once, as a crash would: every stream of its clients breaks.
    void kill();

    // Points this process's sound clients at a server that is not there: no speaker, no microphone.
    static void useNoServer();

private:
    bool answers() const;

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_error;
};

} // namespace kelo::testing
