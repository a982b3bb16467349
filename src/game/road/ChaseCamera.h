#pragma once
// Keeps a camera behind and above the rider, smoothed, looking a little ahead of it. A stand-in
// until the level's camera rig (keyframes along the road) exists.

#include "platform/core/Engine.h"

namespace kl {

class ChaseCamera final : public Behaviour {
public:
    Ref<Transform> target;            // the level's player when unset
    Vector3 offset{0, 7.5f, -10.5f};  // in the target's heading (yaw only)
    float lookAhead = 6.0f;           // metres along the target's forward
    float smoothTime = 0.25f;

    void Start() override;
    void LateUpdate() override;
    /// Runs after the rider and the train have moved.
    int ExecutionOrder() const override { return 2000; }

private:
    Vector3 Desired(const Transform& t) const;
    Vector3 Focus(const Transform& t) const;
    void FollowHeading(const Transform& t);
    Vector3 velocity_{0, 0, 0};
    Vector3 lastTargetPosition_{0, 0, 0};
    Quaternion heading_{1, 0, 0, 0};
};

}  // namespace kl
