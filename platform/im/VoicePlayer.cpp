/*
 * Plays a file through QMediaPlayer on the default output; the player and output are made on the
 * first play and reused, and m_finished holds the one pending callback, which finish clears before
 * calling so it runs at most once per play.
 */
#include "platform/im/VoicePlayer.h"

#include "platform/im/ImTypes.h"

#include "platform/base/Log.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace kelo::im {

VoicePlayer::VoicePlayer(QObject *parent)
    : QObject(parent)
{
}

VoicePlayer::~VoicePlayer()
{
    // Cleared first, so stopping the player here calls back into no owner that is being torn down.
    m_finished = nullptr;
    if (m_player)
        m_player->stop();
}

int VoicePlayer::play(const std::string &path, Finished finished)
{
    // Ends a play still running first: its callback gets kResCancelled before the new one is
    // stored.
    stop();
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile())
        return kResLocalError;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        KLOG_WARN << "no playback device";
        return kResNoDevice;
    }
    if (!m_player) {
        // The output device is chosen when the player is first made; later plays reuse it even if
        // the default output has changed.
        m_output = std::make_unique<QAudioOutput>(device);
        m_player = std::make_unique<QMediaPlayer>();
        m_player->setAudioOutput(m_output.get());
        connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                finish(kResSuccess);
            else if (s == QMediaPlayer::InvalidMedia)
                finish(kResLocalError);
        });
        connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            KLOG_ERROR << "playback failed:[" << text << "]";
            finish(kResLocalError);
        });
    }
    m_finished = std::move(finished);
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
    return kResSuccess;
}

void VoicePlayer::stop()
{
    if (!m_finished)
        return;
    m_player->stop();
    finish(kResCancelled);
}

void VoicePlayer::finish(int code)
{
    Finished finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished(code);
}

} // namespace kelo::im
