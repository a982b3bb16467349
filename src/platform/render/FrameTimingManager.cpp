#include "platform/render/FrameTimingManager.h"

#include <algorithm>

namespace kl {

void FrameTimingManager::Record(const FrameTimingSample& sample) {
    recorded_[recordedHead_] = sample;
    recordedHead_ = (recordedHead_ + 1) % kKept;
    recordedCount_ = std::min(recordedCount_ + 1, kKept);
}

void FrameTimingManager::CaptureFrameTimings() {
    // Newest first; what was captured before is replaced even when nothing new came back, so a
    // stale frame is never read twice.
    capturedCount_ = recordedCount_;
    for (size_t i = 0; i < recordedCount_; ++i)
        captured_[i] = recorded_[(recordedHead_ + kKept - 1 - i) % kKept];
    recordedCount_ = 0;
}

uint32_t FrameTimingManager::GetLatestTimings(uint32_t count, FrameTimingSample* out) const {
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, capturedCount_));
    std::copy_n(captured_.begin(), n, out);
    return n;
}

}  // namespace kl
