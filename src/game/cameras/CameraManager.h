#pragma once
// Camera keyframes along the road: each one moves or turns the main camera (below the camera root),
// or changes its field of view, once the player passes a distance on a segment of the road.

#include <cstdint>
#include <vector>

#include "game/karts/KartLinks.h"
#include "game/road/RoadPath.h"
#include "platform/assets/Fields.h"
#include "platform/core/Engine.h"
#include "platform/tween/Tween.h"

namespace kl {

class Camera;
class CameraManager;

struct CameraAnimationKeyframe {
    // Authored.
    /// The road piece the keyframe belongs to.
    Ref<RoadPath> road;
    /// The segment it watches: its index on the level's road, −1 for none.
    int pathDesc = -1;
    float activationDistance = 0;
    Vector3 camPosLocal{0, 0, 0};
    /// Euler degrees.
    Vector3 camRotLocal{0, 0, 0};
    float fieldOfView = 60;
    /// Seconds of each tween.
    float withIn = 1.5f;
    bool snap = false;

    // Run-time. Which of the three it changes: all, set again when the manager starts.
    bool position = true, rotation = true, fov = true;
    bool passed = false;
    // Its tweens are running.
    bool isFoving = false, isPosing = false, isRoting = false;

    /// Finds this keyframe again when a tween completes (null once it is gone). A handle and an
    /// index: small enough for a tween's callback to hold without allocating.
    struct Locator {
        Ref<CameraManager> manager;
        uint32_t index = 0;
        CameraAnimationKeyframe* Get() const;
    };

    bool IsAnimating() const { return isFoving || isPosing || isRoting; }
    /// Fires once: when the player is on its segment at or past its distance.
    void Process(const IKartPlayer& player, Transform& camTr, Camera& cam, const Locator& self);
    void KillTweens();

    static void Describe(FieldBuilder<CameraAnimationKeyframe>& b);

private:
    Tween fovTween_, posTween_, rotTween_;
};

struct CameraAnimation {
    std::vector<CameraAnimationKeyframe> keyframes;

    static void Describe(FieldBuilder<CameraAnimation>& b) {
        b.Field("keyframes", &CameraAnimation::keyframes);
    }
};

class CameraManager final : public Behaviour {
public:
    CameraAnimation camRuntimeAnim;

    /// The level's camera manager (the most recently enabled one; kept while switched off).
    static inline Published<CameraManager> man;

    void StopItNow() { forceStopped_ = true; }
    void StopItNow_Revive() { forceStopped_ = false; }
    /// Stops the keyframes of the level's manager for good and kills their tweens.
    static void StopCameraWork();

    bool ForceStopped() const { return forceStopped_; }
    bool WorkStopped() const { return workStopped_; }
    const std::vector<CameraAnimationKeyframe>& Keyframes() const { return camRuntimeAnim.keyframes; }

    void DeclareImplementations(Implementations& out) override { out.Add<CameraManager>(this); }
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    int ExecutionOrder() const override { return 110; }

private:
    /// Drops the keyframes without a road piece of the level or a segment on its road, saying why.
    void DropIncompleteKeyframes();

    Ref<Camera> cam_;
    Ref<IKartPlayer> player_;
    bool forceStopped_ = false;
    bool workStopped_ = false;
};

}  // namespace kl
