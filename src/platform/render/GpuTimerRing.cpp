#include "platform/render/GpuTimerRing.h"

namespace kl {

std::optional<GpuTimerRing::Result> GpuTimerRing::BeginFrame() {
    std::optional<Result> newest;
    // Oldest first: a newer query is never read before an older one that is still on its way.
    for (;;) {
        int oldest = -1;
        for (int i = 0; i < kSlots; ++i)
            if (slots_[i].pending && (oldest < 0 || slots_[i].frame < slots_[oldest].frame)) oldest = i;
        if (oldest < 0 || !queries_.ResultAvailable(oldest)) break;
        newest = Result{slots_[oldest].frame, static_cast<double>(queries_.ResultNanoseconds(oldest)) / 1e6};
        slots_[oldest].pending = false;
    }
    ++frames_;
    active_ = -1;
    for (int i = 0; i < kSlots; ++i)
        if (!slots_[i].pending) {
            active_ = i;
            break;
        }
    if (active_ >= 0) {
        slots_[active_] = {true, frames_};
        queries_.Begin(active_);
    }
    return newest;
}

void GpuTimerRing::EndFrame() {
    if (active_ >= 0) queries_.End(active_);
    active_ = -1;
}

}  // namespace kl
