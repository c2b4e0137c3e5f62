#pragma once

namespace kelo {

// The client's two notification sounds, played from the executable's resources. Playing does nothing when
// there is no audio output (and never fails); sounds may overlap. UI thread.
class Sounds
{
public:
    enum class Sound {
        Offline = 117, // the IM connection was lost, the account was signed in elsewhere, a forced sign-out
        Online = 118, // the main window opened, the IM connection came back, a repeated IM sign-in
    };

    // Plays the sound when the user's sound switch is on.
    static void play(Sound sound);
    // Whether the sound was found in the resources.
    static bool available(Sound sound);
};

} // namespace kelo
