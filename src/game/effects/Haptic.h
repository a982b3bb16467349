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

    /// The player's haptics setting (on when > 0; on while never set).
    static constexpr const char* kSettingKey = "_GAME_SETTING_HAPTICS_ON_";

    /// Whether haptics are on. The level session's switch once it publishes it through SetSwitch;
    /// until then the stored setting.
    static bool IsOn();
    /// Where the switch is read; an empty function goes back to reading the stored setting.
    static void SetSwitch(std::function<bool()> isHapticOn);
};

}  // namespace kl
