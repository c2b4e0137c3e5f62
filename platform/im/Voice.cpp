/*
 * Implements the static factories of VoicePlayer and VoiceRecorder by looking up the "kelo_voice"
 * plugin on each call and forwarding to it, with null or fallback results when it cannot be
 * loaded.
 */
#include "platform/im/VoiceDevices.h"

#include "platform/base/Log.h"
#include "platform/base/Plugins.h"

namespace kelo::im {

namespace {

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
    // Without the plugin, the plugin itself is reported missing, because an empty list would mean
    // nothing is missing.
    return plugin ? plugin->missingFormats() : std::vector<std::string> {"voice plugin"};
}

} // namespace kelo::im
