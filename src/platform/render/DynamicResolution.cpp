/*
 * Adjusts the render scale to keep GPU frame time within a budget in milliseconds. Once Start has
 * checked for timers, Update reads the latest timings, compares them with the budget and moves a
 * factor between 0 and 1, which is mapped onto the minimum to maximum scale and written to the
 * render world. Drops take effect at once, while raises wait for a counter to fill.
 */
#include "platform/render/DynamicResolution.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Implementers.h"
#include "platform/core/Log.h"
#include "platform/math/Math.h"
#include "platform/render/RenderWorld.h"

namespace kl {

KL_REGISTER_TYPE(DynamicResolution, "DynamicResolution") {}

namespace {

IFrameTimingSource& Timings() {
    // A registered implementer takes precedence over the engine's own timing manager.
    if (auto* fake = Implementers::Find<IFrameTimingSource>()) return *fake;
    return Engine::Current().GetSystem<FrameTimingManager>();
}

void SetRenderScale(float scale) {
    // Without a current engine the write is dropped, so resets can still run then.
    if (Engine::HasCurrent()) RenderWorld::Current().settings.renderScale = scale;
}

}  // namespace

void DynamicResolution::Enable() {
    if (PlatformSupported) SystemEnabled = true;
}

void DynamicResolution::Disable() {
    if (!PlatformSupported) return;
    SystemEnabled = false;
    ResetScale();
}

void DynamicResolution::SetTargetFramerate(double target) {
    // Written as a negation so that NaN is rejected along with zero and negative rates.
    if (!(target > 0)) {
        Log::Warning("dynamic resolution: a target frame rate of {} has no frame budget; kept {}", target,
                     DesiredFrameRate);
        return;
    }
    DesiredFrameRate = target;
    // A target of 60 gives a budget of about 16.67 ms. The scale starts over because the old
    // factor was fitted to the old budget.
    DesiredFrameTime = 1000.0 / target;
    ResetScale();
}

void DynamicResolution::ResetClassState() {
    DesiredFrameRate = 60;
    DesiredFrameTime = 1000.0 / 60.0;
    CurrentScaleFactor = 1;
    CanUpdate = false;
    SystemEnabled = true;
    PlatformSupported = true;
}

void DynamicResolution::ResetScale() {
    CurrentScaleFactor = 1;
    SetRenderScale(MaxScaleFactor);
}

void DynamicResolution::Start() {
    const IFrameTimingSource& timings = Timings();
    // A frequency of 0 on either timer counts as unsupported, after which Enable has no effect
    // until the class state is reset.
    if (timings.CpuTimerFrequency() == 0 || timings.GpuTimerFrequency() == 0) {
        PlatformSupported = false;
        SystemEnabled = false;
    }
    CanUpdate = true;
}

void DynamicResolution::Update() {
    if (SystemEnabled && CanUpdate) DetermineResolution();
}

void DynamicResolution::OnDestroy() {
    // The scale lives in the render world's settings and would otherwise stay lowered after this
    // component is gone.
    if (SystemEnabled) ResetScale();
}

void DynamicResolution::GatherFrameStats() {
    // The first call only marks that a frame has passed and reads no timings.
    if (FrameCount == 0) {
        FrameCount = 1;
        return;
    }
    IFrameTimingSource& timings = Timings();
    timings.CaptureFrameTimings();
    // Too few samples, or a newest one whose completion precedes its present call, leave the
    // previous times and delta in place.
    if (timings.GetLatestTimings(NumFrameTimings, frameTimings_.data()) < NumFrameTimings) return;
    const FrameTimingSample& latest = frameTimings_[0];
    if (latest.cpuTimeFrameComplete < latest.cpuTimePresentCalled) return;
    // A stored time of 0 means there is no earlier sample to take a difference from.
    if (GPUFrameTime != 0) GPUTimeDelta = latest.gpuFrameTime - GPUFrameTime;
    GPUFrameTime = latest.gpuFrameTime;
    CPUFrameTime = latest.cpuFrameTime;
}

void DynamicResolution::DetermineResolution() {
    GatherFrameStats();
    const double headroom = DesiredFrameTime - GPUFrameTime;
    double scale = CurrentScaleFactor;
    if (headroom < 0) {
        // Over budget: fall at once by the share the frame ran over.
        ScaleRaiseCounter = 0;
        // With a 16 ms budget and a 20 ms frame, headroom is -4, so a factor of 1 falls to 0.75.
        scale = CurrentScaleFactor + headroom / DesiredFrameTime;
    } else if (headroom < GPUTimeDelta) {
        // The GPU time climbs faster than the headroom left.
        ScaleRaiseCounter = 0;
        // With a 16 ms budget and a rise from 11 to 14 ms, headroom 2 is below the delta 3, so the
        // factor falls by 3/16.
        scale = CurrentScaleFactor - GPUTimeDelta / DesiredFrameTime;
    } else {
        // Falling GPU time fills the counter faster than steady time with ample headroom; in other
        // cases the count stays as it is.
        if (GPUTimeDelta < 0)
            ScaleRaiseCounter += ScaleRaiseCounterBigIncrement;
        else if (headroom > DesiredFrameTime * HeadroomThreshold &&
                 GPUTimeDelta < DesiredFrameTime * DeltaThreshold)
            ScaleRaiseCounter += ScaleRaiseCounterSmallIncrement;
        if (ScaleRaiseCounter < ScaleRaiseCounterLimit) return;
        ScaleRaiseCounter = 0;
        // The clamped share becomes t from 0 to 1, so more spare time gives a bigger step up.
        const float share = Mathf::Clamp(static_cast<float>(headroom / DesiredFrameTime),
                                         ScaleHeadroomClampMin, ScaleHeadroomClampMax);
        const float t = (share - ScaleHeadroomClampMin) / (ScaleHeadroomClampMax - ScaleHeadroomClampMin);
        scale = CurrentScaleFactor +
                Mathf::Lerp(ScaleIncreaseSmallFactor, ScaleIncreaseBigFactor, t) * ScaleIncreaseBasis;
    }
    // The clamp keeps the result within the minimum and maximum scale, however large the step was.
    CurrentScaleFactor = Mathf::Clamp01(static_cast<float>(scale));
    SetRenderScale(Mathf::Lerp(MinScaleFactor, MaxScaleFactor, CurrentScaleFactor));
}

}  // namespace kl
