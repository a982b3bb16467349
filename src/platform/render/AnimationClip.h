#pragma once
/// Animation clips: keyframed properties of an animated object and of its children, sampled by
/// time into a pose, and written onto the object tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/math/Math.h"

namespace kl {

class Transform;

/// Components whose colours or numbers clips may drive (a sprite's tint, a material colour)
/// implement this; every sink on the target object receives the value.
class AnimatedPropertySink {
public:
    virtual ~AnimatedPropertySink() = default;
    virtual void SetAnimatedColor(std::string_view /*property*/, const Color& /*value*/) {}
    virtual void SetAnimatedFloat(std::string_view /*property*/, float /*value*/) {}
};

enum class AnimatedProperty : uint8_t {
    LocalPosition,     // 3 numbers
    LocalEulerAngles,  // 3 numbers, degrees; applied as a rotation
    LocalScale,        // 3 numbers
    Active,            // bool; always stepped
    Color,             // 3 or 4 numbers, sent to the sinks
    Float,             // 1 number, sent to the sinks
};

enum class KeyInterpolation : uint8_t { Linear, Step, Smooth };

/// What a curve drives: a property of the object at `path` below the animator ("" is the
/// animator's own object). Sink properties carry their name.
struct AnimationBinding {
    std::string path;
    AnimatedProperty property = AnimatedProperty::LocalPosition;
    std::string name;
};

struct AnimationKey {
    float time = 0;
    Vector4 value{0};
};

struct AnimationCurve {
    uint32_t binding = 0;  // index into the controller's bindings
    KeyInterpolation interpolation = KeyInterpolation::Linear;
    std::vector<AnimationKey> keys;  // by increasing time, at least one

    /// Held at the first and last key outside their range.
    Vector4 Evaluate(float time) const;
};

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds, > 0
    bool loop = false;
    std::vector<AnimationCurve> curves;

    /// Clip time for a normalised time: wrapped when looping, held at the end otherwise.
    float TimeAt(double normalizedTime) const;
};

/// One value per binding; `written` marks those a clip set. Rotations are held as quaternions
/// (x, y, z, w) so that blends take the short way round.
struct AnimationPose {
    std::vector<Vector4> values;
    std::vector<uint8_t> written;

    void Reset(size_t bindingCount);
    void Sample(const AnimationClip& clip, float time, const std::vector<AnimationBinding>& bindings);
    /// Moves this pose towards `other` by weight 0..1; values only one side wrote are taken as they are.
    void BlendTowards(const AnimationPose& other, float weight,
                      const std::vector<AnimationBinding>& bindings);
};

/// Writes poses onto the tree below a root, remembering the objects it found by path.
class AnimationPoseWriter {
public:
    void Apply(const AnimationPose& pose, const std::vector<AnimationBinding>& bindings, Transform* root);
    void Forget() { targets_.clear(); }

private:
    Transform* Target(size_t binding, const std::vector<AnimationBinding>& bindings, Transform* root);
    std::vector<Ref<Transform>> targets_;
};

}  // namespace kl
