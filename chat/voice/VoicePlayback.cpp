/*
 * Plays one voice message at a time for the whole process and drives its bubble animation.
 * toggle() stops whatever plays, starts the message's local file through a lazily made
 * im::VoicePlayer and remembers its id and conversation. The player's finish callback carries the
 * id it was started with, so onFinished() ignores reports for a message that is no longer current.
 * Only onFinished() clears the playing state, stops the frame timer and emits stopped(); stop()
 * only asks the player to finish.
 */
#include "chat/voice/VoicePlayback.h"

#include "platform/base/Log.h"
#include "platform/im/ImClient.h"
#include "platform/im/VoicePlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace kelo::chat {

// Made on first use, ended with the application (with its media objects, before Qt Multimedia goes).
VoicePlayback &VoicePlayback::instance()
{
    // The QPointer goes null once the application deletes its child, so a later call builds a new
    // object instead of returning a dangling reference.
    static QPointer<VoicePlayback> playback;
    if (!playback)
        playback = new VoicePlayback;
    return *playback;
}

VoicePlayback::VoicePlayback()
    : QObject(QCoreApplication::instance())
{
    // Frames cycle 0, 1, 2, 0 every 300 ms, so one full cycle takes 900 ms; each tick names the
    // playing message so that only its bubble repaints.
    m_animation.setInterval(300);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        emit frameChanged(m_playingId);
    });
}

VoicePlayback::~VoicePlayback() = default;

bool VoicePlayback::isAmr(const QString &file)
{
    QFile in(file);
    // Reads only the first six bytes; a file that cannot be opened counts as not AMR. Used only in
    // the log line below.
    return in.open(QIODevice::ReadOnly) && in.read(6) == QByteArrayLiteral("#!AMR\n");
}

int VoicePlayback::toggle(const im::ImMessage &msg)
{
    // A second click on the playing message only stops it; stop() makes the player finish with
    // kResCancelled, and onFinished() clears the state.
    if (msg.clientMsgId == m_playingId) {
        stop();
        return im::kResCancelled;
    }
    // Any other message stops first, which keeps playback to one message at a time.
    stop();
    const QString file = QString::fromStdString(msg.localPath);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return im::kResLocalError;
    if (!m_player)
        m_player = im::VoicePlayer::create();
    if (!m_player)
        return im::kResLocalError;
    // The id is copied into the callback so a late finish report of this message can be told apart
    // from the next one.
    const std::string id = msg.clientMsgId;
    const int code = m_player->play(file.toStdString(), [this, id](int result) { onFinished(id, result); });
    KLOG_INFO << "voice:[" << id << "] amr:" << isAmr(file) << " code:" << code;
    if (code != im::kResSuccess)
        return code;
    // State is recorded only after play() succeeded; a failed start leaves nothing marked as
    // playing.
    m_playingId = id;
    m_playingSession = msg.sessionId;
    m_frame = 0;
    m_animation.start();
    emit started(id);
    // The played mark is written once, after playback has really started.
    if (msg.subStatus != im::kMsgSubStatusPlayed) {
        im::ImClient::instance().setSubStatus(id, im::kMsgSubStatusPlayed);
        emit markedPlayed(id);
    }
    return code;
}

void VoicePlayback::stop()
{
    // Does nothing when idle; the state is cleared later, when the player reports the end.
    if (m_player && isPlaying())
        m_player->stop(); // finishes with kResCancelled
}

void VoicePlayback::stopSession(const std::string &sessionId)
{
    if (isPlaying() && m_playingSession == sessionId)
        stop();
}

void VoicePlayback::onFinished(const std::string &clientMsgId, int code)
{
    // A report for an earlier message that was already replaced is dropped.
    if (clientMsgId != m_playingId)
        return;
    m_animation.stop();
    // Cleared before the signal, so slots of stopped() already see isPlaying() as false.
    m_playingId.clear();
    m_playingSession.clear();
    m_frame = 0;
    if (code != im::kResSuccess && code != im::kResCancelled)
        KLOG_WARN << "voice:[" << clientMsgId << "] playback ended with " << code;
    emit stopped(clientMsgId, code);
}

} // namespace kelo::chat
