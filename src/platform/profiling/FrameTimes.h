#pragma once
/// `--frame-times FILE`: one CSV row per frame, written as the frame ends. Stages are timed between
/// the engine's stage hooks (this recorder's hooks run first in each stage):
///   fixed_us    FixedUpdate, physics and Start
///   update_us   Update and routines
///   tweens_us   tweens
///   late_us     animation and LateUpdate
///   loading_us  scene loading and destruction
///   render_us   drawing, presenting and pacing (near zero headless)
/// and alongside: physics_us (the physics steps without their contact notices), pairs (broadphase pairs after
/// the frame), allocs (heap allocations of the main thread in the frame, when the process runs with the
/// allocation counter of tools/alloccount preloaded; empty otherwise) and the active scene.
/// Measuring reads the clock; nothing measured feeds back into the game.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/Engine.h"

namespace kl {

class FrameTimes final : public EngineSystem {
public:
    explicit FrameTimes(Engine& engine);
    ~FrameTimes() override;

    /// Starts writing to `path` (truncated); false with a message when it cannot be opened.
    bool Open(const std::string& path, std::string& error);

    /// Writes the row of the frame that ran last; the run calls it once its frames are done.
    void EndRun();

    /// The stage times of the last finished frame, in microseconds (the columns above).
    struct Stages {
        double total = 0, fixed = 0, update = 0, tweens = 0, late = 0, loading = 0, render = 0;
    };
    /// Times the stages without writing a file (the debug overlay shows them); Open does it too.
    void Watch();
    const Stages& LastFrame() const { return last_; }

    /// Heap allocations of the main thread so far, or -1 without the preloaded counter.
    static long long MainThreadAllocations();

private:
    enum Mark { kInput, kBeforeUpdate, kAfterRoutines, kAnimation, kSceneLoading, kEndOfFrame, kMarks };
    using Clock = std::chrono::steady_clock;
    void Stamp(Mark m);
    void FinishFrame(Clock::time_point end);
    void WriteRow();

    Engine& engine_;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> out_;
    StageHookId hooks_[kMarks] = {};
    Clock::time_point marks_[kMarks];
    Stages last_;
    bool inFrame_ = false;
    int64_t frame_ = 0;
    double physicsBefore_ = 0;
    long long allocsBefore_ = 0;
};

}  // namespace kl
