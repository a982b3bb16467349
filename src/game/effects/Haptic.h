#pragma once
/// The game's vibrations. Every request is played only while the player has haptics switched on.

#include <functional>

#include "platform/sdk/Haptics.h"

namespace kl {

class Haptic {
public:
    /// A button press: one medium impact.
    static void UIVive();
    /// A coin reward: a success pattern, then a medium impact.
    static void Coin2DVive();
    /// One named pattern, for the callers that ask for their own (karts, speed pads, keys, flag).
    static void Play(HapticPattern pattern);
    /// A plain vibration.
    static void Vibrate();

    /// Whether haptics are on. Until the level session publishes its switch through SetSwitch,
    /// the answer is on (the setting's default).
    static bool IsOn();
    /// Where the switch is read; an empty function restores the default (on).
    static void SetSwitch(std::function<bool()> isHapticOn);
};

}  // namespace kl
