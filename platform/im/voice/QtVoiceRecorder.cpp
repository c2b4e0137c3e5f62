/*
 * Records the default microphone into memory as 16 kHz mono 16-bit samples, then writes them as
 * AAC on a worker thread once capture ends. onSound() appends what arrives, up to the byte limit.
 * stop(), cancel(), the destructor and a device that stops by itself all close capture through
 * endCapture(). Every result passes through finishLater(), which deletes the file on failure and
 * delivers from the event loop.
 */
#include "platform/im/voice/QtVoice.h"

#include "platform/im/ImTypes.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QThread>
#include <QTimer>

namespace kelo::im {

QtVoiceRecorder::QtVoiceRecorder(VoiceDevices::Report report)
    : m_report(std::move(report))
{
}

QtVoiceRecorder::~QtVoiceRecorder()
{
    // With the callback emptied and the encoder waited for, nothing is reported once destruction
    // starts.
    m_finished = nullptr;
    m_cancelled = true;
    endCapture();
    if (m_encoder)
        m_encoder->wait(); // bounded: the encoder gives up after a minute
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
    std::vector<std::string> missing;
    for (const QString &part : missingAacEncoderParts())
        missing.push_back(part.toStdString());
    QMediaFormat any; // playback: the back end lists decoders of any container
    if (!any.supportedAudioCodecs(QMediaFormat::Decode).contains(QMediaFormat::AudioCodec::AAC))
        missing.emplace_back("AAC decoder");
    return missing;
}

int QtVoiceRecorder::start(const std::string &path, std::int64_t limitMs, Progress progress, Finished finished)
{
    if (isRecording())
        return kResLocalError;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        m_report(QStringLiteral("no capture device"));
        return kResNoDevice;
    }
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_source = std::make_unique<QAudioSource>(device, format);
    m_sound = m_source->start();
    // m_source is set at this point, so endCapture() must drop it; otherwise stop() would treat
    // the object as still recording.
    if (!m_sound || m_source->error() != QAudio::NoError) {
        m_report(QStringLiteral("the microphone does not open: error %1").arg(int(m_source->error())));
        endCapture();
        return kResNoDevice;
    }
    connect(m_sound, &QIODevice::readyRead, this, &QtVoiceRecorder::onSound);
    connect(m_source.get(), &QAudioSource::stateChanged, this, &QtVoiceRecorder::onSourceState);
    m_pcm = Pcm {QByteArray(), kSampleRate};
    // Two bytes per sample: a limitMs of 60000 gives 60000 * 16000 / 1000 * 2 = 1920000 bytes.
    m_limitBytes = qsizetype(limitMs * kSampleRate / 1000 * 2);
    m_path = path;
    m_progress = std::move(progress);
    m_finished = std::move(finished);
    m_cancelled = false;
    return kResSuccess;
}

void QtVoiceRecorder::onSound()
{
    const qsizetype before = m_pcm.samples.size();
    keep(m_sound->readAll());
    if (m_pcm.samples.size() == before)
        return;
    if (m_progress)
        m_progress(recordedMs()); // may stop the recording: nothing after this
}

void QtVoiceRecorder::keep(const QByteArray &sound)
{
    // Keeps only what fits under the limit: with 1000 bytes allowed and 900 kept, a 300-byte chunk
    // adds 100 bytes and the rest is dropped.
    m_pcm.samples += sound.left(qMax<qsizetype>(0, m_limitBytes - m_pcm.samples.size()));
}

// The device stopped without being asked (unplugged, the sound server gone): the recording has failed.
void QtVoiceRecorder::onSourceState(QAudio::State state)
{
    if (state != QAudio::StoppedState || !m_source)
        return;
    m_report(QStringLiteral("the microphone stopped by itself after %1 ms: error %2")
                 .arg(recordedMs())
                 .arg(int(m_source->error())));
    endCapture();
    finishLater(kResNoDevice);
}

// Takes what the device still holds and closes it; the samples stay.
void QtVoiceRecorder::endCapture()
{
    if (!m_source)
        return;
    if (m_sound) {
        // Disconnected before the last read so onSound() cannot run on a source being torn down;
        // the final read still goes through keep(), so the limit holds.
        disconnect(m_sound, nullptr, this, nullptr);
        keep(m_sound->readAll());
    }
    m_sound = nullptr;
    disconnect(m_source.get(), nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
}

void QtVoiceRecorder::stop()
{
    if (!m_source)
        return; // not recording, or already ending
    endCapture();
    // No samples means success without encoding, with a duration and size of 0.
    if (m_cancelled || m_pcm.samples.isEmpty())
        finishLater(m_cancelled ? kResCancelled : kResSuccess);
    else
        encode();
}

void QtVoiceRecorder::cancel()
{
    m_cancelled = true;
    stop();
}

void QtVoiceRecorder::encode()
{
    auto failure = std::make_shared<QString>();
    // The samples and path are copied into the worker, which touches no member; its error text
    // comes back through the shared string.
    m_encoder.reset(QThread::create([failure, pcm = m_pcm, path = QString::fromStdString(m_path)] {
        *failure = encodeAac(pcm, path);
    }));
    connect(m_encoder.get(), &QThread::finished, this, [this, failure] {
        if (!failure->isEmpty())
            m_report(QStringLiteral("the recording cannot be written: ") + *failure);
        // A cancel() during encoding only sets m_cancelled, since m_source is already gone; it
        // takes effect here, and finishLater() removes the written file.
        if (m_cancelled || !failure->isEmpty())
            finishLater(m_cancelled ? kResCancelled : kResLocalError);
        else
            finishLater(kResSuccess, QFileInfo(QString::fromStdString(m_path)).size());
    });
    m_encoder->start();
}

// Delivers the result from the event loop, never inside a call of the caller's.
void QtVoiceRecorder::finishLater(int code, std::int64_t size)
{
    if (code != kResSuccess)
        QFile::remove(QString::fromStdString(m_path));
    Result result;
    result.code = code;
    result.path = m_path;
    result.durationMs = code == kResSuccess ? recordedMs() : 0;
    result.size = size;
    // Bound to this, so a pending delivery dies with the object; m_finished stays set until here,
    // which keeps isRecording() true.
    QTimer::singleShot(0, this, [this, result] {
        m_progress = nullptr;
        if (const Finished finished = std::exchange(m_finished, nullptr))
            finished(result);
    });
}

} // namespace kelo::im
