#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelo::im {

// Records the default microphone to a file (AAC in MPEG-4, mono) with its duration. Lives on a thread with an
// event loop (the UI thread); the finished callback runs there. Made by create(), on Qt Multimedia in the
// "kelo_voice" plugin (VoiceDevices.h).
class VoiceRecorder
{
public:
    struct Result
    {
        int code = 0;               // 200, kResNoDevice, kResLocalError or kResCancelled
        std::string path;
        std::int64_t durationMs = 0;
        std::int64_t size = 0;
    };
    using Finished = std::function<void(const Result &)>;

    virtual ~VoiceRecorder() = default;

    // nullptr when the voice plugin cannot be loaded.
    static std::unique_ptr<VoiceRecorder> create();
    // Empty as well when the plugin cannot be loaded.
    static std::vector<std::string> captureDevices();
    // The codecs voice messages need (AAC in MPEG-4 both ways) that are missing; {"voice plugin"} without the
    // plugin.
    static std::vector<std::string> missingFormats();

    // 200 when the recording has started; kResNoDevice without a microphone; kResLocalError otherwise.
    virtual int start(const std::string &path, Finished finished) = 0;
    virtual void stop() = 0;   // ends the recording; `finished` follows with the file
    virtual void cancel() = 0; // ends it and deletes the file; `finished` follows with kResCancelled
    virtual bool isRecording() const = 0;
    // How much has been recorded so far (the device may take a moment to start).
    virtual std::int64_t recordedMs() const = 0;
};

} // namespace kelo::im
