/*
 * Measures GPU time with one query object per ring slot, hiding the difference between desktop GL
 * and ES. Without timer support the methods do nothing, and results read as unavailable or zero.
 */
#include "platform/backend/GlTimerQueries.h"

#include "platform/backend/GlResources.h"

namespace kl::gl {

GlTimerQueries::GlTimerQueries() {
    es_ = !epoxy_is_desktop_gl();
    supported_ = es_ ? epoxy_has_gl_extension("GL_EXT_disjoint_timer_query") : epoxy_gl_version() >= 33;
    if (supported_) glGenQueries(GpuTimerRing::kSlots, queries_);
}

GlTimerQueries::~GlTimerQueries() {
    if (supported_ && ContextAlive()) glDeleteQueries(GpuTimerRing::kSlots, queries_);
}

void GlTimerQueries::Begin(int slot) {
    if (supported_) glBeginQuery(GL_TIME_ELAPSED, queries_[slot]);
}

void GlTimerQueries::End(int slot) {
    // GL ends whichever elapsed-time query is active, so the slot is not needed, and two
    // measurements cannot overlap or nest.
    if (supported_) glEndQuery(GL_TIME_ELAPSED);
    (void)slot;
}

bool GlTimerQueries::ResultAvailable(int slot) {
    if (!supported_) return false;
    GLuint ready = 0;
    glGetQueryObjectuiv(queries_[slot], GL_QUERY_RESULT_AVAILABLE, &ready);
    return ready != 0;
}

uint64_t GlTimerQueries::ResultNanoseconds(int slot) {
    GLuint64 ns = 0;
    if (!supported_) return 0;
    if (es_) {
        // A disjoint period (clock change, power state) makes the result meaningless.
        GLint disjoint = 0;
        // Reading the flag also resets it, so a disjoint period is reported once; the result is
        // then given as 0.
        glGetIntegerv(GL_GPU_DISJOINT_EXT, &disjoint);
        glGetQueryObjectui64vEXT(queries_[slot], GL_QUERY_RESULT, &ns);
        return disjoint ? 0 : ns;
    }
    glGetQueryObjectui64v(queries_[slot], GL_QUERY_RESULT, &ns);
    return ns;
}

}  // namespace kl::gl
