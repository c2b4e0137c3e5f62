#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelo::im {

// Sound as it comes from the microphone: 16-bit signed samples, little-endian, one channel.
struct Pcm
{
    QByteArray samples;
    int sampleRate = 16000;

    qint64 durationMs() const { return qint64(samples.size()) / 2 * 1000 / sampleRate; }
};

// Writes the sound to `path` as AAC in MPEG-4 through GStreamer. An empty string on success, otherwise what went
// wrong. Blocks until the file is complete: run it on a worker thread.
QString encodeAac(const Pcm &pcm, const QString &path);

// The GStreamer parts encodeAac needs that this machine lacks ("AAC encoder", …); empty when all are there.
QStringList missingAacEncoderParts();

} // namespace kelo::im
