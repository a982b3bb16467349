/*
 * Implements scalar easing and wrapping, vector steps and angles, and the building, blending and
 * splitting of rotations. The functions keep no state of their own; the two SmoothDamp versions
 * carry theirs in the caller's velocity argument. The angle helpers rest on Repeat, while the
 * rotation builders rely on Vec3::Normalize giving exactly zero for a direction too short to use,
 * which they test for. Angles are passed in degrees and turned into radians only around the
 * trigonometric calls.
 */
#include "platform/math/Math.h"

#include <algorithm>

namespace kl {

Color Color::Lerp(const Color& a, const Color& b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace Mathf {

// The last step returns target itself, so repeated calls land on it exactly: from 8 towards 10 by
// 1.5 gives 9.5, then 10. A negative maxDelta moves away from target.
float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + static_cast<float>(Sign(target - current)) * maxDelta;
}

bool Approximately(float a, float b) {
    // The tolerance grows with the larger operand: around 1000 it is 0.001. The tiny second term
    // keeps it above zero, or the strict comparison would call 0 and 0 different.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Repeat(float v, float length) {
    // Floor rounds down, so negative values wrap upwards: -30 over 360 becomes -30 + 360 = 330.
    // The length divides, so it must not be zero.
    return Clamp(v - std::floor(v / length) * length, 0.0f, length);
}

float PingPong(float v, float length) {
    v = Repeat(v, length * 2.0f);
    // For length 3, v = 5 stays 5 within the doubled period and folds back to 3 - |5 - 3| = 1.
    return length - std::fabs(v - length);
}

float DeltaAngle(float current, float target) {
    // From 350 to 10 the raw -340 wraps to 20; from 10 to 350 it is 340, which becomes -20 below.
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float LerpAngle(float a, float b, float t) {
    // The sum is not wrapped again: halfway from 350 to 10 is 360, not 0.
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}

// The caller must keep velocity between calls and pass the same variable back, one for each
// smoothed value.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // Critically damped spring, integrated with a Padé approximation of exp(-omega * dt).
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limiting the distance still to cover limits the speed; the spring then chases a nearer
    // target, while originalTarget keeps the real one for the overshoot test.
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // True when the step reached or passed the target from either side. With current 0 and target
    // 10, an output of 10.2 becomes 10 and velocity becomes 0, so the spring does not swing back.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : 0.0f;
    }
    return output;
}

}  // namespace Mathf

namespace Vec3 {

Vector3 Normalize(const Vector3& v) {
    const float m = glm::length(v);
    return m > 1e-5f ? v / m : Vector3(0.0f);
}

Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Mathf::Clamp01(t);
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 diff = target - current;
    const float dist = glm::length(diff);
    // The zero test matters when maxDistanceDelta is negative: without it, equal points would
    // divide by zero.
    if (dist <= maxDistanceDelta || dist == 0.0f) return target;
    return current + diff / dist * maxDistanceDelta;
}

Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                   float deltaTime, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const Vector3 originalTarget = target;
    // The clamp acts on the whole length, not on each axis, so diagonal motion gets no extra
    // speed.
    Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    const Vector3 clampedTarget = current - change;
    const Vector3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    Vector3 output = clampedTarget + (change + temp) * decay;
    // A positive dot product means the output lies beyond the plane through the target, at right
    // angles to the path.
    if (glm::dot(originalTarget - current, output - originalTarget) > 0.0f) {
        output = originalTarget;
        velocity = deltaTime > 0 ? (output - originalTarget) / deltaTime : Vector3(0.0f);
    }
    return output;
}

float Angle(const Vector3& from, const Vector3& to) {
    const float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN; hence
    // the clamp.
    return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    const float angle = Angle(from, to);
    return Dot(axis, Cross(from, to)) < 0.0f ? -angle : angle;
}

Vector3 Project(const Vector3& v, const Vector3& onNormal) {
    const float sqr = SqrMagnitude(onNormal);
    // Dividing by the squared length lets onNormal have any length. A zero normal gives zero, so
    // ProjectOnPlane then returns v unchanged.
    return sqr < Mathf::Epsilon ? Vector3(0.0f) : onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    const float sqr = SqrMagnitude(v);
    if (sqr > maxLength * maxLength) return v / std::sqrt(sqr) * maxLength;
    return v;
}

