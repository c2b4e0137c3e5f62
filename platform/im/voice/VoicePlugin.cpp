// The root of the "kelo_voice" plugin: voice playback and recording on Qt Multimedia.
#include "platform/im/voice/QtVoice.h"

namespace {

// Qt plugin root for the voice device interface: each create call returns a new player or recorder
// for the caller to own, carrying the report function it uses for error messages.
class VoicePlugin : public QObject, public kelo::im::VoiceDevices
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloVoiceDevices_iid)
    Q_INTERFACES(kelo::im::VoiceDevices)

public:
    std::unique_ptr<kelo::im::VoicePlayer> createPlayer(Report report) override
    {
        return std::make_unique<kelo::im::QtVoicePlayer>(std::move(report));
    }
    std::unique_ptr<kelo::im::VoiceRecorder> createRecorder(Report report) override
    {
        return std::make_unique<kelo::im::QtVoiceRecorder>(std::move(report));
    }
    // Both answers come from the recorder's static functions, so no recorder has to exist.
    std::vector<std::string> captureDevices() override { return kelo::im::QtVoiceRecorder::devices(); }
    std::vector<std::string> missingFormats() override { return kelo::im::QtVoiceRecorder::missingFormats(); }
};

} // namespace

#include "VoicePlugin.moc"
