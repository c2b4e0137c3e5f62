#pragma once

#include <QtPlugin>

class QUrl;

namespace kelo {

// What plays the notification sounds: the "kelo_sound" plugin (main/sound/, on Qt Multimedia), loaded with
// kelo::plugin the first time a sound plays.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // False when the desktop has no audio output.
    virtual bool hasOutput() = 0;
    // Plays a WAV file once; plays may overlap. UI thread.
    virtual void play(const QUrl &source, float volume) = 0;
};

} // namespace kelo

#define KeloSoundOutput_iid "cn.qinghe.kelo.SoundOutput/1"
Q_DECLARE_INTERFACE(kelo::SoundOutput, KeloSoundOutput_iid)
