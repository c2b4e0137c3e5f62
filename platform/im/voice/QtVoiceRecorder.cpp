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
    m_path = path;
    m_finished = std::move(finished);
    m_cancelled = false;
    m_recording = true;
    m_clock.start();
    m_recorder->record();
    return kResSuccess;
}

void QtVoiceRecorder::stop()
{
    if (m_recording && m_recorder)
        m_recorder->stop();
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
    result.durationMs = m_recorder && m_recorder->duration() > 0 ? m_recorder->duration() : m_clock.elapsed();
    const QString file = QString::fromStdString(m_path);
    if (code != kResSuccess)
        QFile::remove(file);
    else
        result.size = QFileInfo(file).size();
    if (m_finished)
        m_finished(result);
}

} // namespace kelo::im
