/*
 * Plays camera keyframes as the player moves along the road. Start filters the authored list and
 * re-arms what is left; LateUpdate then offers the keyframes to Process in list order and stops at
 * the first one that is tweening. Process fires a keyframe and raises a flag for each tween it
 * starts; the tween's completion callback finds the keyframe again through its locator and lowers
 * the flag, which lets the list go on. Two separate stop flags hold the whole list back.
 */
#include "game/cameras/CameraManager.h"

#include <string>

#include "platform/assets/TypeRegistry.h"
#include "platform/render/Camera.h"
#include "platform/tween/ComponentTweens.h"

namespace kl {

void CameraAnimationKeyframe::Describe(FieldBuilder<CameraAnimationKeyframe>& b) {
    b.Field("road", &CameraAnimationKeyframe::road)
        .Field("pathDesc", &CameraAnimationKeyframe::pathDesc)
        .Field("activationDistance", &CameraAnimationKeyframe::activationDistance)
        .Field("camPosLocal", &CameraAnimationKeyframe::camPosLocal)
        .Field("camRotLocal", &CameraAnimationKeyframe::camRotLocal)
        .Field("fieldOfView", &CameraAnimationKeyframe::fieldOfView)
        .Field("withIn", &CameraAnimationKeyframe::withIn)
        .Field("snap", &CameraAnimationKeyframe::snap);
}

KL_REGISTER_TYPE(CameraManager, "CameraManager") {
    b.Field("camRuntimeAnim", &CameraManager::camRuntimeAnim);
}

// Looked up anew at each call, because a pointer into the vector would dangle once the list is
// replaced. The bounds test covers an index past the end of a shorter list.
CameraAnimationKeyframe* CameraAnimationKeyframe::Locator::Get() const {
    CameraManager* m = manager.Get();
    return m && index < m->camRuntimeAnim.keyframes.size() ? &m->camRuntimeAnim.keyframes[index] : nullptr;
}

void CameraAnimationKeyframe::KillTweens() {
    fovTween_.Kill();
    posTween_.Kill();
    rotTween_.Kill();
}

void CameraAnimationKeyframe::Process(const IKartPlayer& player, Transform& camTr, Camera& cam,
                                      const Locator& self) {
    // With pathDesc 3 and activationDistance 12, a player on segment 3 at 11.5 does not fire it
    // yet and at 12 does; a player already on segment 4 does not, however far they have come.
    if (passed || player.CurrentSegment() != pathDesc || player.PathTravelled() < activationDistance) return;
    passed = true;
    isFoving = isPosing = isRoting = false;
    KillTweens();
    const Quaternion targetRotation = Quat::Euler(camRotLocal);
    // A snap leaves the three flags false, so LateUpdate can go on to the next keyframe in the
    // same frame.
    if (snap) {
        if (fov) cam.fieldOfView = fieldOfView;
        if (position) camTr.SetLocalPosition(camPosLocal);
        if (rotation) camTr.SetLocalRotation(targetRotation);
        return;
    }
    // The flags are set here, not when the tweens first move, so that a later keyframe reached in
    // this same frame already waits for these.
    // The flag goes by number, not as a member pointer: the callback stays within 16 bytes, which
    // std::function keeps without allocating.
    static constexpr bool CameraAnimationKeyframe::*kFlags[] = {&CameraAnimationKeyframe::isFoving,
                                                                &CameraAnimationKeyframe::isPosing,
                                                                &CameraAnimationKeyframe::isRoting};
    // Makes the callback that lowers one flag; the number is the place in kFlags: 0 field of view,
    // 1 position, 2 rotation. It captures the locator instead of `this`, so a completion after the
    // keyframe has gone finds null and does nothing.
    auto done = [self](uint8_t flag) {
        return [self, flag] {
            if (CameraAnimationKeyframe* k = self.Get()) k->*kFlags[flag] = false;
        };
    };
    if (fov) {
        isFoving = true;
        fovTween_ = Tweens::FieldOfView(&cam, fieldOfView, withIn).OnComplete(done(0));
    }
    if (position) {
        isPosing = true;
        posTween_ = Tweens::LocalMove(&camTr, camPosLocal, withIn).OnComplete(done(1));
    }
    if (rotation) {
        isRoting = true;
        rotTween_ = Tweens::LocalRotateQuaternion(&camTr, targetRotation, withIn).OnComplete(done(2));
    }
}

void CameraManager::Start() {
    cam_ = GetComponent<Camera>();
    if (!cam_) cam_ = Camera::Main();
    player_ = Implementers::Find<IKartPlayer>();
    // Must come before a keyframe can fire: locators hold places in the list, and dropping entries
    // shifts those places.
    DropIncompleteKeyframes();
    for (CameraAnimationKeyframe& k : camRuntimeAnim.keyframes) {
        k.position = k.rotation = k.fov = true;
        k.passed = false;
    }
}

void CameraManager::DropIncompleteKeyframes() {
    // Without a road in the scene the checks against it are skipped; a missing road piece or a
    // negative segment still drops the keyframe.
    const IKartRoad* road = Implementers::Find<IKartRoad>();
    std::vector<CameraAnimationKeyframe>& list = camRuntimeAnim.keyframes;
    std::vector<CameraAnimationKeyframe> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const CameraAnimationKeyframe& k = list[i];
        // Holds the first problem found; the later checks are then skipped. On a road of 5
        // segments, pathDesc 0 to 4 pass, while −1 and 5 are dropped.
        std::string problem;
        if (!k.road)
            problem = "it has no road piece";
        else if (road && road->SegmentOfPiece(k.road->GetGameObject()) < 0)
            problem = "its road piece '" + k.road->GetGameObject()->name + "' is not on the level's road";
        else if (k.pathDesc < 0 || (road && k.pathDesc >= road->SegmentCount()))
            problem = "it has no segment " + std::to_string(k.pathDesc) + " on the level's road";
        // The number in the warning is the place in the authored list, before anything was
        // dropped.
        if (problem.empty())
            kept.push_back(k);
        else
            Log::Warning("CameraManager '{}': keyframe {} dropped: {}", GetGameObject()->name, i, problem);
    }
    list = std::move(kept);
}

