#pragma once
/// Dynamic resolution: lowers the render scale between 0.65 and 0.8 at once when the GPU runs over
/// the frame budget, and raises it again slowly when there is headroom. The switches and the scale
/// factor are class-wide, so they outlive the component across scene loads. Timings come from the
/// registered `IFrameTimingSource` (a test's fake) or else the engine's `FrameTimingManager`.

#include <array>
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/render/FrameTimingManager.h"

namespace kl {

class DynamicResolution final : public Behaviour {
public:
    static constexpr uint32_t ScaleRaiseCounterLimit = 360;
    static constexpr uint32_t ScaleRaiseCounterSmallIncrement = 3;
    static constexpr uint32_t ScaleRaiseCounterBigIncrement = 10;
    static constexpr double HeadroomThreshold = 0.06;
    static constexpr double DeltaThreshold = 0.035;
    static constexpr float ScaleIncreaseBasis = 0.035f;
    static constexpr float ScaleIncreaseSmallFactor = 0.25f;
    static constexpr float ScaleIncreaseBigFactor = 1.0f;
    static constexpr float ScaleHeadroomClampMin = 0.1f;
    static constexpr float ScaleHeadroomClampMax = 0.5f;
    static constexpr uint32_t NumFrameTimings = 1;
    static constexpr float MinScaleFactor = 0.65f;
    static constexpr float MaxScaleFactor = 0.8f;

    static inline double DesiredFrameRate = 60;
    static inline double DesiredFrameTime = 1000.0 / 60.0;
    static inline float CurrentScaleFactor = 1;
    static inline bool CanUpdate = false;
    static inline bool SystemEnabled = true;
    static inline bool PlatformSupported = true;

    uint32_t FrameCount = 0;
    double GPUFrameTime = 0;
    double CPUFrameTime = 0;
    double GPUTimeDelta = 0;
    uint32_t ScaleRaiseCounter = 0;

    /// Only where the platform has frame timers; disabling also resets the scale.
    static void Enable();
    static void Disable();
    static bool IsEnabled() { return SystemEnabled; }
    static bool IsSupportedOnPlatform() { return PlatformSupported; }
    static double GetTargetFramerate() { return DesiredFrameRate; }
    /// Sets the rate and the budget 1000 / target, and resets the scale. A rate of 0 or less has no
    /// budget and is refused with a log line.
    static void SetTargetFramerate(double target);
    /// The state a fresh process starts with (the switches, the rate and the factor).
    static void ResetClassState();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static void ResetScale();
    void GatherFrameStats();
    void DetermineResolution();

    std::array<FrameTimingSample, NumFrameTimings> frameTimings_{};
};

}  // namespace kl
