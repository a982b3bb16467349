/*
 * Times the stages of each frame by stamping the clock from hooks at the stage boundaries, then
 * keeps the differences and, if a file is open, writes them as a CSV row. A frame has no closing
 * hook of its own: the next frame's Input stamp finishes it, and EndRun finishes the last one when
 * a file is open. The physics and allocation figures are differences between running totals
 * sampled at the frame's start and at its end.
 */
#include "platform/profiling/FrameTimes.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"

namespace kl {
namespace {

using CountFn = unsigned long long (*)();

// The preloaded counter of tools/alloccount, looked up once.
CountFn AllocationCounter() {
    // A failed lookup is remembered as null too, so the symbol is searched for only once.
    static const CountFn fn = reinterpret_cast<CountFn>(dlsym(RTLD_DEFAULT, "kl_alloc_count"));
    return fn;
}

double Micro(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Each stage's first hook.
constexpr int kFirst = -1000000;

}  // namespace

FrameTimes::FrameTimes(Engine& engine) : engine_(engine) {}

// The hooks capture this object, so they must be gone before it is; the engine has to outlive it.
FrameTimes::~FrameTimes() {
    for (StageHookId id : hooks_)
        if (id) engine_.RemoveStageHook(id);
}

void FrameTimes::EndRun() {
    // FinishFrame clears inFrame_, so a second call writes no duplicate row.
    if (out_ && inFrame_) FinishFrame(Clock::now());
    if (out_) std::fflush(out_.get());
}

long long FrameTimes::MainThreadAllocations() {
    const CountFn fn = AllocationCounter();
    return fn ? static_cast<long long>(fn()) : -1;
}

bool FrameTimes::Open(const std::string& path, std::string& error) {
    out_.reset(std::fopen(path.c_str(), "w"));
    if (!out_) {
        error = "cannot write the frame times to '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fputs(
        "frame,total_us,fixed_us,update_us,tweens_us,late_us,loading_us,render_us,physics_us,pairs,allocs,"
        "scene\n",
        out_.get());
    Watch();
    return true;
}

void FrameTimes::Watch() {
    const FrameStage stages[kMarks] = {FrameStage::Input,         FrameStage::BeforeUpdate,
                                       FrameStage::AfterRoutines, FrameStage::Animation,
                                       FrameStage::SceneLoading,  FrameStage::EndOfFrame};
    for (int m = 0; m < kMarks; ++m) {
        // Skipping marks that already have a hook lets Open follow an earlier Watch without
        // stamping twice.
        if (hooks_[m]) continue;
        hooks_[m] = engine_.AddStageHook(
            stages[m], [this, m] { Stamp(Mark(m)); }, kFirst);
    }
}

void FrameTimes::Stamp(Mark m) {
    const Clock::time_point now = Clock::now();
    if (m == kInput) {
        // The old frame must be finished before its number, starting totals and marks are
        // overwritten below. Both frames share this one clock reading, so no time falls between
        // them; writing the row counts towards the new frame's fixed time.
        if (inFrame_) FinishFrame(now);
        inFrame_ = true;
        frame_ = engine_.TimeData().frameCount;
        const PhysicsWorld* physics = engine_.FindSystem<PhysicsWorld>();
        physicsBefore_ = physics ? physics->StepSeconds() : 0;
        allocsBefore_ = MainThreadAllocations();
    }
    marks_[m] = now;
}

void FrameTimes::FinishFrame(Clock::time_point end) {
    // Each stage runs from its mark to the next, so the six add up to the total. With marks at 0,
    // 2000, 5000, 5500, 6500 and 6600 us and the end at 16600, update is 3000, render 10000 and
    // total 16600.
    last_ = {.total = Micro(end - marks_[kInput]),
             .fixed = Micro(marks_[kBeforeUpdate] - marks_[kInput]),
             .update = Micro(marks_[kAfterRoutines] - marks_[kBeforeUpdate]),
             .tweens = Micro(marks_[kAnimation] - marks_[kAfterRoutines]),
             .late = Micro(marks_[kSceneLoading] - marks_[kAnimation]),
             .loading = Micro(marks_[kEndOfFrame] - marks_[kSceneLoading]),
             .render = Micro(end - marks_[kEndOfFrame])};
    if (out_) WriteRow();
    inFrame_ = false;
}

void FrameTimes::WriteRow() {
    const PhysicsWorld* physics = engine_.FindSystem<PhysicsWorld>();
    // StepSeconds is a running total in seconds: going from 0.010 to 0.012 over the frame gives
    // 2000 us.
    const double physicsUs = physics ? (physics->StepSeconds() - physicsBefore_) * 1e6 : 0;
    const long long allocs = MainThreadAllocations();
    char allocText[32] = "";
    // Both samples must be valid, or the column stays empty rather than showing a false zero.
    if (allocs >= 0 && allocsBefore_ >= 0)
        std::snprintf(allocText, sizeof allocText, "%lld", allocs - allocsBefore_);
    const Scene* scene = engine_.Scenes().GetActiveScene();
    std::fprintf(out_.get(), "%lld,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%zu,%s,%s\n",
                 static_cast<long long>(frame_), last_.total, last_.fixed, last_.update, last_.tweens,
                 last_.late, last_.loading, last_.render, physicsUs,
                 physics ? physics->PairCount() : size_t(0), allocText,
                 scene ? scene->GetName().c_str() : "");
}

}  // namespace kl
