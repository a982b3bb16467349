#pragma once
/// The game's vibrations. Every request is played only while the player has haptics switched on.

#include "platform/sdk/Haptics.h"

namespace kl {

/// The haptics switch of the level session, read while one is registered.
class IHapticSwitch {
public:
    virtual ~IHapticSwitch() = default;
    virtual bool IsHapticOn() const = 0;
};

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

    /// Whether haptics are on: the registered switch (the level session's), else the stored setting.
    static bool IsOn();
};

}  // namespace kl
