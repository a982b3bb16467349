#pragma once
/// Haptics on a desktop: the patterns become rumbles of the first connected game controller, and
/// without one nothing happens.

#include <memory>

#include "platform/sdk/Haptics.h"

namespace kl {

class GamepadHapticsDevice final : public HapticsDevice {
public:
    GamepadHapticsDevice();
    ~GamepadHapticsDevice() override;
    GamepadHapticsDevice(const GamepadHapticsDevice&) = delete;
    GamepadHapticsDevice& operator=(const GamepadHapticsDevice&) = delete;

    void Play(HapticPattern pattern, const HapticRequest& request) override;
    void Vibrate() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl
