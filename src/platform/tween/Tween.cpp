/*
 * Turns the public tween calls into work on records owned by the engine's TweenRunner. The
 * factories create a record and fill in what its kind needs; the chained setters look the record
 * up again through the handle and edit it in place. Nothing is read from or written to the
 * animated value here: the runner does that when it steps the tween or completes it early. Lookups
 * on a finished tween, or without a runner, find nothing and the call does nothing.
 */
#include "platform/tween/Tween.h"

#include "platform/core/Transform.h"
#include "platform/tween/TweenRunner.h"

namespace kl {

using detail::TweenKind;
using detail::TweenRecord;

namespace {

// Null when there is no runner or the handle is stale. Look the record up afresh rather than
// keeping the pointer, as a pooled record later serves another tween.
TweenRecord* Record(Tween t) {
    TweenRunner* runner = TweenRunner::Find();
    return runner ? runner->Get(t) : nullptr;
}

// Hands the same handle back even when no record was found, so a chain on an empty or finished
// tween runs through harmlessly and its settings are dropped.
template <typename F>
Tween Modify(Tween t, F&& f) {
    if (TweenRecord* r = Record(t)) f(*r);
    return t;
}

TweenRunner& Runner() {
    return Engine::Current().GetSystem<TweenRunner>();
}

// The lookup right after Create needs no null check: the generation was issued just now. Only the
// target is stored; the start value is read later, in the runner's Begin.
Tween Make(TweenKind kind, const Object* link, float duration, const Vector4& to) {
    TweenRunner& runner = Runner();
    Tween t = runner.Create(kind, link, duration);
    runner.Get(t)->to = to;
    return t;
}

// The transform is also the link, which is how the runner finds it each frame. The mode matters
// only to the two Euler rotation kinds.
Tween MakeOnTransform(TweenKind kind, Transform* target, float duration, const Vector4& to,
                      RotateMode mode = RotateMode::Fast) {
    if (!target) return {};  // nothing to drive: no tween
    Tween t = Make(kind, target, duration, to);
    Runner().Get(t)->rotateMode = mode;
    return t;
}

Tween MakeShake(TweenKind kind, Transform* target, float duration, const Vector3& strength, int vibrato,
                float randomness, bool fadeOut) {
    if (!target) return {};
    // The target stays zero: a shake is described by its strength and ends at its start.
    Tween t = Make(kind, target, duration, Vector4(0));
    TweenRecord* r = Runner().Get(t);
    r->strength = strength;
    // At least one jump a second; the runner multiplies this by the duration to get the number of
    // segments.
    r->vibrato = std::max(1, vibrato);
    // The angle is drawn on both sides of the way back, so 180 already covers a full circle.
    r->randomness = Mathf::Clamp(randomness, 0.0f, 180.0f);
    r->fadeOut = fadeOut;
    // Seeded from the engine's randomness, so headless runs shake the same way every time.
    r->rng = Engine::Current().Rng().NextUInt() | 1u;
    return t;
}

// Needs both functions, otherwise the handle is empty. The tween starts without a link, so it is
// bound to no object until SetLink is called.
template <typename T>
Tween MakeValue(TweenKind kind, std::function<T()> getter, std::function<void(T)> setter, float duration,
                const Vector4& to) {
    if (!getter || !setter) return {};
    Tween t = Make(kind, nullptr, duration, to);
    // T must be the type the runner expects for this kind: it fetches the pair with std::get,
    // which throws on another type.
    Runner().Get(t)->access = detail::Access<T>{std::move(getter), std::move(setter)};
    return t;
}

// Stores w first. The runner's FromQuat and ToQuat use the same order, and all three must change
// together.
Vector4 QuatTo(const Quaternion& q) {
    return {q.w, q.x, q.y, q.z};
}

}  // namespace

// Already false inside the tween's own OnComplete, since the runner releases the record before
// calling it.
bool Tween::IsActive() const {
    return Record(*this) != nullptr;
}

void Tween::Kill(bool complete) const {
    if (TweenRunner* runner = TweenRunner::Find()) runner->Kill(*this, complete);
}

float Tween::Elapsed() const {
    const TweenRecord* r = Record(*this);
    return r ? static_cast<float>(r->elapsed) : 0.0f;
}

int Tween::CompletedLoops() const {
    const TweenRecord* r = Record(*this);
    return r ? r->completedLoops : 0;
}

Tween Tween::SetEase(Ease ease) const {
    return Modify(*this, [&](TweenRecord& r) { r.ease = ease; });
}
// Replaces the delay rather than adding to it. Once the start value has been read, the call has no
// effect.
Tween Tween::SetDelay(float seconds) const {
    return Modify(*this, [&](TweenRecord& r) {
        if (!r.started) r.delayLeft = std::max(0.0f, seconds);
    });
}
Tween Tween::SetLoops(int loops, LoopType type) const {
    return Modify(*this, [&](TweenRecord& r) {
        // Any negative count means endless, and 0 is raised to 1: SetLoops(-5) never ends,
        // SetLoops(0) plays once.
        r.loops = loops < 0 ? -1 : std::max(1, loops);
        r.loopType = type;
    });
}
Tween Tween::SetIgnoreTimeScale(bool ignore) const {
    return Modify(*this, [&](TweenRecord& r) { r.ignoreTimeScale = ignore; });
}
// Shakes, rotations, colours and alpha ignore this; whole-number kinds are rounded anyway.
Tween Tween::SetSnapping(bool snap) const {
    return Modify(*this, [&](TweenRecord& r) { r.snapping = snap; });
}
// Passing null unbinds a getter/setter tween. The test on the kind relies on the transform kinds
// coming first in TweenKind, up to ShakeScale.
Tween Tween::SetLink(const Object* target) const {
    return Modify(*this, [&](TweenRecord& r) {
        // A transform tween stays bound to its transform.
        if (r.kind > TweenKind::ShakeScale) {
            r.linked = target != nullptr;
            r.link = target ? target->Handle() : ObjectHandle{};
        }
    });
}
Tween Tween::OnComplete(std::function<void()> fn) const {
    return Modify(*this, [&](TweenRecord& r) { r.onComplete = std::move(fn); });
}
Tween Tween::OnUpdate(std::function<void()> fn) const {
    return Modify(*this, [&](TweenRecord& r) { r.onUpdate = std::move(fn); });
}

namespace Tweens {

Tween Move(Transform* target, const Vector3& to, float duration) {
    return MakeOnTransform(TweenKind::Position, target, duration, Vector4(to, 0));
}
Tween LocalMove(Transform* target, const Vector3& to, float duration) {
    return MakeOnTransform(TweenKind::LocalPosition, target, duration, Vector4(to, 0));
}
Tween Rotate(Transform* target, const Vector3& eulerTo, float duration, RotateMode mode) {
    // The target is a packed quaternion for Shortest and Euler degrees otherwise. Begin and Apply
    // choose their reading by the same mode, so the two must agree.
    const Vector4 to = mode == RotateMode::Shortest ? QuatTo(Quat::Euler(eulerTo)) : Vector4(eulerTo, 0);
    return MakeOnTransform(TweenKind::Rotation, target, duration, to, mode);
}
Tween LocalRotate(Transform* target, const Vector3& eulerTo, float duration, RotateMode mode) {
    const Vector4 to = mode == RotateMode::Shortest ? QuatTo(Quat::Euler(eulerTo)) : Vector4(eulerTo, 0);
    return MakeOnTransform(TweenKind::LocalRotation, target, duration, to, mode);
}
// Has a kind of its own that interpolates spherically whatever the rotate mode says.
Tween RotateQuaternion(Transform* target, const Quaternion& to, float duration) {
    return MakeOnTransform(TweenKind::RotationQuaternion, target, duration, QuatTo(to));
}
Tween LocalRotateQuaternion(Transform* target, const Quaternion& to, float duration) {
    return MakeOnTransform(TweenKind::LocalRotationQuaternion, target, duration, QuatTo(to));
}
Tween Scale(Transform* target, const Vector3& to, float duration) {
    return MakeOnTransform(TweenKind::LocalScale, target, duration, Vector4(to, 0));
}

Tween ShakePosition(Transform* target, float duration, const Vector3& strength, int vibrato, float randomness,
                    bool fadeOut) {
    return MakeShake(TweenKind::ShakePosition, target, duration, strength, vibrato, randomness, fadeOut);
}
Tween ShakeRotation(Transform* target, float duration, const Vector3& strength, int vibrato, float randomness,
                    bool fadeOut) {
    return MakeShake(TweenKind::ShakeRotation, target, duration, strength, vibrato, randomness, fadeOut);
}
Tween ShakeScale(Transform* target, float duration, const Vector3& strength, int vibrato, float randomness,
                 bool fadeOut) {
    return MakeShake(TweenKind::ShakeScale, target, duration, strength, vibrato, randomness, fadeOut);
}

Tween To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration) {
    return MakeValue<float>(TweenKind::Float, std::move(getter), std::move(setter), duration,
                            Vector4(to, 0, 0, 0));
}
// The target goes into a 64-bit field instead of the float vector, because a float holds whole
// numbers exactly only up to 16,777,216.
Tween To(std::function<int()> getter, std::function<void(int)> setter, int to, float duration) {
    Tween t = MakeValue<int>(TweenKind::Int, std::move(getter), std::move(setter), duration, Vector4(0));
    // No record exists if a function was missing, so this lookup is checked.
    if (TweenRecord* r = Record(t)) r->toLong = to;
    return t;
}
Tween To(std::function<int64_t()> getter, std::function<void(int64_t)> setter, int64_t to, float duration) {
    Tween t = MakeValue<int64_t>(TweenKind::Long, std::move(getter), std::move(setter), duration, Vector4(0));
    if (TweenRecord* r = Record(t)) r->toLong = to;
    return t;
}
Tween To(std::function<Color()> getter, std::function<void(Color)> setter, const Color& to, float duration) {
    return MakeValue<Color>(TweenKind::ColorValue, std::move(getter), std::move(setter), duration,
                            to.ToVector4());
}
Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, const Vector3& to,
         float duration) {
    return MakeValue<Vector3>(TweenKind::VectorValue, std::move(getter), std::move(setter), duration,
                              Vector4(to, 0));
}
// Only the first component of the target is used; the accessors still carry whole colours so the
// setter can write one back.
Tween ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float alpha, float duration) {
    return MakeValue<Color>(TweenKind::Alpha, std::move(getter), std::move(setter), duration,
                            Vector4(alpha, 0, 0, 0));
}

int KillAll(bool complete) {
    TweenRunner* runner = TweenRunner::Find();
    return runner ? runner->KillAll(complete) : 0;
}
// A null target ends nothing, so it cannot be used to reach unlinked tweens. A transform tween is
// bound to the Transform it was given, so pass that same object.
int Kill(const Object* target, bool complete) {
    TweenRunner* runner = TweenRunner::Find();
    return runner && target ? runner->KillTarget(target->Handle(), complete) : 0;
}
int ActiveCount() {
    TweenRunner* runner = TweenRunner::Find();
    return runner ? runner->ActiveCount() : 0;
}

}  // namespace Tweens
}  // namespace kl
