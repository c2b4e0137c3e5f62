#include "platform/im/VoiceDevices.h"

#include "platform/base/Log.h"
#include "platform/base/Plugins.h"

#include <QByteArray>

namespace kelo::im {

namespace {

// GStreamer ranks the libav AAC encoder "none", so Qt Multimedia's GStreamer back end never picks it and cannot
// record AAC at all; it is a sound encoder, so it is ranked as a last choice. GStreamer reads this when it
// starts (the first use of Qt Multimedia), hence at load time here.
const bool kAacEncoderRanked = [] {
    constexpr char kVariable[] = "GST_PLUGIN_FEATURE_RANK";
    const QByteArray ranks = qgetenv(kVariable);
    if (!ranks.contains("avenc_aac"))
        qputenv(kVariable, ranks.isEmpty() ? QByteArrayLiteral("avenc_aac:MARGINAL") : ranks + ",avenc_aac:MARGINAL");
    return true;
}();

VoiceDevices *devices()
{
    return plugin<VoiceDevices>(QStringLiteral("kelo_voice"));
}

void report(const QString &problem)
{
    KLOG_ERROR << "voice:[" << problem << "]";
}

} // namespace

std::unique_ptr<VoicePlayer> VoicePlayer::create()
{
    VoiceDevices *plugin = devices();
    return plugin ? plugin->createPlayer(report) : nullptr;
}

std::unique_ptr<VoiceRecorder> VoiceRecorder::create()
{
    VoiceDevices *plugin = devices();
    return plugin ? plugin->createRecorder(report) : nullptr;
}

std::vector<std::string> VoiceRecorder::captureDevices()
{
    VoiceDevices *plugin = devices();
    return plugin ? plugin->captureDevices() : std::vector<std::string> {};
}

std::vector<std::string> VoiceRecorder::missingFormats()
{
    VoiceDevices *plugin = devices();
    return plugin ? plugin->missingFormats() : std::vector<std::string> {"voice plugin"};
}

} // namespace kelo::im
