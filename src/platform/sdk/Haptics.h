#pragma once
/// The device's vibration: named patterns and a plain vibration, behind one interface so that the
/// phone, a desktop (gamepad rumble, later) and tests each plug in their own device.
///
///   Engine::Current().GetSystem<HapticsService>().Device().Play(HapticPattern::Success);

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"

namespace kl {

enum class HapticPattern : uint8_t { Selection, Success, Failure, MediumImpact, SoftImpact };

std::string_view HapticPatternName(HapticPattern pattern);

/// How a pattern request may be served when the device cannot play the pattern itself.
struct HapticRequest {
    bool fallbackToVibration = false;  // play a plain vibration instead
    bool controllerRumble = false;     // also rumble a game controller
    int controller = -1;               // which controller; -1 is the default one
    friend bool operator==(const HapticRequest&, const HapticRequest&) = default;
};

class HapticsDevice {
public:
    virtual ~HapticsDevice() = default;
    virtual void Play(HapticPattern pattern, const HapticRequest& request = {}) = 0;
    /// A plain vibration of the device's default length.
    virtual void Vibrate() = 0;
};

/// No vibration at all (desktops without a rumble backend, headless runs).
class NullHapticsDevice final : public HapticsDevice {
public:
    void Play(HapticPattern, const HapticRequest&) override {}
    void Vibrate() override {}
};

/// Keeps every request, for tests.
class RecordingHapticsDevice final : public HapticsDevice {
public:
    struct Call {
        bool vibration = false;  // a plain vibration rather than a pattern
        HapticPattern pattern = HapticPattern::Selection;
        HapticRequest request;
    };
    void Play(HapticPattern pattern, const HapticRequest& request) override {
        calls.push_back({false, pattern, request});
    }
    void Vibrate() override { calls.push_back({true, HapticPattern::Selection, {}}); }
    /// The requests as short names ("Success", "Vibrate"), in order.
    std::vector<std::string_view> Names() const;

    std::vector<Call> calls;
};

/// The engine's haptics device (a null device until one is set).
class HapticsService final : public EngineSystem {
public:
    explicit HapticsService(Engine&) : device_(std::make_shared<NullHapticsDevice>()) {}
    HapticsDevice& Device() { return *device_; }
    /// Null restores the null device.
    void SetDevice(std::shared_ptr<HapticsDevice> device) {
        device_ = device ? std::move(device) : std::make_shared<NullHapticsDevice>();
    }

private:
    std::shared_ptr<HapticsDevice> device_;
};

}  // namespace kl
