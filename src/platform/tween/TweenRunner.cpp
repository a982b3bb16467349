/*
 * Owns the tween records and moves them once per frame. Create takes a pooled record and lists it;
 * Step walks the list, and for each record StepRecord counts down the delay, lets Begin read the
 * start value, lets Apply write the current one and ends with Finish. Getters, setters and
 * callbacks may create or kill tweens in the middle of this. So a record is marked inactive at
 * once, its functions are kept while it is busy, and its index is reused only after a step has
 * removed it from the list.
 */
#include "platform/tween/TweenRunner.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Transform.h"

namespace kl {

using detail::TweenKind;
using detail::TweenRecord;

namespace {

// Generations come from one process-wide counter, so a handle kept from an earlier engine never
// names a record of a later one.
uint32_t gNextGeneration = 1;

// A frame that brings a tween within this much of its end completes it (sums of float frame
// times drift by a few ulps).
constexpr double kEndSlack = 1e-6;

// Xorshift step on the tween's own state. A state of zero would stay zero for good, which is why
// MakeShake seeds with the lowest bit set.
uint32_t NextRandom(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
// Uses the low 24 bits, which a float holds exactly; both lo and hi can come up.
float RandomRange(uint32_t& s, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(NextRandom(s) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}
// Draws points in a cube and keeps those inside the unit ball, so no direction is favoured. Very
// short vectors are rejected because dividing by their length would be inexact. About half the
// draws pass.
Vector3 RandomDirection(uint32_t& s) {
    for (;;) {
        const Vector3 p(RandomRange(s, -1, 1), RandomRange(s, -1, 1), RandomRange(s, -1, 1));
        const float m = glm::length(p);
        if (m > 1e-3f && m <= 1) return p / m;
    }
}

Vector3 Snap(const Vector3& v) {
    return {std::round(v.x), std::round(v.y), std::round(v.z)};
}
Vector3 Xyz(const Vector4& v) {
    return {v.x, v.y, v.z};
}
// w goes into x, as ToQuat expects when it passes v.x first.
Vector4 FromQuat(const Quaternion& q) {
    return {q.w, q.x, q.y, q.z};
}
Quaternion ToQuat(const Vector4& v) {
    return Quaternion(v.x, v.y, v.z, v.w);
}
Color ToColor(const Vector4& v) {
    return {v.x, v.y, v.z, v.w};
}
Vector4 FromColor(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

bool IsShake(TweenKind k) {
    return k == TweenKind::ShakePosition || k == TweenKind::ShakeRotation || k == TweenKind::ShakeScale;
}
// Depends on the order of TweenKind: every kind up to ShakeScale must drive a transform, as its
// link is then cast to Transform.
bool DrivesTransform(TweenKind k) {
    return k <= TweenKind::ShakeScale;
}

// The offset a shake heads for at the end of segment k; the last one is the start itself.
Vector3 NextShakeTarget(TweenRecord& r, int k) {
    if (k >= r.segments - 1) return Vec3::zero;
    if (k == 0) {
        r.direction = RandomDirection(r.rng);
    } else {
        // Head back the way it came, turned by up to `randomness` degrees about a random axis.
        const Vector3 back = -r.direction;
        // The cross product is perpendicular to the way back, so turning about it changes the
        // heading by the full angle drawn.
        Vector3 axis = Vec3::Cross(back, RandomDirection(r.rng));
        // A random direction parallel to the way back gives no axis. Up is tried next, and if the
        // way back is itself vertical, right is perpendicular to it.
        if (Vec3::SqrMagnitude(axis) < 1e-6f) axis = Vec3::Cross(back, Vec3::up);
        if (Vec3::SqrMagnitude(axis) < 1e-6f) axis = Vec3::right;
        // With randomness 0 the shake goes straight back and forth along one line.
        const float angle = RandomRange(r.rng, -r.randomness, r.randomness);
        r.direction = Vec3::Normalize(Quat::AngleAxis(angle, Vec3::Normalize(axis)) * back);
    }
    // With 10 segments the jumps scale by 1, 0.9, 0.8 and so on down to 0.2; the tenth segment
    // returns to the start.
    const float fade = r.fadeOut ? 1.0f - static_cast<float>(k) / static_cast<float>(r.segments) : 1.0f;
    return Vec3::Scale(r.direction, r.strength) * fade;
}

// Maps eased progress onto equal segments: with 10 segments, 0.37 gives position 3.7, so segment 3
// at 0.7 of its way.
Vector3 ShakeOffset(TweenRecord& r, float eased) {
    const float pos = Mathf::Clamp01(eased) * static_cast<float>(r.segments);
    // Progress 1 would name a segment past the end; it stays in the last one, at its full length.
    const int seg = std::min(static_cast<int>(pos), r.segments - 1);
    // Visits every segment a long frame skipped, so the random draws, and with them the path, do
    // not depend on the frame rate.
    while (r.segment < seg) {
        ++r.segment;
        // The next jump leaves from where the last one was heading, which keeps the path unbroken.
        r.segmentFrom = r.segmentTo;
        r.segmentTo = NextShakeTarget(r, r.segment);
    }
    // Eases that swing back (Elastic) cannot undo a jump already made: stay in the segment.
    const float local = Mathf::Clamp01(pos - static_cast<float>(r.segment));
    return Vec3::LerpUnclamped(r.segmentFrom, r.segmentTo, local);
}

}  // namespace

TweenRunner::TweenRunner(Engine& engine) : engine_(engine) {
    hook_ = engine_.AddStageHook(FrameStage::AfterRoutines, [this] { Step(); });
    active_.reserve(kChunk);
    free_.reserve(kChunk);
    pendingFree_.reserve(kChunk);
}

// The hook captures `this`, so it must not outlive the runner.
TweenRunner::~TweenRunner() {
    engine_.RemoveStageHook(hook_);
}

TweenRunner* TweenRunner::Find() {
    return Engine::HasCurrent() ? Engine::Current().FindSystem<TweenRunner>() : nullptr;
}

// Indices start at 1, as 0 marks the empty handle. A new chunk is pushed in reverse so its lowest
// index is handed out first.
uint32_t TweenRunner::Allocate() {
    if (free_.empty()) {
        const uint32_t base = static_cast<uint32_t>(chunks_.size() * kChunk);
        // Records live in chunks that never move, so a reference held while user code runs stays
        // valid even if that code creates tweens.
        chunks_.push_back(std::make_unique<TweenRecord[]>(kChunk));
        for (uint32_t i = kChunk; i > 0; --i) free_.push_back(base + i);
        // An index is listed at most once, so this capacity is enough for every record there is.
        active_.reserve(chunks_.size() * kChunk);
        pendingFree_.reserve(chunks_.size() * kChunk);
    }
    const uint32_t index = free_.back();
    free_.pop_back();
    return index;
}

Tween TweenRunner::Create(TweenKind kind, const Object* link, float duration) {
    const uint32_t index = Allocate();
    TweenRecord& r = At(index);
    // Wipes all that the previous tween left, including its pooled mark.
    r = TweenRecord{};
    r.generation = gNextGeneration++;
    // Skips 0 when the counter wraps, as that is the generation of an empty handle.
    if (gNextGeneration == 0) gNextGeneration = 1;
    r.active = true;
    r.kind = kind;
    // A negative duration becomes 0, which StepRecord treats as a loop finished within one step.
    r.duration = std::max(0.0f, duration);
    if (link) {
        r.linked = true;
        r.link = link->Handle();
    }
    active_.push_back(index);
    ++activeCount_;
    return Tween(index, r.generation);
}

// The range check comes first because a handle from an earlier engine may name an index this pool
// has not reached. The generation then tells apart successive tweens in one record.
TweenRecord* TweenRunner::Get(Tween t) {
    if (t.index_ == 0 || t.index_ > chunks_.size() * kChunk) return nullptr;
    TweenRecord& r = At(t.index_);
    return r.active && r.generation == t.generation_ ? &r : nullptr;
}

// May be called more than once for the same tween: `active` guards the count, and `pooled` keeps
// the index from entering the free list twice.
void TweenRunner::Release(uint32_t index) {
    TweenRecord& r = At(index);
    if (r.active) {
        r.active = false;
        --activeCount_;
    }
    // While its user code runs the record is released again once that code has returned.
    if (r.busy || r.pooled) return;
    r.pooled = true;
    // Dropping the functions here also frees what they captured, without waiting for the record to
    // be reused.
    r.access = std::monostate{};
    r.onComplete = nullptr;
    r.onUpdate = nullptr;
    // Reused only after the next step has dropped it from the active list.
    pendingFree_.push_back(index);
}

// Reads the start value and prepares shakes. Getters run here and may throw; StepRecord and Kill
// catch that.
void TweenRunner::Begin(TweenRecord& r) {
    r.started = true;
    // For these kinds the link is the transform given at creation, since SetLink leaves it alone.
    Transform* t = DrivesTransform(r.kind) ? static_cast<Transform*>(ObjectTable::Resolve(r.link)) : nullptr;
    switch (r.kind) {
        case TweenKind::Position:
            r.from = Vector4(t->Position(), 0);
            break;
        case TweenKind::LocalPosition:
        case TweenKind::ShakePosition:
            r.from = Vector4(t->LocalPosition(), 0);
            break;
        case TweenKind::Rotation:
        case TweenKind::LocalRotation: {
            const Quaternion q = r.kind == TweenKind::Rotation ? t->Rotation() : t->LocalRotation();
            if (r.rotateMode == RotateMode::Shortest) {
                r.from = FromQuat(q);
            } else {
                r.from = Vector4(Quat::ToEuler(q), 0);
                // Plain interpolation then takes the short way: from 350 to 10 the difference is
                // 20, so the target is rewritten as 370.
                if (r.rotateMode == RotateMode::Fast) {
                    // Each angle takes its short way: never a full turn or more.
                    for (int i = 0; i < 3; ++i) r.to[i] = r.from[i] + Mathf::DeltaAngle(r.from[i], r.to[i]);
                }
            }
            break;
        }
        case TweenKind::RotationQuaternion:
            r.from = FromQuat(t->Rotation());
            break;
        case TweenKind::LocalRotationQuaternion:
        case TweenKind::ShakeRotation:
            r.from = FromQuat(t->LocalRotation());
            break;
        case TweenKind::LocalScale:
        case TweenKind::ShakeScale:
            r.from = Vector4(t->LocalScale(), 0);
            break;
        case TweenKind::Float:
            r.from.x = std::get<detail::Access<float>>(r.access).get();
            break;
        case TweenKind::Int:
            // Int shares the 64-bit start and target fields with Long, so Apply handles both in
            // one branch.
            r.fromLong = std::get<detail::Access<int>>(r.access).get();
            break;
        case TweenKind::Long:
            r.fromLong = std::get<detail::Access<int64_t>>(r.access).get();
            break;
        case TweenKind::ColorValue:
            r.from = FromColor(std::get<detail::Access<Color>>(r.access).get());
            break;
        case TweenKind::VectorValue:
            r.from = Vector4(std::get<detail::Access<Vector3>>(r.access).get(), 0);
            break;
        case TweenKind::Alpha:
            r.from.x = std::get<detail::Access<Color>>(r.access).get().a;
            break;
    }
    if (IsShake(r.kind)) {
        // Vibrato 10 over 0.5 seconds gives 5 segments. Two is the least: one jump out and one
        // back.
        r.segments = std::max(2, static_cast<int>(std::lround(r.vibrato * r.duration)));
        r.segment = 0;
        r.segmentFrom = Vec3::zero;
        // The first jump is drawn here; ShakeOffset draws the later ones as they are reached.
        r.segmentTo = NextShakeTarget(r, 0);
    }
}

// For callers that have not looked the transform up themselves, such as Kill.
void TweenRunner::Apply(TweenRecord& r, float t, int loop) {
    Apply(r, t, loop, DrivesTransform(r.kind) ? ObjectTable::Resolve(r.link) : nullptr);
}

// `t` is progress within one loop and `loop` its index from 0, which decides the direction for
// Yoyo.
void TweenRunner::Apply(TweenRecord& r, float t, int loop, Object* target) {
    // In a two-loop Yoyo, loop 1 runs backwards: at t = 1 the ease is evaluated at 0 and the value
    // is back at its start. Shakes are excluded because their segments only advance.
    const bool backwards = r.loopType == LoopType::Yoyo && (loop % 2) == 1 && !IsShake(r.kind);
    // Can leave 0..1 with Back and Elastic, hence the unclamped interpolation below.
    const float e = Eases::Evaluate(r.ease, backwards ? 1.0f - t : t);
    Transform* tr = DrivesTransform(r.kind) ? static_cast<Transform*>(target) : nullptr;
    auto vec = [&] {
        const Vector3 v = Vec3::LerpUnclamped(Xyz(r.from), Xyz(r.to), e);
        return r.snapping ? Snap(v) : v;
    };
    switch (r.kind) {
        case TweenKind::Position:
            tr->SetPosition(vec());
            break;
        case TweenKind::LocalPosition:
            tr->SetLocalPosition(vec());
            break;
        case TweenKind::LocalScale:
            tr->SetLocalScale(vec());
            break;
        case TweenKind::Rotation:
        case TweenKind::LocalRotation: {
            const Quaternion q = r.rotateMode == RotateMode::Shortest
                                     ? Quat::SlerpUnclamped(ToQuat(r.from), ToQuat(r.to), e)
                                     : Quat::Euler(Vec3::LerpUnclamped(Xyz(r.from), Xyz(r.to), e));
            r.kind == TweenKind::Rotation ? tr->SetRotation(q) : tr->SetLocalRotation(q);
            break;
        }
        case TweenKind::RotationQuaternion:
            tr->SetRotation(Quat::SlerpUnclamped(ToQuat(r.from), ToQuat(r.to), e));
            break;
        case TweenKind::LocalRotationQuaternion:
            tr->SetLocalRotation(Quat::SlerpUnclamped(ToQuat(r.from), ToQuat(r.to), e));
            break;
        case TweenKind::ShakePosition:
            // Added to the stored start, not to the current position, so offsets do not pile up
            // from frame to frame. Other writes to the position are overwritten meanwhile.
            tr->SetLocalPosition(Xyz(r.from) + ShakeOffset(r, e));
            break;
        case TweenKind::ShakeScale:
            tr->SetLocalScale(Xyz(r.from) + ShakeOffset(r, e));
            break;
        case TweenKind::ShakeRotation:
            // The offset stands on the right, so it turns about the object's own axes as they were
            // at the start.
            tr->SetLocalRotation(ToQuat(r.from) * Quat::Euler(ShakeOffset(r, e)));
            break;
        case TweenKind::Float: {
            float v = Mathf::LerpUnclamped(r.from.x, r.to.x, e);
            std::get<detail::Access<float>>(r.access).set(r.snapping ? std::round(v) : v);
            break;
        }
        case TweenKind::Int:
        case TweenKind::Long: {
            // Converting before subtracting avoids the overflow a 64-bit difference could have.
            const long double v =
                static_cast<long double>(r.fromLong) +
                (static_cast<long double>(r.toLong) - static_cast<long double>(r.fromLong)) * e;
            // At the end of a loop the stored integer itself is used, so no rounding can miss it.
            // In between, the nearest whole number is taken: 3.7 gives 4.
            const int64_t n = t >= 1 && !backwards ? r.toLong : t >= 1 ? r.fromLong : std::llroundl(v);
            if (r.kind == TweenKind::Int)
                std::get<detail::Access<int>>(r.access).set(static_cast<int>(n));
            else
                std::get<detail::Access<int64_t>>(r.access).set(n);
            break;
        }
        case TweenKind::ColorValue: {
            const Vector4 c = r.from + (r.to - r.from) * e;
            std::get<detail::Access<Color>>(r.access).set(ToColor(c));
            break;
        }
        case TweenKind::VectorValue:
            std::get<detail::Access<Vector3>>(r.access).set(vec());
            break;
        case TweenKind::Alpha: {
            auto& a = std::get<detail::Access<Color>>(r.access);
            // The colour is read again each time, so changes made elsewhere to its other channels
            // survive.
            a.set(a.get().WithAlpha(Mathf::LerpUnclamped(r.from.x, r.to.x, e)));
            break;
        }
    }
}

void TweenRunner::Finish(uint32_t index, bool callComplete) {
    TweenRecord& r = At(index);
    // Moved out first, because Release clears the stored callback. It runs last, when the tween
    // already reads inactive.
    std::function<void()> done = std::move(r.onComplete);
    r.onComplete = nullptr;
    Release(index);
    if (callComplete && done) {
        try {
            done();
        } catch (const std::exception& e) {
            Log::Error("Exception in a tween's completion callback: {}", e.what());
        }
    }
}

void TweenRunner::Fail(uint32_t index, const char* what, bool quiet) {
    // A value whose owner is gone is the normal end of a tween that was not linked: stop quietly.
    if (quiet)
        Log::Debug("Tween stopped: {}", what);
    else
        Log::Error("Exception in a tween: {}", what);
    // Must be cleared before Release, which otherwise returns early and never pools the record.
    At(index).busy = false;
    Release(index);
}

void TweenRunner::StepRecord(uint32_t index, float dt) {
    TweenRecord& r = At(index);
    // Looked up once a frame: nothing this step runs before the value is set can destroy it.
    Object* target = r.linked ? ObjectTable::Resolve(r.link) : nullptr;
    if (r.linked && !target) {
        Release(index);  // its object is gone: end without completing, touch nothing
        return;
    }
    if (!DrivesTransform(r.kind)) target = nullptr;  // values are set through their own calls
    // With 0.01 s of delay left and a frame of 0.016 s, the tween starts in this frame and
    // advances by 0.006 s.
    if (r.delayLeft > 0) {
        r.delayLeft -= dt;
        if (r.delayLeft > 0) return;
        dt = -r.delayLeft;  // the rest of this frame runs the tween
        r.delayLeft = 0;
    }
    const uint32_t generation = r.generation;
    // From here user code may kill this tween. Release then only marks it inactive, so a function
    // that is still running is not destroyed.
    r.busy = true;
    try {
        if (!r.started) Begin(r);
        bool completed = false;
        // Counts one loop per frame, so an endless tween of no length neither divides by zero nor
        // spins here.
        if (r.duration <= 0) {
            ++r.completedLoops;
            completed = r.loops >= 0 && r.completedLoops >= r.loops;
            if (r.active) Apply(r, 1.0f, r.completedLoops - 1);
        } else {
            // A long frame can cross several loops: 0.5 s with a duration of 0.2 s finishes two
            // and leaves 0.1 s in the third.
            r.elapsed += dt;
            while (r.active && r.elapsed >= r.duration - kEndSlack) {
                ++r.completedLoops;
                if (r.loops >= 0 && r.completedLoops >= r.loops) {
                    completed = true;
                    break;
                }
                // The slack may end a loop slightly early, which would leave a small negative
                // remainder.
                r.elapsed = std::max(0.0, r.elapsed - r.duration);
                if (IsShake(r.kind)) Begin(r);  // each loop shakes anew about the same start
            }
            if (r.active) {
                // A completed tween is set at exactly 1 in its last loop, so time past the end is
                // dropped.
                if (completed)
                    Apply(r, 1.0f, r.completedLoops - 1, target);
                else
                    Apply(r, static_cast<float>(r.elapsed / r.duration), r.completedLoops, target);
            }
        }
        if (r.active && r.onUpdate) {
            // Moved out so the callback may install another in its place without destroying the
            // one that is running; it is put back only if none was set.
            std::function<void()> fn = std::move(r.onUpdate);
            r.onUpdate = nullptr;
            fn();
            if (r.active && r.generation == generation && !r.onUpdate) r.onUpdate = std::move(fn);
        }
        // User code is done, so Release and Finish may now pool the record.
        r.busy = false;
        if (!r.active) {
            Release(index);  // killed from its own callback
            return;
        }
        // Comes after OnUpdate, so on the last frame the update callback runs before the
        // completion callback.
        if (completed) Finish(index, true);
    } catch (const MissingReferenceError& e) {
        Fail(index, e.what(), true);
    } catch (const std::exception& e) {
        Fail(index, e.what(), false);
    }
}

void TweenRunner::Step() {
    const TimeState& time = engine_.TimeData();
    // Walk the list as it stood: tweens made by callbacks during the walk start next frame.
    const size_t n = active_.size();
    // Walks by position, not by iterator, because callbacks append to this list.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t index = active_[i];
        TweenRecord& r = At(index);
        if (!r.active) continue;
        StepRecord(index, r.ignoreTimeScale ? time.unscaledDeltaTime : time.deltaTime);
    }
    // The list is cleaned before the indices are freed. In the other order a reused index could
    // stand in it twice and be stepped twice a frame.
    std::erase_if(active_, [this](uint32_t index) { return !At(index).active; });
    free_.insert(free_.end(), pendingFree_.begin(), pendingFree_.end());
    pendingFree_.clear();
}

void TweenRunner::Kill(Tween t, bool complete) {
    TweenRecord* r = Get(t);
    if (!r) return;
    const uint32_t index = t.index_;
    // Without completion the value stays where it is and no callback runs.
    if (!complete) {
        Release(index);
        return;
    }
    // The tween may be completing itself from its own callback; the outer step's mark is restored
    // afterwards, and that step then pools the record.
    const bool wasBusy = r->busy;
    r->busy = true;
    try {
        r->delayLeft = 0;
        // A tween still waiting on its delay has no start value or shake segments yet, and Apply
        // needs them.
        if (!r->started) Begin(*r);
        // Four Yoyo loops give index 3, which runs backwards and ends at the start value. An
        // endless tween counts as loop 0 and ends on its target.
        const int last = r->loops < 0 ? 0 : std::max(0, r->loops - 1);
        if (r->active) Apply(*r, 1.0f, last);
    } catch (const MissingReferenceError&) {
        r->busy = wasBusy;
        Release(index);
        return;
    } catch (const std::exception& e) {
        Log::Error("Exception while completing a tween: {}", e.what());
    }
    r->busy = wasBusy;
    // Also reached after a logged exception: the tween still finishes and calls OnComplete. Only a
    // missing reference ends it without that call.
    if (r->active)
        Finish(index, true);
    else if (!wasBusy)
        Release(index);  // killed by its own setter
}

int TweenRunner::KillAll(bool complete) {
    int count = 0;
    // Tweens that completion callbacks start during this call are new: they survive it.
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t index = active_[i];
        TweenRecord& r = At(index);
        // A completion callback earlier in this walk may have ended it already; it is then not
        // counted here.
        if (!r.active) continue;
        Kill(Tween(index, r.generation), complete);
        ++count;
    }
    return count;
}

int TweenRunner::KillTarget(ObjectHandle target, bool complete) {
    int count = 0;
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t index = active_[i];
        TweenRecord& r = At(index);
        // Getter/setter tweens that were never linked match no object, so they keep running.
        if (!r.active || !r.linked || !(r.link == target)) continue;
        Kill(Tween(index, r.generation), complete);
        ++count;
    }
    return count;
}

}  // namespace kl
