#pragma once
// A plain follow camera for content: it keeps a height above and a distance behind the player, in
// the world's axes or the player's, placed at once or eased towards. Its settings are reachable
// through static accessors, which do nothing (or read zero / false) when there is no such camera.

#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/math/Math.h"

namespace kl {

class GameCamera final : public Behaviour {
public:
    // Authored.
    float height = 10;
    float distance = 20;
    Vector3 offset{0, 0, 0};
    float followSpeed = 4;
    bool forwardWorld = false;
    bool upwardWorld = true;
    bool directSnapPosition = true;
    bool willRun = true;
    /// What it follows; the first player actor when unset.
    Ref<Transform> target;

    static inline Published<GameCamera> instance;

    static float Height();
    static void SetHeight(float v);
    static float Distance();
    static void SetDistance(float v);
    static Vector3 Offset();
    static void SetOffset(const Vector3& v);
    static float FollowSpeed();
    static void SetFollowSpeed(float v);
    static bool UseWorldForUpDirection();
    static void SetUseWorldForUpDirection(bool v);
    static bool UseWorldForForwardDirection();
    static void SetUseWorldForForwardDirection(bool v);
    static void SetSnapFlag(bool snap);
    static void SetCameraRun(bool run);

    /// Where the camera wants to be for a target pose.
    Vector3 DesiredPosition(const Transform& t) const;

    void DeclareImplementations(Implementations& out) override { out.Add<GameCamera>(this); }
    void Start() override;
    void LateUpdate() override;
    /// After the rider and the train have moved.
    int ExecutionOrder() const override { return 100; }
};

}  // namespace kl
