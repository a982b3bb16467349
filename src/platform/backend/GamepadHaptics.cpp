#include "platform/backend/GamepadHaptics.h"

#include <SDL.h>

#include "platform/core/Log.h"

namespace kl {
namespace {

struct Rumble {
    uint16_t low;   // the heavy motor
    uint16_t high;  // the light motor
    uint32_t milliseconds;
};

// How each pattern feels on a pad: short and light for a tick, longer and heavier for news.
Rumble RumbleOf(HapticPattern pattern) {
    switch (pattern) {
        case HapticPattern::Selection:
            return {0x0000, 0x4000, 25};
        case HapticPattern::Success:
            return {0x3000, 0x8000, 120};
        case HapticPattern::Failure:
            return {0xA000, 0x6000, 200};
        case HapticPattern::MediumImpact:
            return {0x5000, 0x5000, 40};
        case HapticPattern::SoftImpact:
            return {0x2000, 0x2000, 30};
    }
    return {0, 0, 0};
}

}  // namespace

struct GamepadHapticsDevice::Impl {
    bool ready = false;
    SDL_GameController* pad = nullptr;

    // The first attached controller, opened on demand (and again after it was unplugged).
    SDL_GameController* Pad() {
        if (!ready) return nullptr;
        if (pad && SDL_GameControllerGetAttached(pad)) return pad;
        if (pad) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
        SDL_GameControllerUpdate();
        for (int i = 0; i < SDL_NumJoysticks() && !pad; ++i)
            if (SDL_IsGameController(i)) pad = SDL_GameControllerOpen(i);
        return pad;
    }
    void Play(const Rumble& r) {
        if (SDL_GameController* p = Pad()) SDL_GameControllerRumble(p, r.low, r.high, r.milliseconds);
    }
};

GamepadHapticsDevice::GamepadHapticsDevice() : impl_(std::make_unique<Impl>()) {
    impl_->ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!impl_->ready) Log::Info("No game controller support, so no haptics: {}", SDL_GetError());
}

GamepadHapticsDevice::~GamepadHapticsDevice() {
    if (impl_->pad) SDL_GameControllerClose(impl_->pad);
    if (impl_->ready) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GamepadHapticsDevice::Play(HapticPattern pattern, const HapticRequest& /*request*/) {
    // On a desktop the pad is the device's own vibration, so it plays whatever the request's
    // controller flag says (that flag asks for an extra pad rumble next to a phone's motor).
    impl_->Play(RumbleOf(pattern));
}

void GamepadHapticsDevice::Vibrate() {
    impl_->Play({0xC000, 0xC000, 400});
}

}  // namespace kl
