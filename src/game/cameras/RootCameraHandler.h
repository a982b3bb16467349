#pragma once
// The camera root: it follows the train's head kart, glides to a new head when karts join or are
// lost, and holds still from the player's death until a revive. The main camera hangs below it.

#include "game/karts/KartLinks.h"
#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"

namespace kl {

class RootCameraHandler final : public Behaviour, public IKartCamera {
public:
    // Authored.
    bool alwaysUseSmoothing = false;
    /// Smoothing time (seconds) of the glide to a new head; smaller is faster.
    float transitionSpeed = 0.06f;
    /// At each new head the glide's smoothing time is tweened to its start value × this.
    float transitionSpeedMultiplier = 0.5f;
    float withinMultiplierTime = 0.8f;
    /// Smoothing time of the root's own movement, when it smooths.
    float smoothTime = 0.06f;

    /// How close the glide point comes to the new head before the glide ends.
    static constexpr float kTransitionEndDistance = 5;

    /// The level's camera root (the most recently enabled one).
    static inline Published<RootCameraHandler> instance;

    /// Glides to a new head kart (a null kart is ignored).
    void FollowSmoothly(Transform* kart);
    void StopCameraDueToDeath();
    void StopCameraDueToDeath_Revive();
    /// Follows the head kart again after a revive.
    void Start_Revive(Transform* head);

    // The train's view of the rig.
    void FollowNewHead(Transform* head) override { FollowSmoothly(head); }
    /// Freezes the root and stops the camera manager.
    void StopForDeath() override;
    /// Lifts both freezes, then glides to the head from where it is now.
    void ReviveAt(Transform* head) override;

    bool IsReady() const { return nowReady_; }
    bool InTransition() const { return inTransition_; }
    bool IsFrozen() const { return stopCameraAtOnce_; }
    Transform* Followed() const { return ktr_.Get(); }
    Transform* GlideTarget() const { return nextKtr_.Get(); }
    /// The moving glide point.
    Vector3 GlidePoint() const { return tranPos_; }
    float OriginalSpeed() const { return originalSpeed_; }
    /// A glide has ended short of the head and the root is closing the rest.
    bool IsSettling() const { return settling_; }

    void DeclareImplementations(Implementations& out) override {
        out.Add<RootCameraHandler, IKartCamera>(this);
    }
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    /// After the train has placed its karts.
    int ExecutionOrder() const override { return 100; }

private:
    Routine StartAsync();
    /// The train's head kart, or null.
    static Transform* HeadKart();

    Ref<Transform> ktr_, nextKtr_;
    Ref<IKartPlayer> player_;
    Vector3 tranPos_{0, 0, 0};
    Vector3 velocity_{0, 0, 0};
    Vector3 transitionVelocity_{0, 0, 0};
    // What is left between the root and the head when a glide ends, smoothed away.
    Vector3 settleOffset_{0, 0, 0};
    Vector3 settleVelocity_{0, 0, 0};
    bool settling_ = false;
    float originalSpeed_ = 0.06f;
    bool inTransition_ = false;
    bool nowReady_ = false;
    bool stopCameraAtOnce_ = false;
    Tween speedTween_;
};

}  // namespace kl
