#pragma once
// GL timer queries behind the GPU timer ring: GL_TIME_ELAPSED on desktop GL 3.3, the disjoint timer
// query extension on ES. Backend only.

#include <epoxy/gl.h>

#include "platform/render/GpuTimerRing.h"

namespace kl::gl {

class GlTimerQueries final : public IGpuTimerQueries {
public:
    /// Needs the context current; makes no queries where the context has no timers.
    GlTimerQueries();
    ~GlTimerQueries() override;
    GlTimerQueries(const GlTimerQueries&) = delete;
    GlTimerQueries& operator=(const GlTimerQueries&) = delete;

    bool Supported() const { return supported_; }

    void Begin(int slot) override;
    void End(int slot) override;
    bool ResultAvailable(int slot) override;
    uint64_t ResultNanoseconds(int slot) override;

private:
    GLuint queries_[GpuTimerRing::kSlots] = {};
    bool supported_ = false;
    bool es_ = false;
};

}  // namespace kl::gl
