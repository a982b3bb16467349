#pragma once
/// Routines: C++20 coroutines stepped once per frame on the main thread.
///
///   Routine Blink(Ref<Image> img) {
///       co_await WaitSeconds(0.3f);
///       co_await NextFrame();
///       co_await WaitUntil([&] { return ready; });
///       co_await Child(img);          // runs another routine to its end
///   }
///   StartRoutine(Blink(image));
///
/// A started routine runs at once up to its first wait. A routine lives on a host behaviour;
/// stopping it, stopping all of the host's routines, or disabling or destroying the host destroys
/// its frame, and nothing of it resumes later. A wait never ends in the frame it began, except
/// that a routine waiting on a nested child resumes as soon as the child ends.

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Time.h"

namespace kl {

class Behaviour;
class RoutineScheduler;

/// Names a started routine (like a coroutine object in the engines people know).
struct RoutineHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool IsNull() const { return index == 0; }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;
};

/// Coroutine frames come from per-size free lists, so a routine started every frame (an obstacle's
/// task run) allocates only while the lists grow to their peak. Sanitizer builds use the heap
/// directly, so a use after free of a frame is still caught.
struct RoutineFrames {
    static void* Allocate(std::size_t size);
    static void Free(void* frame, std::size_t size) noexcept;
    /// Makes frames ahead until `count` of `size`'s class are free (none in sanitizer builds).
    static void Reserve(std::size_t size, uint32_t count);
    /// Free frames of `size`'s class on this thread.
    static uint32_t FreeCount(std::size_t size);
};

class [[nodiscard]] Routine {
public:
    struct promise_type {
        static void* operator new(std::size_t size) { return RoutineFrames::Allocate(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            RoutineFrames::Free(frame, size);
        }

        RoutineScheduler* scheduler = nullptr;
        uint32_t record = 0;
        std::exception_ptr exception;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (frame_) frame_.destroy();
            frame_ = std::exchange(other.frame_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (frame_) frame_.destroy();  // never started
    }

    Handle Release() { return std::exchange(frame_, {}); }
    bool Valid() const { return static_cast<bool>(frame_); }

    /// `co_await SomeRoutine(...)` inside a routine runs it as a nested child on the same host.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

private:
    explicit Routine(Handle h) : frame_(h) {}
    Handle frame_;
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.Valid(); }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};
inline Routine::ChildAwaiter Routine::operator co_await() && {
    return ChildAwaiter{std::move(*this)};
}

/// Wait one frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Wait the given seconds of game time (scaled by the time scale).
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Wait the given seconds of real time, whatever the time scale.
struct WaitSecondsRealtime {
    float seconds;
    explicit WaitSecondsRealtime(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

namespace detail {
void SuspendOnPredicate(Routine::Handle h, bool (*fn)(void*), void* ctx, bool wantTrue);
}

// GCC 12 can destroy a co_await operand twice; a condition with nothing to destroy (captures of
// references, pointers, Refs and plain values) is safe from that.
template <typename F>
concept WaitCondition = std::is_trivially_destructible_v<F> && requires(F f) {
    { f() } -> std::convertible_to<bool>;
};

/// Wait until the condition holds; it is checked once per frame from the next frame on.
template <WaitCondition F>
struct WaitUntil {
    F condition;
    explicit WaitUntil(F f) : condition(std::move(f)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::SuspendOnPredicate(
            h, [](void* c) -> bool { return (*static_cast<F*>(c))(); }, &condition, true);
    }
    void await_resume() const noexcept {}
};

/// Wait while the condition holds.
template <WaitCondition F>
struct WaitWhile {
    F condition;
    explicit WaitWhile(F f) : condition(std::move(f)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::SuspendOnPredicate(
            h, [](void* c) -> bool { return (*static_cast<F*>(c))(); }, &condition, false);
    }
    void await_resume() const noexcept {}
};

/// Wait until a routine started elsewhere (possibly on another host) has ended, however it ended.
struct WaitForRoutine {
    RoutineHandle target;
    explicit WaitForRoutine(RoutineHandle t) : target(t) {}
    bool await_ready() const noexcept;
    bool await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

/// Runs the routines of every behaviour. Owned by the engine; stepped in the frame's routine stage.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const TimeState& time);
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Routine routine, Behaviour* host);
    void Stop(RoutineHandle handle);
    void StopAll(Behaviour* host);
    bool IsRunning(RoutineHandle handle) const;
    /// Resume every routine whose wait is over.
    void Step();
    /// Ends every routine (engine shutdown).
    void StopEverything();
    size_t LiveCount() const { return live_; }

    enum class WaitKind : uint8_t { None, NextFrame, Seconds, RealSeconds, Predicate, Routine };

    // Used by the awaiters.
    void SuspendFrames(uint32_t record) {
        Record& r = records_[record];
        r.kind = WaitKind::NextFrame;
        r.frameWaited = time_.frameCount;
    }
    void SuspendSeconds(uint32_t record, double seconds, bool realtime);
    void SuspendPredicate(uint32_t record, bool (*fn)(void*), void* ctx, bool wantTrue);
    /// Returns false when the child ended at once, so the parent goes on without waiting.
    bool StartChild(uint32_t parent, Routine child);
    bool SuspendOnRoutine(uint32_t record, RoutineHandle target);

private:
    struct Record {
        Routine::Handle frame;
        ObjectHandle host;
        Behaviour* hostPtr = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;
        uint32_t hostPrev = 0, hostNext = 0;  // the host's list, in start order
        int64_t frameWaited = 0;
        double wake = 0;
        bool (*predicate)(void*) = nullptr;
        void* predicateContext = nullptr;
        RoutineHandle target;  // the routine this one waits for
        RoutineHandle waiter;  // the parent that waits for this one
        WaitKind kind = WaitKind::None;
        bool live = false;
        bool running = false;
        bool stopRequested = false;
        bool ownsTarget = false;
        bool predicateWantTrue = true;
    };

    uint32_t Allocate(Routine::Handle frame, Behaviour* host);
    void Resume(uint32_t index);
    void Finish(uint32_t index);
    void StopRecord(uint32_t index);
    void Link(uint32_t index, Behaviour* host);
    void Unlink(uint32_t index, Behaviour* host);
    /// Whether its wait is over. The frame and time waits (nearly all) are answered here, inline;
    /// conditions and routines waited for through a call.
    bool Ready(const Record& r) const {
        if (r.frameWaited >= time_.frameCount) return false;  // never in the frame the wait began
        // A hair of slack: sixty frames of 1/60 s add up to a second, not to 0.9999999.
        switch (r.kind) {
            case WaitKind::NextFrame:
                return true;
            case WaitKind::Seconds:
                return time_.time >= r.wake - 1e-6;
            case WaitKind::RealSeconds:
                return time_.realtime >= r.wake - 1e-6;
            default:
                return ReadyByCall(r);
        }
    }
    bool ReadyByCall(const Record& r) const;
    bool Alive(RoutineHandle h) const {
        return h.index != 0 && h.index < records_.size() && records_[h.index].live &&
               records_[h.index].generation == h.generation;
    }
    RoutineHandle HandleOf(uint32_t index) const { return {index, records_[index].generation}; }

    const TimeState& time_;
    std::vector<Record> records_;
    std::vector<RoutineHandle> order_;  // records in start order; stale entries are skipped
    uint32_t freeHead_ = 0;
    size_t live_ = 0;
    bool orderDirty_ = false;
};

// Inline: nearly every routine waits a frame at a time.
inline void NextFrame::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->SuspendFrames(h.promise().record);
}

}  // namespace kl
