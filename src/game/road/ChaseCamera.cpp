#include "game/road/ChaseCamera.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

KL_REGISTER_TYPE(ChaseCamera, "ChaseCamera") {
    b.Field("target", &ChaseCamera::target)
        .Field("offset", &ChaseCamera::offset)
        .Field("lookAhead", &ChaseCamera::lookAhead)
        .Field("smoothTime", &ChaseCamera::smoothTime);
}

static Quaternion Heading(const Transform& t) {
    Vector3 f = t.Forward();
    f.y = 0;
    return Vec3::SqrMagnitude(f) > 1e-6f ? Quat::LookRotation(f) : Quat::identity;
}

Vector3 ChaseCamera::Desired(const Transform& t) const {
    return t.Position() + Heading(t) * offset;
}

void ChaseCamera::Start() {
    if (!target)
        if (GameObject* player = GameObject::FindWithTag("g_player")) target = player->GetTransform();
    if (Transform* t = target.Get()) {
        GetTransform()->SetPosition(Desired(*t));
        GetTransform()->LookAt(t->Position() + Heading(*t) * Vector3(0, 0, lookAhead));
    }
}

void ChaseCamera::LateUpdate() {
    Transform* t = target.Get();
    if (!t) return;
    Transform* self = GetTransform();
    self->SetPosition(
        Vec3::SmoothDamp(self->Position(), Desired(*t), velocity_, smoothTime, Time::DeltaTime()));
    const Vector3 focus = t->Position() + Heading(*t) * Vector3(0, 0, lookAhead);
    self->SetRotation(Quat::Slerp(self->Rotation(), Quat::LookRotation(focus - self->Position()),
                                  Mathf::Clamp01(Time::DeltaTime() * 8.0f)));
}

}  // namespace kl
