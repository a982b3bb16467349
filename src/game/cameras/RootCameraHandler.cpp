/*
 * Moves the camera root after the train's head kart. Start waits a frame for the head; from then
 * on LateUpdate either glides to a new head, settles the gap left by a glide, or follows directly.
 * In a glide a separate point chases the new head and the root chases that point, so the two
 * smoothings run in series. Death freezes the root and the camera manager together, and a revive
 * lifts both before it starts a new glide.
 */
#include "game/cameras/RootCameraHandler.h"

#include "game/cameras/CameraManager.h"
#include "game/karts/KartController.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

namespace {
// Closer than this the settle is done and the root sits on the head again.
constexpr float kSettledDistance = 0.01f;
}  // namespace

KL_REGISTER_TYPE(RootCameraHandler, "RootCameraHandler") {
    b.Field("alwaysUseSmoothing", &RootCameraHandler::alwaysUseSmoothing)
        .Field("transitionSpeed", &RootCameraHandler::transitionSpeed)
        .Field("transitionSpeedMultiplier", &RootCameraHandler::transitionSpeedMultiplier)
        .Field("withinMultiplierTime", &RootCameraHandler::withinMultiplierTime)
        .Field("smoothTime", &RootCameraHandler::smoothTime);
}

Transform* RootCameraHandler::HeadKart() {
    KartController* train = KartController::instance.Get();
    Kart* head = train ? train->GetFirstKart() : nullptr;
    return head ? head->GetTransform() : nullptr;
}

void RootCameraHandler::Awake() {
    Time::SetTargetFrameRate(60);
    stopCameraAtOnce_ = false;
}

void RootCameraHandler::Start() {
    StartRoutine(StartAsync());
}

// The train seats its karts in its own start; a frame later the head is there to follow.
Routine RootCameraHandler::StartAsync() {
    player_ = Implementers::Find<IKartPlayer>();
    co_await NextFrame();
    ktr_ = HeadKart();
    // FollowSmoothly tweens transitionSpeed itself, so the start value is kept apart: with 0.06
    // and a multiplier of 0.5, each glide aims at 0.03 instead of halving the last result again.
    originalSpeed_ = transitionSpeed;
    if (Transform* head = ktr_.Get()) tranPos_ = head->Position();
    // Set even when there is no head yet; LateUpdate then returns for want of a kart to follow.
    nowReady_ = true;
}

void RootCameraHandler::LateUpdate() {
    if (stopCameraAtOnce_ || !nowReady_) return;
    if (const IKartPlayer* player = player_.Get(); player && player->IsDying()) return;
    const float dt = Time::DeltaTime();
    Transform* self = GetTransform();

    if (inTransition_) {
        Transform* next = nextKtr_.Get();
        if (!next) {
            // The kart glided to has gone: keep to the one followed before.
            inTransition_ = false;
        } else {
            // Here transitionSpeed is a smoothing time, so the tween towards a smaller value makes
            // the point catch up faster as the glide goes on.
            tranPos_ = Vec3::SmoothDamp(tranPos_, next->Position(), transitionVelocity_, transitionSpeed, dt);
            if (Vec3::Distance(tranPos_, next->Position()) <= kTransitionEndDistance) {
                ktr_ = next;
                transitionSpeed = originalSpeed_;
                inTransition_ = false;
                // With alwaysUseSmoothing on, the normal follow closes the gap by itself and needs
                // no settling.
                settling_ = !alwaysUseSmoothing;
                settleVelocity_ = Vec3::zero;
            }
            self->SetPosition(Vec3::SmoothDamp(self->Position(), tranPos_, velocity_, smoothTime, dt));
            // Measured after the root has moved, so that the next frame starts from where it now
            // stands. With the root at 14 and the head at 18 the offset is −4; if the head then
            // moves to 18.5, the root starts from 14.5 and closes in, without a jump.
            if (settling_) settleOffset_ = self->Position() - next->Position();
            return;
        }
    }

    Transform* followed = ktr_.Get();
    if (!followed) return;
    const Vector3 target = followed->Position();
    if (alwaysUseSmoothing) {
        self->SetPosition(Vec3::SmoothDamp(self->Position(), target, velocity_, smoothTime, dt));
    } else if (settling_) {
        // A glide stops short of the head; the rest is smoothed away in the head's own frame, so a
        // moving train does not leave the root trailing behind it.
        settleOffset_ = Vec3::SmoothDamp(settleOffset_, Vec3::zero, settleVelocity_, smoothTime, dt);
        // Damping closes the gap ever more slowly, so a cut-off is needed to end it.
        if (Vec3::Magnitude(settleOffset_) < kSettledDistance) {
            settleOffset_ = Vec3::zero;
            settling_ = false;
        }
        self->SetPosition(target + settleOffset_);
    } else {
        self->SetPosition(target);
    }
}

void RootCameraHandler::FollowSmoothly(Transform* kart) {
    if (!kart) return;
    inTransition_ = true;
    nextKtr_ = kart;
    // The glide point starts at the root, so the glide begins without a jump. A call during a
    // glide redirects it from there to the new kart.
    tranPos_ = GetTransform()->Position();
    // Two tweens must not write transitionSpeed at the same time.
    speedTween_.Kill();
    const Ref<RootCameraHandler> self(this);
    speedTween_ =
        Tweens::To([self] { return self->transitionSpeed; }, [self](float v) { self->transitionSpeed = v; },
                   originalSpeed_ * transitionSpeedMultiplier, withinMultiplierTime)
            .SetLink(this);
}

void RootCameraHandler::StopCameraDueToDeath() {
    stopCameraAtOnce_ = true;
    speedTween_.Kill();
}

void RootCameraHandler::StopCameraDueToDeath_Revive() {
    // Drops a glide that the death interrupted, so that it does not carry on towards its old goal.
    inTransition_ = false;
    stopCameraAtOnce_ = false;
}

// Puts the glide point on the head. Called after FollowSmoothly, as in ReviveAt, it replaces the
// start at the root, so the glide normally ends at the next LateUpdate and the settling or
// smoothing brings the root in.
void RootCameraHandler::Start_Revive(Transform* head) {
    ktr_ = head;
    if (head) tranPos_ = head->Position();
}

void RootCameraHandler::StopForDeath() {
    if (CameraManager* manager = CameraManager::man.Get()) {
        manager->SetEnabled(false);
        manager->StopItNow();
    }
    StopCameraDueToDeath();
}

void RootCameraHandler::ReviveAt(Transform* head) {
    // The manager is still found here although StopForDeath disabled it, because it stays
    // published while switched off.
    if (CameraManager* manager = CameraManager::man.Get()) {
        manager->SetEnabled(true);
        manager->StopItNow_Revive();
    }
    // Must come before FollowSmoothly: it clears inTransition_, which would cancel the glide just
    // begun.
    StopCameraDueToDeath_Revive();
    FollowSmoothly(head);
    Start_Revive(head);
}

}  // namespace kl