Vector3 Scale(const Vector3& a, const Vector3& b) {
    return a * b;
}

}  // namespace Vec3

namespace Quat {

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    // A unit axis (most are: up, forward, right) would come back from Normalize as it is.
    if (glm::dot(axis, axis) == 1.0f) return glm::angleAxis(degrees * Mathf::Deg2Rad, axis);
    const Vector3 n = Vec3::Normalize(axis);
    if (n == Vector3(0.0f)) return identity;
    return glm::angleAxis(degrees * Mathf::Deg2Rad, n);
}

Quaternion Euler(float x, float y, float z) {
    // The rightmost factor turns a vector first. ToEuler is derived from this order, so the two
    // must change together.
    return AngleAxis(y, Vec3::up) * AngleAxis(x, Vec3::right) * AngleAxis(z, Vec3::forward);
}

static float WrapDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) a += 360.0f;
    // A tiny negative angle would otherwise come out as almost 360 instead of 0.
    if (a >= 360.0f - 1e-4f) a = 0.0f;
    return a;
}

Vector3 ToEuler(const Quaternion& q) {
    // For R = Ry * Rx * Rz: m12 = -sin x, m02/m22 give y, m10/m11 give z (row, column).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm stores columns first, so the indices are swapped here.
    auto at = [&](int row, int col) { return m[col][row]; };
    const float sx = Mathf::Clamp(-at(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    // Near 90 degrees of X the other two turns share one axis and only their combination can be
    // recovered: Euler(90, 50, 20) comes back as (90, 30, 0).
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Gimbal lock: the Z turn folds into Y.
        y = std::atan2(-at(2, 0), at(0, 0));
        z = 0.0f;
    }
    return {WrapDegrees(x * Mathf::Rad2Deg), WrapDegrees(y * Mathf::Rad2Deg),
            WrapDegrees(z * Mathf::Rad2Deg)};
}

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = Vec3::Normalize(from), t = Vec3::Normalize(to);
    if (f == Vector3(0.0f) || t == Vector3(0.0f)) return identity;
    const float d = Vec3::Dot(f, t);
    // For opposite directions the formula below shrinks to zero, so this makes a half turn about a
    // perpendicular axis. Right serves unless f lies along it; then up does.
    if (d < -0.999999f) {
        Vector3 axis = Vec3::Cross(Vec3::right, f);
        if (Vec3::SqrMagnitude(axis) < 1e-6f) axis = Vec3::Cross(Vec3::up, f);
        return glm::angleAxis(Mathf::PI, Vec3::Normalize(axis));
    }
    const Vector3 c = Vec3::Cross(f, t);
    // (1 + cos, sin * axis) points the same way as the half-angle quaternion, so normalising is
    // enough and no trigonometry is needed.
    return glm::normalize(Quaternion(1.0f + d, c.x, c.y, c.z));
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 z = Vec3::Normalize(forward);
    if (z == Vector3(0.0f)) return identity;
    Vector3 x = Vec3::Cross(up, z);
    // With up parallel to forward no sideways axis exists, so roll is left to the shortest turn.
    if (Vec3::SqrMagnitude(x) < 1e-10f) return FromToRotation(Vec3::forward, z);
    x = Vec3::Normalize(x);
    const Vector3 y = Vec3::Cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion end = b;
    float cosTheta = glm::dot(a, b);
    if (cosTheta < 0.0f) {  // take the short way round
        end = -b;
        cosTheta = -cosTheta;
    }
    // The sines below would approach 0 / 0 here; for rotations under about 3.6 degrees apart a
    // straight blend is close enough.
    if (cosTheta > 0.9995f) return glm::normalize(a + (end - a) * t);
    const float theta = std::acos(cosTheta);
    const float s = std::sin(theta);
    return glm::normalize(a * (std::sin((1.0f - t) * theta) / s) + end * (std::sin(t * theta) / s));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    const Quaternion end = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(a * (1.0f - t) + end * t);
}

float Angle(const Quaternion& a, const Quaternion& b) {
    const float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // Angles below about 0.16 degrees count as zero, which makes RotateTowards finish exactly on
    // its goal.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Quaternion Normalize(const Quaternion& q) {
    return glm::normalize(q);
}

}  // namespace Quat

}  // namespace kl
