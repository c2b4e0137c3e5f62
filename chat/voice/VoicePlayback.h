#pragma once

#include "platform/im/ImTypes.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

namespace kelo::im {
class VoicePlayer;
}

namespace kelo::chat {

// Plays voice messages, one at a time in the whole process (a new one stops the one before). While a message
// plays, its bubble animates through three frames; the first play of a message marks it played in the log.
// UI thread only.
class VoicePlayback : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrames = 3;

    static VoicePlayback &instance();

    // Stops the message when it is the one playing (kResCancelled); otherwise plays its voice file: 200 when
    // playback started, kResLocalError when the file is not on disk (nothing is shown), kResNoDevice without a
    // speaker. A message not marked played yet is marked (markedPlayed) once playback has started.
    int toggle(const im::ImMessage &msg);
    void stop();
    // Stops the playing message when it belongs to the conversation.
    void stopSession(const std::string &sessionId);

    bool isPlaying() const { return !m_playingId.empty(); }
    const std::string &playingId() const { return m_playingId; }
    int frame() const { return m_frame; } // 0 … kFrames - 1 while playing

    // An AMR file starts with "#!AMR\n".
    static bool isAmr(const QString &file);

signals:
    void started(const std::string &clientMsgId);
    // 200 at the end of the file, kResCancelled when stopped, another code on an error.
    void stopped(const std::string &clientMsgId, int code);
    void frameChanged(const std::string &clientMsgId);
    void markedPlayed(const std::string &clientMsgId);

public:
    ~VoicePlayback() override;

private:
    VoicePlayback();
    void onFinished(const std::string &clientMsgId, int code);

    std::unique_ptr<im::VoicePlayer> m_player;
    std::string m_playingId;
    std::string m_playingSession;
    int m_frame = 0;
    QTimer m_animation;
};

} // namespace kelo::chat
