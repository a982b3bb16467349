#include "game/effects/Haptic.h"

#include "platform/core/Engine.h"
#include "platform/prefs/Prefs.h"

namespace kl {
namespace {

HapticsDevice& Device() {
    return Engine::Current().GetSystem<HapticsService>().Device();
}

// Every pattern asks for no fallback vibration, no controller rumble and the default controller.
constexpr HapticRequest kRequest{};

}  // namespace

bool Haptic::IsOn() {
    if (const IHapticSwitch* sw = Implementers::Find<IHapticSwitch>()) return sw->IsHapticOn();
    return Prefs::GetInt(kSettingKey, 1) > 0;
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
