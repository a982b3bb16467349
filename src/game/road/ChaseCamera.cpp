/*
 * Each late update turns a stored yaw toward the target's ground travel, then eases the camera to
 * an offset in that yaw and turns it to face a point ahead. Start seeds the yaw and last position,
 * so that the first step does not measure travel from the origin.
 */
#include "game/road/ChaseCamera.h"

#include "game/road/Player.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

KL_REGISTER_TYPE(ChaseCamera, "ChaseCamera") {
    b.Field("target", &ChaseCamera::target)
        .Field("offset", &ChaseCamera::offset)
        .Field("lookAhead", &ChaseCamera::lookAhead)
        .Field("smoothTime", &ChaseCamera::smoothTime);
}

// The rider's own rotation need not follow the road, so the heading comes from where it travels.
void ChaseCamera::FollowHeading(const Transform& t) {
    Vector3 moved = t.Position() - lastTargetPosition_;
    lastTargetPosition_ = t.Position();
    moved.y = 0;
    // Under a millimetre of ground travel gives no usable direction, so a stopped rider keeps the
    // last heading.
    if (Vec3::SqrMagnitude(moved) < 1e-6f) return;
    // At 60 frames a second this closes about 7% of the gap per frame.
    heading_ = Quat::Slerp(heading_, Quat::LookRotation(moved), Mathf::Clamp01(Time::DeltaTime() * 4.0f));
}

Vector3 ChaseCamera::Desired(const Transform& t) const {
    return t.Position() + heading_ * offset;
}
Vector3 ChaseCamera::Focus(const Transform& t) const {
    return t.Position() + heading_ * Vector3(0, 0, lookAhead);
}

void ChaseCamera::Start() {
    if (!target)
        if (Player* player = Player::instance.Get()) target = player->GetTransform();
    if (Transform* t = target.Get()) {
        Vector3 f = t->Forward();
        f.y = 0;
        heading_ = Vec3::SqrMagnitude(f) > 1e-6f ? Quat::LookRotation(f) : Quat::identity;
        lastTargetPosition_ = t->Position();
        GetTransform()->SetPosition(Desired(*t));
        GetTransform()->LookAt(Focus(*t));
    }
}

void ChaseCamera::LateUpdate() {
    Transform* t = target.Get();
    if (!t) return;
    FollowHeading(*t);
    Transform* self = GetTransform();
    self->SetPosition(
        Vec3::SmoothDamp(self->Position(), Desired(*t), velocity_, smoothTime, Time::DeltaTime()));
    // Aims from the position just set, so the move must come first.
    self->SetRotation(Quat::Slerp(self->Rotation(), Quat::LookRotation(Focus(*t) - self->Position()),
                                  Mathf::Clamp01(Time::DeltaTime() * 8.0f)));
}

}  // namespace kl
