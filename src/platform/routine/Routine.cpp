/*
 * Runs coroutines as numbered records, with their frames taken from per-thread free lists.
 * Starting one fills a record, links it to its host and resumes it up to its first wait; the
 * awaiters write into the record what it waits for, and Step resumes those whose wait is over. An
 * ended record returns to a free list and its generation goes up, so old handles stop matching.
 * Resuming can start or end other routines and make the record list grow, so code must look a
 * record up again by index afterwards.
 */
#include "platform/routine/Routine.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Sanitizers.h"
#include "platform/core/Time.h"

namespace kl {

namespace {
constexpr bool kPoolFrames = !kAddressSanitizer;

// Size classes of 64 bytes up to 4 KiB; larger frames go to the heap.
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 64;
// Frames made ahead per size class (64, 128, ... bytes), a little over the peak the stress level
// reaches (421 of 64 bytes, 125 of 128, 58 of 192), about 180 KB in all.
constexpr uint32_t kReservedFrames[] = {512, 160, 80, 32, 32, 32, 32, 32, 8, 8, 8, 8, 8, 8, 8, 8};
constexpr std::size_t kReservedRoutines = 1024;

struct FreeFrame {
    // The link is written into the freed frame's own memory, so the lists need no storage of their
    // own. The smallest block of 64 bytes has room for it.
    FreeFrame* next;
};

struct FrameLists {
    FreeFrame* heads[kClasses] = {};
    uint32_t free[kClasses] = {};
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
    // Rounds up to whole grains and counts from 0: sizes 1 to 64 give class 0, 65 gives 1, 4096
    // gives 63. 4097 gives 64, which is past the last class and goes to the heap.
    return (size + kGrain - 1) / kGrain - 1;
}
}  // namespace

void* RoutineFrames::Allocate(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (!kPoolFrames || c >= kClasses) return ::operator new(size);
    FrameLists& lists = Lists();
    FreeFrame*& head = lists.heads[c];
    // Takes the full size of the class, not just what was asked, because the block may later serve
    // any size of that class. A 70 byte frame gets 128 bytes.
    if (!head) return ::operator new((c + 1) * kGrain);
    --lists.free[c];
    return std::exchange(head, head->next);
}

void RoutineFrames::Free(void* frame, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (!kPoolFrames || c >= kClasses) {
        ::operator delete(frame);
        return;
    }
    FrameLists& lists = Lists();
    lists.heads[c] = new (frame) FreeFrame{lists.heads[c]};
    ++lists.free[c];
}

// New blocks go in through Free, which also raises the count the loop tests.
void RoutineFrames::Reserve(std::size_t size, uint32_t count) {
    const std::size_t c = ClassOf(size);
    if (!kPoolFrames || c >= kClasses) return;
    FrameLists& lists = Lists();
    while (lists.free[c] < count) Free(::operator new((c + 1) * kGrain), size);
}

uint32_t RoutineFrames::FreeCount(std::size_t size) {
    const std::size_t c = ClassOf(size);
    return kPoolFrames && c < kClasses ? Lists().free[c] : 0;
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    auto& p = parent.promise();
    // The child's frame passes to the scheduler here. A false result makes the parent carry on
    // without suspending.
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
    // Room for a busy level's routines from the start, so the first pile of them in play (a
    // row of obstacles starting together, many karts lost at once) takes no allocation.
    records_.reserve(kReservedRoutines);
    order_.reserve(kReservedRoutines);
    // Slot 0 is never handed out, so index 0 can mean "none" in handles, the free list and the
    // host links.
    records_.resize(1);
    for (std::size_t c = 0; c < std::size(kReservedFrames); ++c)
        RoutineFrames::Reserve((c + 1) * kGrain, kReservedFrames[c]);
}

RoutineScheduler::~RoutineScheduler() {
    // The records hold bare coroutine handles, which do not destroy their frames by themselves.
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
    // The generation must survive the reset. If slot 5 ended at generation 1, it is now at 2, and
    // an old handle {5, 1} must not match the new routine.
    const uint32_t generation = r.generation;
    r = Record{};
    r.generation = generation;
    r.frame = frame;
    r.host = host->Handle();
    r.hostPtr = host;
    r.live = true;
    frame.promise().scheduler = this;
    frame.promise().record = index;
    Link(index, host);
    order_.push_back({index, r.generation});
    ++live_;
    return index;
}

RoutineHandle RoutineScheduler::Start(Routine routine, Behaviour* host) {
    if (!routine.Valid()) return {};
    if (!host || !host->IsActiveAndEnabled()) {
        Log::Warning("Routine not started: its host '{}' is inactive or disabled",
                     host ? host->GetGameObject()->name : std::string("(none)"));
        // The routine was not released, so its destructor frees the frame.
        return {};
    }
    const uint32_t index = Allocate(routine.Release(), host);
    // Taken before the first resume: a routine that ends at once raises its generation, and a
    // handle made afterwards would match whatever uses the slot next.
    const RoutineHandle handle = HandleOf(index);
    Resume(index);
    return handle;
}

bool RoutineScheduler::StartChild(uint32_t parent, Routine child) {
    // Returning true leaves the parent suspended, and the Resume call it is running under then
    // sees the stop request and finishes it. The unused child is destroyed with the parameter.
    if (records_[parent].stopRequested) return true;  // the parent is ending; it never resumes
    Behaviour* host = records_[parent].hostPtr;
    const uint32_t index = Allocate(child.Release(), host);
    // Both directions are linked before the child runs: the waiter lets the child's end resume the
    // parent, and ownsTarget lets the parent's end stop the child.
    records_[index].waiter = HandleOf(parent);
    records_[parent].kind = WaitKind::Routine;
    records_[parent].target = HandleOf(index);
    records_[parent].ownsTarget = true;
    Resume(index);
    // The parent still counts as running here, so a child that ended already did not resume it.
    // The wait is taken back and false lets the parent go on directly.
    if (Alive(records_[parent].target)) return true;
    records_[parent].kind = WaitKind::None;
    records_[parent].ownsTarget = false;
    return false;
}

bool RoutineScheduler::SuspendOnRoutine(uint32_t record, RoutineHandle target) {
    // A routine that has ended needs no wait, and one waiting for itself would never wake.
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
    // The wake time is absolute on the chosen clock: 0.5 seconds asked at time 10 gives 10.5.
    r.wake = (realtime ? time_.realtime : time_.time) + seconds;
    r.frameWaited = time_.frameCount;
}

void RoutineScheduler::SuspendPredicate(uint32_t record, bool (*fn)(void*), void* ctx, bool wantTrue) {
    Record& r = records_[record];
    r.kind = WaitKind::Predicate;
    r.predicate = fn;
    // The context points at the condition inside the awaiter, which stays in the suspended
    // coroutine's frame for as long as the wait lasts.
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
    // The count is fixed first: routines started during this pass are appended behind it, have
    // already run to their first wait, and are not looked at until the next Step.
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
            // A condition that throws ends its routine, and the remaining ones are still stepped.
            StopRecord(index);
            continue;
        }
        if (ready) Resume(index);
    }
    // Dead entries are removed only after the loop, since erasing earlier would shift the
    // positions it walks.
    if (orderDirty_) {
        std::erase_if(order_, [this](RoutineHandle h) { return !Alive(h); });
        orderDirty_ = false;
    }
}

