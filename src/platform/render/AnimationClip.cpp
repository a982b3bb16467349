/*
 * Turns keyframe curves into one value per binding and writes those values onto a tree of
 * transforms. A pose is Reset to the number of bindings, filled by Sample at a time that TimeAt
 * works out, mixed with a second pose by BlendTowards during a fade, and handed to
 * AnimationPoseWriter::Apply. Slot i of a pose, of the bindings and of the writer's cached targets
 * belong together, so the same binding list has to go through all the steps. The written flags
 * travel with the values and leave properties that no curve drove untouched.
 */
#include "platform/render/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace kl {

Vector4 AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return Vector4(0);
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The returns above leave a time strictly between the first and last key, so the search yields
    // neither begin nor end and both neighbours exist. With keys at 0, 1 and 3, time 1 gives a = 1
    // and b = 3: a time on a key belongs to that key.
    auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                  [](float t, const AnimationKey& k) { return t < k.time; });
    const AnimationKey& b = *after;
    const AnimationKey& a = *(after - 1);
    if (interpolation == KeyInterpolation::Step) return a.value;
    float t = (time - a.time) / (b.time - a.time);
    if (interpolation == KeyInterpolation::Smooth) t = t * t * (3 - 2 * t);
    return a.value + (b.value - a.value) * t;
}

float AnimationClip::TimeAt(double normalizedTime) const {
    if (loop) {
        // The floor also wraps negative times: 2.25 becomes 0.25 and -0.25 becomes 0.75. A whole
        // number wraps to 0, so a looping clip shows its start there and not its end.
        const double wrapped = normalizedTime - std::floor(normalizedTime);
        return static_cast<float>(wrapped) * length;
    }
    return static_cast<float>(std::clamp(normalizedTime, 0.0, 1.0)) * length;
}

void AnimationPose::Reset(size_t bindingCount) {
    values.assign(bindingCount, Vector4(0));
    written.assign(bindingCount, 0);
}

void AnimationPose::Sample(const AnimationClip& clip, float time,
                           const std::vector<AnimationBinding>& bindings) {
    for (const AnimationCurve& curve : clip.curves) {
        if (curve.binding >= values.size()) continue;
        Vector4 v = curve.Evaluate(time);
        // Angles are interpolated first and converted after. A linear curve from 0 to 360 degrees
        // passes 180 halfway, while its two keys as quaternions would be the same orientation and
        // give no turn.
        if (bindings[curve.binding].property == AnimatedProperty::LocalEulerAngles) {
            const Quaternion q = Quat::Euler(Vector3(v));
            v = Vector4(q.x, q.y, q.z, q.w);
        }
        values[curve.binding] = v;
        written[curve.binding] = 1;
    }
}

void AnimationPose::BlendTowards(const AnimationPose& other, float weight,
                                 const std::vector<AnimationBinding>& bindings) {
    weight = Mathf::Clamp01(weight);
    for (size_t i = 0; i < values.size() && i < other.values.size(); ++i) {
        if (!other.written[i]) continue;
        // Nothing was sampled here to mix with; blending from the zero left by Reset would shrink
        // a scale towards 0.
        if (!written[i]) {
            values[i] = other.values[i];
            written[i] = 1;
            continue;
        }
        switch (bindings[i].property) {
            case AnimatedProperty::LocalEulerAngles: {
                const Vector4& a = values[i];
                const Vector4& b = other.values[i];
                const Quaternion q =
                    Quat::Slerp(Quaternion(a.w, a.x, a.y, a.z), Quaternion(b.w, b.x, b.y, b.z), weight);
                values[i] = Vector4(q.x, q.y, q.z, q.w);
                break;
            }
            case AnimatedProperty::Active:
                // A switch cannot be half on: it flips halfway through the blend.
                if (weight >= 0.5f) values[i] = other.values[i];
                break;
            default:
                values[i] += (other.values[i] - values[i]) * weight;
                break;
        }
    }
}

// A cached target is checked for being below root, not against its path, so one renamed in place
// stays in use until Forget or a change in the number of bindings. A failed Find is stored as null
// and tried again on the next Apply.
Transform* AnimationPoseWriter::Target(size_t binding, const std::vector<AnimationBinding>& bindings,
                                       Transform* root) {
    if (targets_.size() != bindings.size()) targets_.assign(bindings.size(), Ref<Transform>());
    Transform* t = targets_[binding].Get();
    // Re-found while missing: models may be put below the animator after it started.
    if (!t || !t->IsChildOf(root)) {
        const std::string& path = bindings[binding].path;
        t = path.empty() ? root : root->Find(path);
        targets_[binding] = t;
    }
    return t;
}

void AnimationPoseWriter::Apply(const AnimationPose& pose, const std::vector<AnimationBinding>& bindings,
                                Transform* root) {
    if (!root) return;
    for (size_t i = 0; i < bindings.size() && i < pose.values.size(); ++i) {
        if (!pose.written[i]) continue;
        Transform* target = Target(i, bindings, root);
        if (!target) continue;
        const Vector4& v = pose.values[i];
        const AnimationBinding& b = bindings[i];
        switch (b.property) {
            case AnimatedProperty::LocalPosition:
                target->SetLocalPosition(Vector3(v));
                break;
            case AnimatedProperty::LocalEulerAngles:
                target->SetLocalRotation(Quat::Normalize(Quaternion(v.w, v.x, v.y, v.z)));
                break;
            case AnimatedProperty::LocalScale:
                target->SetLocalScale(Vector3(v));
                break;
            case AnimatedProperty::Active: {
                const bool active = v.x >= 0.5f;
                // Compared first, so SetActive is called on a change and not on each Apply.
                if (target->GetGameObject()->ActiveSelf() != active)
                    target->GetGameObject()->SetActive(active);
                break;
            }
            case AnimatedProperty::Color:
            case AnimatedProperty::Float:
                for (AnimatedPropertySink* sink :
                     target->GetGameObject()->GetComponents<AnimatedPropertySink>()) {
                    if (b.property == AnimatedProperty::Color)
                        sink->SetAnimatedColor(b.name, Color(v.x, v.y, v.z, v.w));
                    else
                        sink->SetAnimatedFloat(b.name, v.x);
                }
                break;
        }
    }
}

}  // namespace kl