void CameraManager::LateUpdate() {
    if (workStopped_ || forceStopped_) return;
    // Tried again each frame while there is no player, for one that appears after Start.
    if (!player_) player_ = Implementers::Find<IKartPlayer>();
    const IKartPlayer* player = player_.Get();
    Camera* cam = cam_.Get();
    if (!player || !cam || player->HasLeftRoad()) return;
    std::vector<CameraAnimationKeyframe>& list = camRuntimeAnim.keyframes;
    // The whole list is searched before anything fires, since the keyframe still tweening may
    // stand anywhere in it, even after one that has just become due.
    for (const CameraAnimationKeyframe& k : list)
        if (k.IsAnimating()) return;
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].Process(*player, *cam->GetTransform(), *cam, {this, static_cast<uint32_t>(i)});
        // The next keyframe waits for this one's tweens, even when it is already due.
        if (list[i].IsAnimating()) return;
    }
}

// Sets a different flag from StopItNow. LateUpdate tests both, so StopItNow_Revive does not bring
// the keyframes back after this call.
void CameraManager::StopCameraWork() {
    CameraManager* m = man.Get();
    if (!m) return;
    m->workStopped_ = true;
    for (CameraAnimationKeyframe& k : m->camRuntimeAnim.keyframes) k.KillTweens();
}

// The tweens write to a camera that may sit on another object, as Start falls back to the main
// camera, so they could otherwise run on after the manager has gone.
void CameraManager::OnDestroy() {
    for (CameraAnimationKeyframe& k : camRuntimeAnim.keyframes) k.KillTweens();
}

}  // namespace kl
