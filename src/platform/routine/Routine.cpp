#include "platform/routine/Routine.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace kl {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
#else
constexpr bool kPoolFrames = true;
#endif

// Size classes of 64 bytes up to 4 KiB; larger frames go to the heap.
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 64;

struct FreeFrame {
    FreeFrame* next;
};

struct FrameLists {
    FreeFrame* heads[kClasses] = {};
    ~FrameLists() {
        for (FreeFrame*& head : heads)
            while (head) ::operator delete(std::exchange(head, head->next));
    }
};

FrameLists& Lists() {
    // Per thread: frames are made and destroyed on the thread that steps them.
    thread_local FrameLists lists;
    return lists;
}

std::size_t ClassOf(std::size_t size) {
    return (size + kGrain - 1) / kGrain - 1;
}
}  // namespace

void* RoutineFrames::Allocate(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (!kPoolFrames || c >= kClasses) return ::operator new(size);
    FreeFrame*& head = Lists().heads[c];
    if (head) return std::exchange(head, head->next);
    return ::operator new((c + 1) * kGrain);
}

void RoutineFrames::Free(void* frame, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (!kPoolFrames || c >= kClasses) {
        ::operator delete(frame);
        return;
    }
    FreeFrame*& head = Lists().heads[c];
    head = new (frame) FreeFrame{head};
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    auto& p = parent.promise();
    return p.scheduler->StartChild(p.record, std::move(child));
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->SuspendSeconds(h.promise().record, seconds, false);
}

void WaitSecondsRealtime::await_suspend(Routine::Handle h) const {
    h.promise().scheduler->SuspendSeconds(h.promise().record, seconds, true);
}

void detail::SuspendOnPredicate(Routine::Handle h, bool (*fn)(void*), void* ctx, bool wantTrue) {
    h.promise().scheduler->SuspendPredicate(h.promise().record, fn, ctx, wantTrue);
}

bool WaitForRoutine::await_ready() const noexcept {
    return target.IsNull();
}

bool WaitForRoutine::await_suspend(Routine::Handle h) const {
    return h.promise().scheduler->SuspendOnRoutine(h.promise().record, target);
}

RoutineScheduler::RoutineScheduler(const TimeState& time) : time_(time) {
    records_.resize(1);
}

RoutineScheduler::~RoutineScheduler() {
    StopEverything();
}

uint32_t RoutineScheduler::Allocate(Routine::Handle frame, Behaviour* host) {
    uint32_t index = freeHead_;
    if (index != 0) {
        freeHead_ = records_[index].nextFree;
    } else {
        index = static_cast<uint32_t>(records_.size());
        records_.emplace_back();
    }
    Record& r = records_[index];
    const uint32_t generation = r.generation;
    r = Record{};
    r.generation = generation;
    r.frame = frame;
    r.host = host->Handle();
    r.hostPtr = host;
    r.live = true;
    frame.promise().scheduler = this;
    frame.promise().record = index;
    host->routineRecords_.push_back(index);
    order_.push_back({index, r.generation});
    ++live_;
    return index;
}

RoutineHandle RoutineScheduler::Start(Routine routine, Behaviour* host) {
    if (!routine.Valid()) return {};
    if (!host || !host->IsActiveAndEnabled()) {
        Log::Warning("Routine not started: its host '{}' is inactive or disabled",
                     host ? host->GetGameObject()->name : std::string("(none)"));
        return {};
    }
    const uint32_t index = Allocate(routine.Release(), host);
    const RoutineHandle handle = HandleOf(index);
    Resume(index);
    return handle;
}

bool RoutineScheduler::StartChild(uint32_t parent, Routine child) {
    if (records_[parent].stopRequested) return true;  // the parent is ending; it never resumes
    Behaviour* host = records_[parent].hostPtr;
    const uint32_t index = Allocate(child.Release(), host);
    records_[index].waiter = HandleOf(parent);
    records_[parent].kind = WaitKind::Routine;
    records_[parent].target = HandleOf(index);
    records_[parent].ownsTarget = true;
    Resume(index);
    if (Alive(records_[parent].target)) return true;
    records_[parent].kind = WaitKind::None;
    records_[parent].ownsTarget = false;
    return false;
}

bool RoutineScheduler::SuspendOnRoutine(uint32_t record, RoutineHandle target) {
    if (!Alive(target) || target.index == record) return false;
    Record& r = records_[record];
    r.kind = WaitKind::Routine;
    r.target = target;
    r.ownsTarget = false;
    r.frameWaited = time_.frameCount;
    return true;
}

