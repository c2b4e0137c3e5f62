#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kelo::im {

// Plays a voice file on the default output. Lives on a thread with an event loop (the UI thread); the finished
// callback runs there, once per play: 200 at the end, kResCancelled when stopped, another code on an error.
// Made by create(), on Qt Multimedia in the "kelo_voice" plugin (VoiceDevices.h).
class VoicePlayer
{
public:
    using Finished = std::function<void(int code)>;

    virtual ~VoicePlayer() = default;

    // nullptr when the voice plugin cannot be loaded.
    static std::unique_ptr<VoicePlayer> create();

    // 200 when playback has started; kResNoDevice without an output; kResLocalError for a missing file.
    virtual int play(const std::string &path, Finished finished) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

} // namespace kelo::im
