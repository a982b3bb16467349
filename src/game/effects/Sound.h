#pragma once
/// The game's sound effects. Every request plays only while the player has sounds switched on, and
/// only where an audio device is open (the window; headless runs open none).
///
///   Sound::Play(GameSound::KartJoined);

#include <cstdint>
#include <string_view>

namespace kl {

enum class GameSound : uint8_t { Tap, KartJoined, KartLost, SpeedPad, Coin, LevelComplete, Button };

/// The sound file's name in content/sounds (without extension) for a sound.
std::string_view GameSoundName(GameSound sound);

/// The sounds switch of the level session, read while one is registered.
class ISoundSwitch {
public:
    virtual ~ISoundSwitch() = default;
    virtual bool IsSoundOn() const = 0;
};

class Sound {
public:
    static void Play(GameSound sound);

    /// The player's sounds setting (on when > 0; off while never set).
    static constexpr const char* kSettingKey = "_GAME_SETTING_SOUNDS_ON_";

    /// Whether sounds are on: the registered switch (the level session's), else the stored setting.
    static bool IsOn();
};

}  // namespace kl