void RoutineScheduler::SuspendSeconds(uint32_t record, double seconds, bool realtime) {
    Record& r = records_[record];
    r.kind = realtime ? WaitKind::RealSeconds : WaitKind::Seconds;
    r.wake = (realtime ? time_.realtime : time_.time) + seconds;
    r.frameWaited = time_.frameCount;
}

void RoutineScheduler::SuspendPredicate(uint32_t record, bool (*fn)(void*), void* ctx, bool wantTrue) {
    Record& r = records_[record];
    r.kind = WaitKind::Predicate;
    r.predicate = fn;
    r.predicateContext = ctx;
    r.predicateWantTrue = wantTrue;
    r.frameWaited = time_.frameCount;
}

bool RoutineScheduler::ReadyByCall(const Record& r) const {
    switch (r.kind) {
        case WaitKind::Predicate:
            return r.predicate(r.predicateContext) == r.predicateWantTrue;
        case WaitKind::Routine:
            return !Alive(r.target);
        default:
            return false;
    }
}

void RoutineScheduler::Step() {
    const size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        if (!Alive(order_[i])) continue;  // ended, its slot maybe reused by a newer routine
        const uint32_t index = order_[i].index;
        Record& r = records_[index];
        if (r.running || r.stopRequested) continue;
        bool ready;
        try {
            ready = Ready(r);
        } catch (const std::exception& e) {
            Log::Error("Exception in a routine's wait condition on '{}': {}",
                       r.hostPtr->GetGameObject()->name, e.what());
            StopRecord(index);
            continue;
        }
        if (ready) Resume(index);
    }
    if (orderDirty_) {
        std::erase_if(order_, [this](RoutineHandle h) { return !Alive(h); });
        orderDirty_ = false;
    }
}

void RoutineScheduler::Resume(uint32_t index) {
    {
        Record& r = records_[index];
        r.kind = WaitKind::None;
        r.running = true;
    }
    const Routine::Handle frame = records_[index].frame;
    frame.resume();
    // Records may have moved while the routine ran: index again.
    Record& r = records_[index];
    r.running = false;
    if (frame.done() || r.stopRequested) Finish(index);
}

void RoutineScheduler::StopRecord(uint32_t index) {
    Record& r = records_[index];
    if (!r.live) return;
    if (r.running) {
        r.stopRequested = true;  // ends when it next suspends
        return;
    }
    Finish(index);
}

void RoutineScheduler::Finish(uint32_t index) {
    Record& r = records_[index];
    if (!r.live) return;
    r.live = false;
    const Routine::Handle frame = r.frame;
    const RoutineHandle waiter = r.waiter;
    const RoutineHandle ownedChild = r.ownsTarget ? r.target : RoutineHandle{};
    Behaviour* host = r.hostPtr;
    r.frame = {};
    if (++r.generation == 0) r.generation = 1;
    r.nextFree = freeHead_;
    freeHead_ = index;
    --live_;
    orderDirty_ = true;
    std::erase(host->routineRecords_, index);

    if (Alive(ownedChild)) StopRecord(ownedChild.index);
    if (frame) {
        if (auto ex = frame.promise().exception) {
            try {
                std::rethrow_exception(ex);
            } catch (const std::exception& e) {
                Log::Error("Exception in a routine on '{}': {}", host->GetGameObject()->name, e.what());
            } catch (...) {
                Log::Error("Unknown exception in a routine on '{}'", host->GetGameObject()->name);
            }
        }
        frame.destroy();
    }
    // A parent waiting on this child goes on at once, unless it is the one running right now.
    if (Alive(waiter)) {
        Record& w = records_[waiter.index];
        if (!w.running && !w.stopRequested && w.kind == WaitKind::Routine && w.target.index == index) {
            w.ownsTarget = false;
            Resume(waiter.index);
        }
    }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (Alive(handle)) StopRecord(handle.index);
}

void RoutineScheduler::StopAll(Behaviour* host) {
    if (!host) return;
    // Copy: stopping edits the host's list.
    const std::vector<uint32_t> records = host->routineRecords_;
    for (uint32_t index : records)
        if (records_[index].live && records_[index].hostPtr == host) StopRecord(index);
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    return Alive(handle);
}

void RoutineScheduler::StopEverything() {
    // Nobody resumes anybody while everything ends.
    for (auto& r : records_) {
        r.waiter = {};
        r.ownsTarget = false;
        r.running = false;
    }
    for (uint32_t i = 1; i < records_.size(); ++i)
        if (records_[i].live) Finish(i);
    order_.clear();
}

}  // namespace kl