void RoutineScheduler::Resume(uint32_t index) {
    {
        Record& r = records_[index];
        // Cleared before resuming, because the next awaiter sets the new wait while the routine
        // runs.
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
        // A coroutine that is executing cannot be destroyed, so the stop is only noted and Resume
        // finishes it.
        r.stopRequested = true;  // ends when it next suspends
        return;
    }
    Finish(index);
}

// Ends a record: retires it, stops its nested child, logs an exception, destroys the frame and
// wakes a waiting parent. The record is retired first and what is still needed is copied out,
// because destroying the frame runs destructors that may call the scheduler again and even reuse
// this slot.
void RoutineScheduler::Finish(uint32_t index) {
    Record& r = records_[index];
    if (!r.live) return;
    r.live = false;
    const Routine::Handle frame = r.frame;
    const RoutineHandle waiter = r.waiter;
    const RoutineHandle ownedChild = r.ownsTarget ? r.target : RoutineHandle{};
    Behaviour* host = r.hostPtr;
    r.frame = {};
    // Skips 0 on wrapping round, the generation of a default handle.
    if (++r.generation == 0) r.generation = 1;
    r.nextFree = freeHead_;
    freeHead_ = index;
    --live_;
    orderDirty_ = true;
    Unlink(index, host);

    // Only a nested child is stopped, not a routine waited for through WaitForRoutine. This record
    // is already dead, so the child's end does not resume it.
    if (Alive(ownedChild)) StopRecord(ownedChild.index);
    if (frame) {
        // Read before the frame is destroyed, since the exception is stored in its promise.
        // Rethrowing gives access to the message.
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
        // A running parent is still inside StartChild and learns of the end from its result. One
        // marked to stop must not run again.
        if (!w.running && !w.stopRequested && w.kind == WaitKind::Routine && w.target.index == index) {
            w.ownsTarget = false;
            Resume(waiter.index);
        }
    }
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (Alive(handle)) StopRecord(handle.index);
}

