#include "game/effects/Haptic.h"

#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"

namespace kl {
namespace {

std::function<bool()>& Switch() {
    static std::function<bool()> isOn;
    return isOn;
}

HapticsDevice& Device() {
    return Engine::Current().GetSystem<HapticsService>().Device();
}

// Every pattern asks for no fallback vibration, no controller rumble and the default controller.
constexpr HapticRequest kRequest{};

}  // namespace

bool Haptic::IsOn() {
    const auto& isOn = Switch();
    if (!isOn) return Prefs::GetInt(kSettingKey, 1) > 0;
    try {
        return isOn();
    } catch (const std::exception& e) {
        Log::Warning("Haptics switch could not be read ({}); no vibration", e.what());
        return false;
    }
}

void Haptic::SetSwitch(std::function<bool()> isHapticOn) {
    Switch() = std::move(isHapticOn);
}

void Haptic::UIVive() {
    Play(HapticPattern::MediumImpact);
}

void Haptic::Coin2DVive() {
    if (!IsOn()) return;
    Device().Play(HapticPattern::Success, kRequest);
    Device().Play(HapticPattern::MediumImpact, kRequest);
}

void Haptic::Play(HapticPattern pattern) {
    if (IsOn()) Device().Play(pattern, kRequest);
}

void Haptic::Vibrate() {
    if (IsOn()) Device().Vibrate();
}

}  // namespace kl
