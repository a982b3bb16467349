/*
 * Turns a sound id into a file path for the audio service, asking the switch again on every
 * request, so a toggle counts from the next sound.
 */
#include "game/effects/Sound.h"

#include <string>

#include "platform/core/Engine.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/Audio.h"

namespace kl {

std::string_view GameSoundName(GameSound sound) {
    switch (sound) {
        case GameSound::Tap:
            return "tap";
        case GameSound::KartJoined:
            return "kart_joined";
        case GameSound::KartLost:
            return "kart_lost";
        case GameSound::SpeedPad:
            return "speed_pad";
        case GameSound::Coin:
            return "coin";
        case GameSound::LevelComplete:
            return "level_complete";
        case GameSound::Button:
            return "button";
    }
    // Reached only by a value outside the enum, such as a cast integer; Play would then request
    // sounds/unknown.wav.
    return "unknown";
}

bool Sound::IsOn() {
    // A registered switch decides alone: when it says off, a stored "on" is not consulted.
    if (const ISoundSwitch* sw = Implementers::Find<ISoundSwitch>()) return sw->IsSoundOn();
    return Prefs::GetInt(kSettingKey, -1) > 0;
}

void Sound::Play(GameSound sound) {
    if (!IsOn()) return;
    Engine::Current().GetSystem<AudioService>().Play("sounds/" + std::string(GameSoundName(sound)) + ".wav");
}

}  // namespace kl
