#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QAudioOutput;
class QMediaPlayer;

namespace kelo::im {

// Plays a voice file on the default output. Lives on a thread with an event loop (the UI thread); the finished
// callback runs there, once per play: 200 at the end, kResCancelled when stopped, another code on an error.
class VoicePlayer : public QObject
{
    Q_OBJECT
public:
    using Finished = std::function<void(int code)>;

    explicit VoicePlayer(QObject *parent = nullptr);
    ~VoicePlayer() override;

    // 200 when playback has started; kResNoDevice without an output; kResLocalError for a missing file.
    int play(const std::string &path, Finished finished);
    void stop();
    bool isPlaying() const { return bool(m_finished); }

private:
    void finish(int code);

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    Finished m_finished;
};

} // namespace kelo::im