// Appends at the tail, which keeps the host's list in start order for StopAll.
void RoutineScheduler::Link(uint32_t index, Behaviour* host) {
    Record& r = records_[index];
    r.hostPrev = host->routineTail_;
    r.hostNext = 0;
    if (host->routineTail_ != 0)
        records_[host->routineTail_].hostNext = index;
    else
        host->routineHead_ = index;
    host->routineTail_ = index;
    ++host->routineCount_;
}

void RoutineScheduler::Unlink(uint32_t index, Behaviour* host) {
    Record& r = records_[index];
    if (r.hostPrev != 0)
        records_[r.hostPrev].hostNext = r.hostNext;
    else
        host->routineHead_ = r.hostNext;
    if (r.hostNext != 0)
        records_[r.hostNext].hostPrev = r.hostPrev;
    else
        host->routineTail_ = r.hostPrev;
    r.hostPrev = r.hostNext = 0;
    --host->routineCount_;
}

// The marks keep a parent from being resumed when its child is ended first, and tell the old
// routines from new ones, whose records start unmarked.
void RoutineScheduler::StopAll(Behaviour* host) {
    if (!host) return;
    // Mark first, then end the marked ones oldest first: ending one may end or start others of
    // this host, so the walk starts over after each. Routines started meanwhile go on.
    for (uint32_t i = host->routineHead_; i != 0; i = records_[i].hostNext) records_[i].stopRequested = true;
    for (uint32_t i = host->routineHead_; i != 0;) {
        const Record& r = records_[i];
        if (!r.stopRequested || r.running) {
            i = r.hostNext;  // a running one ends when it next suspends
            continue;
        }
        // Unlinks the record and zeroes its links, so the next one cannot be reached from it
        // afterwards.
        Finish(i);
        i = host->routineHead_;
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    return Alive(handle);
}

void RoutineScheduler::StopEverything() {
    // Nobody resumes anybody while everything ends.
    for (auto& r : records_) {
        r.waiter = {};
        r.ownsTarget = false;
        // With the waiter links and ownership cleared too, each Finish below deals with its own
        // record alone.
        r.running = false;
    }
    for (uint32_t i = 1; i < records_.size(); ++i)
        if (records_[i].live) Finish(i);
    order_.clear();
}

}  // namespace kl
