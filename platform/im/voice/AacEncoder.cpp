/*
 * Encodes mono 16-bit PCM into an AAC file in MPEG-4 with a GStreamer pipeline built from text:
 * appsrc gets all the samples as one buffer followed by end-of-stream, and the call blocks on the
 * pipeline bus until the file sink reports the end or an error. missingAacEncoderParts checks the
 * same elements the pipeline description names.
 */
#include "platform/im/voice/AacEncoder.h"

#include <QFile>

#include <gst/gst.h>

#include <array>
#include <memory>

namespace kelo::im {

namespace {

// Bounds the bus wait: with no end or error within it, waitForEnd reports that the encoder did not
// finish.
constexpr GstClockTime kEncodeWait = 60 * GST_SECOND; // a minute of sound takes well under a second

struct GstObjectUnref
{
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstMessageUnref
{
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
using Element = std::unique_ptr<GstElement, GstObjectUnref>;
using Bus = std::unique_ptr<GstBus, GstObjectUnref>;
using Message = std::unique_ptr<GstMessage, GstMessageUnref>;

bool gstReady()
{
    // Initialised once per process; a failed init is remembered and not retried.
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

bool hasElement(const char *name)
{
    GstElementFactory *factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    // The found factory carries a reference the caller owns, released at once since only its
    // presence matters.
    gst_object_unref(factory);
    return true;
}

// The first AAC encoder this machine has.
const char *aacEncoder()
{
    // Tried in this order; encodeAac and the missing-parts check both use the first one installed.
    for (const char *name : {"fdkaacenc", "avenc_aac", "voaacenc"})
        if (hasElement(name))
            return name;
    return nullptr;
}

// Runs until the sink has written the end of the file; an empty string, or the failure.
QString waitForEnd(GstElement *pipeline)
{
    const Bus bus(gst_element_get_bus(pipeline));
    const Message message(gst_bus_timed_pop_filtered(bus.get(), kEncodeWait,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // A null message means the wait ran out.
    if (!message)
        return QStringLiteral("the encoder did not finish");
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS)
        return {};
    GError *error = nullptr;
    gst_message_parse_error(message.get(), &error, nullptr);
    const QString text = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    return text;
}

void feed(GstElement *source, const Pcm &pcm)
{
    // samples holds raw bytes, two per 16-bit frame, so size / 2 is the frame count: 32000 bytes
    // at 16000 Hz give 16000 frames and a duration of one second.
    const gsize size = gsize(pcm.samples.size());
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, pcm.samples.constData(), size);
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(size / 2, GST_SECOND, guint64(pcm.sampleRate));
    GstFlowReturn flow = GST_FLOW_OK;
    // The push-buffer signal takes its own reference to the buffer, so this one is dropped right
    // after.
    g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
    g_signal_emit_by_name(source, "end-of-stream", &flow);
}

} // namespace

QString encodeAac(const Pcm &pcm, const QString &path)
{
    const char *encoder = gstReady() ? aacEncoder() : nullptr;
    if (!encoder)
        return QStringLiteral("no AAC encoder");
    const QByteArray description =
        QByteArrayLiteral("appsrc name=pcm ! audioconvert ! audioresample ! ") + encoder + " ! mp4mux ! filesink name=file";
    const Element pipeline(gst_parse_launch(description.constData(), nullptr));
    if (!pipeline)
        return QStringLiteral("cannot build the encoder: ") + QString::fromLatin1(description);
    const Element source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "pcm"));
    const Element sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "file"));
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, pcm.sampleRate, "channels", G_TYPE_INT, 1,
                                        nullptr);
    // A max-bytes of 0 lifts the appsrc queue limit, so the whole recording fits in the single
    // push.
    g_object_set(source.get(), "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", guint64(0), nullptr);
    gst_caps_unref(caps);
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return QStringLiteral("the encoder does not start");
    feed(source.get(), pcm);
    const QString failure = waitForEnd(pipeline.get());
    // Set to NULL before the pipeline is unreferenced, so the elements shut down and the sink
    // releases the file.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return failure;
}

QStringList missingAacEncoderParts()
{
    if (!gstReady())
        return {QStringLiteral("GStreamer")};
    QStringList missing;
    if (!aacEncoder())
        missing << QStringLiteral("AAC encoder");
    for (const char *name : {"appsrc", "audioconvert", "audioresample", "mp4mux", "filesink"})
        if (!hasElement(name))
            missing << QString::fromLatin1(name);
    return missing;
}

} // namespace kelo::im
