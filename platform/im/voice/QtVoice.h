#pragma once

#include "platform/im/VoiceDevices.h"

#include <QObject>

class QAudioInput;
class QAudioOutput;
class QMediaCaptureSession;
class QMediaPlayer;
class QMediaRecorder;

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

// VoiceRecorder on QMediaRecorder.
class QtVoiceRecorder : public QObject, public VoiceRecorder
{
public:
    static constexpr int kStopWaitMs = 5000;

    explicit QtVoiceRecorder(VoiceDevices::Report report);
    ~QtVoiceRecorder() override;

    static std::vector<std::string> devices();
    static std::vector<std::string> missingFormats();

    int start(const std::string &path, Finished finished) override;
    void stop() override;
    void cancel() override;
    bool isRecording() const override { return m_recording; }
    std::int64_t recordedMs() const override { return m_recordedMs; }

private:
    void finish(int code);

    VoiceDevices::Report m_report;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    Finished m_finished;
    std::string m_path;
    std::int64_t m_recordedMs = 0;
    bool m_recording = false;
    bool m_cancelled = false;
};

} // namespace kelo::im
