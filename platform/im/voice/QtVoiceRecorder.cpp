#include "platform/im/voice/QtVoice.h"

#include "platform/im/ImTypes.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>

namespace kelo::im {

QtVoiceRecorder::QtVoiceRecorder(VoiceDevices::Report report)
    : m_report(std::move(report))
{
}

QtVoiceRecorder::~QtVoiceRecorder()
{
    m_finished = nullptr;
    if (m_recorder)
        m_recorder->stop();
}

std::vector<std::string> QtVoiceRecorder::devices()
{
    std::vector<std::string> names;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        names.push_back(device.description().toStdString());
    return names;
}

std::vector<std::string> QtVoiceRecorder::missingFormats()
{
    QMediaFormat mp4(QMediaFormat::Mpeg4Audio); // supportedAudioCodecs() is not const
    std::vector<std::string> missing;
    if (!mp4.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC))
        missing.emplace_back("AAC encoder");
    QMediaFormat any; // the back end lists decoders of any container
    if (!any.supportedAudioCodecs(QMediaFormat::Decode).contains(QMediaFormat::AudioCodec::AAC))
        missing.emplace_back("AAC decoder");
    return missing;
}

int QtVoiceRecorder::start(const std::string &path, Finished finished)
{
    if (m_recording)
        return kResLocalError;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        m_report(QStringLiteral("no capture device"));
        return kResNoDevice;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_input = std::make_unique<QAudioInput>(device);
    m_recorder = std::make_unique<QMediaRecorder>();
    m_session->setAudioInput(m_input.get());
    m_session->setRecorder(m_recorder.get());
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setAudioChannelCount(1);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(path)));
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState s) {
        if (s == QMediaRecorder::StoppedState && m_recording)
            finish(m_cancelled ? kResCancelled : kResSuccess);
    });
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &text) {
        m_report(QStringLiteral("recording failed: ") + text);
        if (m_recording)
            finish(kResLocalError);
    });
    connect(m_recorder.get(), &QMediaRecorder::durationChanged, this, [this](qint64 ms) {
        if (m_recording)
            m_recordedMs = qMax<std::int64_t>(m_recordedMs, ms);
    });
    m_path = path;
    m_finished = std::move(finished);
    m_cancelled = false;
    m_recording = true;
    m_recordedMs = 0;
    m_recorder->record();
    return kResSuccess;
}

void QtVoiceRecorder::stop()
{
    if (!m_recording || !m_recorder)
        return;
    m_recorder->stop();
    // A pipeline that never got going may never say it stopped: the caller hears of the recording regardless.
    QTimer::singleShot(kStopWaitMs, this, [this, recorder = m_recorder.get()] {
        if (m_recording && m_recorder.get() == recorder) {
            m_report(QStringLiteral("the recorder did not stop"));
            finish(m_cancelled ? kResCancelled : kResSuccess); // with what was recorded, maybe nothing
        }
    });
}

void QtVoiceRecorder::cancel()
{
    m_cancelled = true;
    stop();
}

void QtVoiceRecorder::finish(int code)
{
    m_recording = false;
    Result result;
    result.code = code;
    result.path = m_path;
    result.durationMs = qMax<std::int64_t>(m_recordedMs, m_recorder ? m_recorder->duration() : 0);
    const QString file = QString::fromStdString(m_path);
    if (code != kResSuccess)
        QFile::remove(file);
    else
        result.size = QFileInfo(file).size();
    if (m_finished)
        m_finished(result);
}

} // namespace kelo::im
