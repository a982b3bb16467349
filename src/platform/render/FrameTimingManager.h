#pragma once
/// The engine's frame timings: what the backend measured of finished frames (GPU time from timer
/// queries, CPU time from the frame loop), handed out the way dynamic resolution reads them. Headless
/// runs have no timers, so both frequencies read zero there.

#include <array>
#include <cstdint>

#include "platform/core/Engine.h"

namespace kl {

/// One finished frame. Times in milliseconds; the two stamps are ticks of the CPU timer.
struct FrameTimingSample {
    double gpuFrameTime = 0;
    double cpuFrameTime = 0;
    uint64_t cpuTimePresentCalled = 0;
    uint64_t cpuTimeFrameComplete = 0;
};

/// What dynamic resolution reads frame timings from (the engine's manager, or a test's fake).
class IFrameTimingSource {
public:
    virtual ~IFrameTimingSource() = default;
    /// Ticks per second of the CPU timer, 0 when there is none.
    virtual uint64_t CpuTimerFrequency() const = 0;
    /// Ticks per second of the GPU timer, 0 when there is none.
    virtual uint64_t GpuTimerFrequency() const = 0;
    /// Takes in the timings finished since the last capture.
    virtual void CaptureFrameTimings() = 0;
    /// Copies up to `count` of the captured timings, newest first; returns how many.
    virtual uint32_t GetLatestTimings(uint32_t count, FrameTimingSample* out) const = 0;
};

class FrameTimingManager final : public EngineSystem, public IFrameTimingSource {
public:
    static constexpr size_t kKept = 4;

    explicit FrameTimingManager(Engine&) {}

    /// The backend's timers; zero for one it does not have.
    void SetTimerFrequencies(uint64_t cpu, uint64_t gpu) {
        cpuFrequency_ = cpu;
        gpuFrequency_ = gpu;
    }
    /// A frame whose GPU time has come back.
    void Record(const FrameTimingSample& sample);

    uint64_t CpuTimerFrequency() const override { return cpuFrequency_; }
    uint64_t GpuTimerFrequency() const override { return gpuFrequency_; }
    void CaptureFrameTimings() override;
    uint32_t GetLatestTimings(uint32_t count, FrameTimingSample* out) const override;

private:
    // Rings, newest at (head - 1); no allocation per frame.
    std::array<FrameTimingSample, kKept> recorded_{}, captured_{};
    size_t recordedCount_ = 0, recordedHead_ = 0, capturedCount_ = 0;
    uint64_t cpuFrequency_ = 0, gpuFrequency_ = 0;
};

}  // namespace kl
