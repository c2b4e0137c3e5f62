/*
 * Plays one local file at a time through a QMediaPlayer built at the first play, and reports its
 * end once through the callback kept in m_finished. End of media, invalid media and player errors
 * all end in finish(). play() stops any current playback first, so the old callback gets
 * kResCancelled before the new one is stored.
 */
#include "platform/im/voice/QtVoice.h"

#include "platform/im/ImTypes.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace kelo::im {

QtVoicePlayer::QtVoicePlayer(VoiceDevices::Report report)
    : m_report(std::move(report))
{
}

QtVoicePlayer::~QtVoicePlayer()
{
    // Emptied first so the stop below reports to no one.
    m_finished = nullptr;
    if (m_player)
        m_player->stop();
}

int QtVoicePlayer::play(const std::string &path, Finished finished)
{
    stop();
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile())
        return kResLocalError;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_report(QStringLiteral("no playback device"));
        return kResNoDevice;
    }
    // The output is bound to the default device found at this first play and is reused afterwards.
    if (!m_player) {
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
            m_report(QStringLiteral("playback failed: ") + text);
            finish(kResLocalError);
        });
    }
    m_finished = std::move(finished);
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
    return kResSuccess;
}

void QtVoicePlayer::stop()
{
    if (!m_finished)
        return;
    m_player->stop();
    finish(kResCancelled);
}

void QtVoicePlayer::finish(int code)
{
    // Emptied before the call, so isPlaying() is false inside it and a play() started from it
    // keeps its own callback.
    Finished finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished(code);
}

} // namespace kelo::im
