#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelo::im {

// Records the default microphone to a file (AAC in MPEG-4, mono) with its duration. Lives on a thread with an
// event loop (the UI thread); the callbacks run there, never inside a call of this class. Made by create(), in
// the "kelo_voice" plugin (VoiceDevices.h). The recording counts from the microphone's first sound, not from
// start(): a device can take a while to deliver, and what it has not delivered is not in the file.
class VoiceRecorder
{
public:
    struct Result
    {
        int code = 0;               // 200; kResNoDevice: the microphone failed or went away while recording;
                                    // kResLocalError: the file could not be made; kResCancelled
        std::string path;
        std::int64_t durationMs = 0;
        std::int64_t size = 0;
    };
    using Finished = std::function<void(const Result &)>;
    using Progress = std::function<void(std::int64_t recordedMs)>; // sound has arrived: so much is recorded

    virtual ~VoiceRecorder() = default;

    // nullptr when the voice plugin cannot be loaded.
    static std::unique_ptr<VoiceRecorder> create();
    // Empty as well when the plugin cannot be loaded.
    static std::vector<std::string> captureDevices();
    // The codecs voice messages need (AAC in MPEG-4 both ways) that are missing; {"voice plugin"} without the
    // plugin.
    static std::vector<std::string> missingFormats();

    // 200 when the recording has started; kResNoDevice without a microphone; kResLocalError otherwise. Sound
    // beyond `limitMs` is not kept (the caller stops the recording when progress reaches it).
    virtual int start(const std::string &path, std::int64_t limitMs, Progress progress, Finished finished) = 0;
    // Ends the recording; `finished` follows with the file, or with no file and 0 ms when nothing was heard.
    virtual void stop() = 0;
    virtual void cancel() = 0; // ends it and deletes the file; `finished` follows with kResCancelled
    virtual bool isRecording() const = 0;
    // How much has been recorded so far: 0 until the microphone delivers.
    virtual std::int64_t recordedMs() const = 0;
};

} // namespace kelo::im
