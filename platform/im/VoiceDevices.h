#pragma once

#include "platform/im/VoicePlayer.h"
#include "platform/im/VoiceRecorder.h"

#include <QString>
#include <QtPlugin>

namespace kelo::im {

// The root of the "kelo_voice" plugin (platform/im/voice/): voice playback and recording on Qt Multimedia,
// loaded the first time a voice is played or recorded.
class VoiceDevices
{
public:
    using Report = std::function<void(const QString &problem)>; // the plugin's way into the client's log

    virtual ~VoiceDevices() = default;
    virtual std::unique_ptr<VoicePlayer> createPlayer(Report report) = 0;
    virtual std::unique_ptr<VoiceRecorder> createRecorder(Report report) = 0;
    virtual std::vector<std::string> captureDevices() = 0;
    // The codecs voice messages need that this machine's media back end lacks ("AAC encoder", …); empty when
    // all are there.
    virtual std::vector<std::string> missingFormats() = 0;
};

} // namespace kelo::im

#define KeloVoiceDevices_iid "cn.qinghe.kelo.VoiceDevices/2"
Q_DECLARE_INTERFACE(kelo::im::VoiceDevices, KeloVoiceDevices_iid)
