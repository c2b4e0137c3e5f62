#pragma once

#include <QObject>

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace kelo::im {

// Records the default microphone to a file (AAC in MPEG-4, mono) with its duration. Lives on a thread with an
// event loop (the UI thread); the finished callback runs there.
class VoiceRecorder : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        int code = 0;               // 200, kResNoDevice, kResLocalError or kResCancelled
        std::string path;
        std::int64_t durationMs = 0;
        std::int64_t size = 0;
    };
    using Finished = std::function<void(const Result &)>;

    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;

    static std::vector<std::string> captureDevices();

    // 200 when the recording has started; kResNoDevice without a microphone; kResLocalError otherwise.
    int start(const std::string &path, Finished finished);
    void stop();   // ends the recording; `finished` follows with the file
    void cancel(); // ends it and deletes the file; `finished` follows with kResCancelled
    bool isRecording() const { return m_recording; }

private:
    void finish(int code);

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    Finished m_finished;
    std::string m_path;
    QElapsedTimer m_clock;
    bool m_recording = false;
    bool m_cancelled = false;
};

} // namespace kelo::im
