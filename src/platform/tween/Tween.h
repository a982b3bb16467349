#pragma once
/// Tweens: values that move from where they are to a target over a duration, along an ease.
///
///   Tweens::LocalScale(t, Vector3(1.02f), 0.4f).SetEase(Ease::Linear).OnComplete([&] { grown = true; });
///   coinTw = Tweens::To([&] { return shown; }, [&](int v) { shown = v; }, total, 0.8f).SetLink(this);
///
/// Tweens advance once per frame after routines (engine stage AfterRoutines), in game time unless
/// `SetIgnoreTimeScale(true)`. A tween created before that stage moves in the same frame; one
/// created while tweens advance (from a callback) moves from the next frame on. The start value is
/// read when the tween starts, that is after its delay. A tween bound to an object (the transform
/// it drives, or the link of a getter/setter tween) ends quietly, without completing, once that
/// object is destroyed; so does a getter/setter tween whose callback meets a destroyed reference.
/// Records are pooled: a running tween allocates nothing per frame.

#include <cstdint>
#include <functional>

#include "platform/core/Object.h"
#include "platform/math/Math.h"
#include "platform/tween/Ease.h"

namespace kl {

class Transform;

enum class LoopType : uint8_t {
    Restart,  // each loop starts again from the start value
    Yoyo,     // every other loop runs backwards
};

/// How a rotation tween to Euler angles travels.
enum class RotateMode : uint8_t {
    /// Each Euler angle turns the short way to its target: never a full turn or more. The default.
    Fast,
    /// The Euler angles are interpolated as given, so a target of 720 turns twice.
    FastBeyond360,
    /// Spherical interpolation between the two orientations: the shortest arc in space.
    Shortest,
};

/// A handle to a tween. Cheap to copy; reads inactive once the tween completed or was killed.
class Tween {
public:
    Tween() = default;

    /// Running or waiting on its delay: not yet completed, not killed.
    bool IsActive() const;
    /// Ends the tween. A killed tween never calls OnComplete, unless `complete` is set: then it
    /// jumps to its end value first and completes.
    void Kill(bool complete = false) const;
    /// Jumps to the end value and completes (same as Kill(true)).
    void Complete() const { Kill(true); }
    /// Seconds run in the current loop, after the delay.
    float Elapsed() const;
    int CompletedLoops() const;

    Tween SetEase(Ease ease) const;
    Tween SetDelay(float seconds) const;
    /// Loops in all (1 = once); -1 loops without end and never completes.
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    /// Advance in unscaled real time instead of game time.
    Tween SetIgnoreTimeScale(bool ignore = true) const;
    /// Round positions, scales and float values to whole numbers.
    Tween SetSnapping(bool snap = true) const;
    /// Bind the tween to an object: it ends quietly when the object is destroyed.
    Tween SetLink(const Object* target) const;
    /// Called once when the tween has reached its end (after the last loop). Replaces an earlier one.
    Tween OnComplete(std::function<void()> fn) const;
    /// Called every frame after the tween set its value. Replaces an earlier one.
    Tween OnUpdate(std::function<void()> fn) const;

    bool IsNull() const { return index_ == 0; }
    friend bool operator==(const Tween&, const Tween&) = default;

private:
    friend class TweenRunner;
    Tween(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

/// Creating tweens. Every tween of this family runs on the current engine's TweenRunner.
namespace Tweens {
/// World position.
Tween Move(Transform* target, const Vector3& to, float duration);
Tween LocalMove(Transform* target, const Vector3& to, float duration);
/// World rotation to Euler angles in degrees.
Tween Rotate(Transform* target, const Vector3& eulerTo, float duration, RotateMode mode = RotateMode::Fast);
Tween LocalRotate(Transform* target, const Vector3& eulerTo, float duration,
                  RotateMode mode = RotateMode::Fast);
/// Rotation to an orientation, the shortest arc.
Tween RotateQuaternion(Transform* target, const Quaternion& to, float duration);
Tween LocalRotateQuaternion(Transform* target, const Quaternion& to, float duration);
/// Local scale.
Tween Scale(Transform* target, const Vector3& to, float duration);
inline Tween Scale(Transform* target, float uniform, float duration) {
    return Scale(target, Vector3(uniform), duration);
}

/// Shakes: the value jumps about its start by up to `strength` (per axis) about `vibrato` times a
/// second, each jump turned by up to `randomness` degrees from the way back, and returns exactly
/// to the start at the end. With `fadeOut` the jumps shrink towards the end. Local values.
Tween ShakePosition(Transform* target, float duration, const Vector3& strength, int vibrato = 10,
                    float randomness = 90, bool fadeOut = true);
/// Strength in degrees per Euler axis.
Tween ShakeRotation(Transform* target, float duration, const Vector3& strength, int vibrato = 10,
                    float randomness = 90, bool fadeOut = true);
Tween ShakeScale(Transform* target, float duration, const Vector3& strength, int vibrato = 10,
                 float randomness = 90, bool fadeOut = true);

/// Values through a getter and a setter. Link the tween (SetLink) to the object that owns the
/// value so that it stops when that object is destroyed.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
Tween To(std::function<int()> getter, std::function<void(int)> setter, int to, float duration);
Tween To(std::function<int64_t()> getter, std::function<void(int64_t)> setter, int64_t to, float duration);
Tween To(std::function<Color()> getter, std::function<void(Color)> setter, const Color& to, float duration);
Tween To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, const Vector3& to,
         float duration);
/// Only the alpha of a colour; the other channels are read afresh every frame and kept.
Tween ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float alpha, float duration);

/// Ends every tween; with `complete`, each jumps to its end and completes first. Returns the count.
int KillAll(bool complete = false);
/// Ends every tween bound to this object. Returns the count.
int Kill(const Object* target, bool complete = false);
/// Tweens running or waiting on their delay.
int ActiveCount();
}  // namespace Tweens

}  // namespace kl
