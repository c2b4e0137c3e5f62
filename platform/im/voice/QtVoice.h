#pragma once

#include "platform/im/VoiceDevices.h"

#include "platform/im/voice/AacEncoder.h"

#include <QAudio>
#include <QIODevice>
#include <QObject>
#include <QPointer>

class QAudioOutput;
class QAudioSource;
class QMediaPlayer;
class QThread;

namespace kelo::im {

// VoicePlayer on QMediaPlayer.
class QtVoicePlayer : public QObject, public VoicePlayer
{
public:
    explicit QtVoicePlayer(VoiceDevices::Report report);
    ~QtVoicePlayer() override;

    int play(const std::string &path, Finished finished) override;
    void stop() override;
    bool isPlaying() const override { return bool(m_finished); }

private:
    void finish(int code);

    VoiceDevices::Report m_report;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    Finished m_finished;
};

// VoiceRecorder on QAudioSource: the microphone's samples gather in memory as they arrive (so the recording's
// length is what was heard), and the file is encoded on a worker thread when the recording ends.
class QtVoiceRecorder : public QObject, public VoiceRecorder
{
public:
    static constexpr int kSampleRate = 16000;

    explicit QtVoiceRecorder(VoiceDevices::Report report);
    ~QtVoiceRecorder() override;

    static std::vector<std::string> devices();
    static std::vector<std::string> missingFormats();

    int start(const std::string &path, std::int64_t limitMs, Progress progress, Finished finished) override;
    void stop() override;
    void cancel() override;
    bool isRecording() const override { return bool(m_finished); }
    std::int64_t recordedMs() const override { return m_pcm.durationMs(); }

private:
    void onSound();
    void keep(const QByteArray &sound);
    void onSourceState(QAudio::State state);
    void endCapture();
    void encode();
    void finishLater(int code, std::int64_t size = 0);

    VoiceDevices::Report m_report;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_sound; // m_source's, while capturing; the source deletes it when the device fails
    Pcm m_pcm;
    qsizetype m_limitBytes = 0;
    std::string m_path;
    Progress m_progress;
    Finished m_finished; // set from start() until the result is delivered
    std::unique_ptr<QThread> m_encoder;
    bool m_cancelled = false;
};

} // namespace kelo::im
