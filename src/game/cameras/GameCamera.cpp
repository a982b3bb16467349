/*
 * Places its object at a height and distance from a target each LateUpdate, either at once or by
 * easing; it sets the position and leaves the rotation alone. The static accessors go through two
 * small templates to the published instance, so a changed setting takes effect at the next
 * LateUpdate.
 */
#include "game/cameras/GameCamera.h"

#include "game/karts/KartLinks.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"

namespace kl {

KL_REGISTER_TYPE(GameCamera, "GameCamera") {
    b.Field("height", &GameCamera::height)
        .Field("distance", &GameCamera::distance)
        .Field("offset", &GameCamera::offset)
        .Field("followSpeed", &GameCamera::followSpeed)
        .Field("forwardWorld", &GameCamera::forwardWorld)
        .Field("upwardWorld", &GameCamera::upwardWorld)
        .Field("directSnapPosition", &GameCamera::directSnapPosition)
        .Field("willRun", &GameCamera::willRun)
        .Field("target", &GameCamera::target);
}

namespace {
// T is named by the caller because it cannot be deduced from the member pointer's type F; it also
// gives the value returned without a camera.
template <typename T, typename F>
T Read(F field) {
    GameCamera* c = GameCamera::instance.Get();
    return c ? c->*field : T{};
}
template <typename T, typename F>
void Write(F field, const T& v) {
    if (GameCamera* c = GameCamera::instance.Get()) c->*field = v;
}
}  // namespace

float GameCamera::Height() {
    return Read<float>(&GameCamera::height);
}
void GameCamera::SetHeight(float v) {
    Write(&GameCamera::height, v);
}
float GameCamera::Distance() {
    return Read<float>(&GameCamera::distance);
}
void GameCamera::SetDistance(float v) {
    Write(&GameCamera::distance, v);
}
Vector3 GameCamera::Offset() {
    return Read<Vector3>(&GameCamera::offset);
}
void GameCamera::SetOffset(const Vector3& v) {
    Write(&GameCamera::offset, v);
}
float GameCamera::FollowSpeed() {
    return Read<float>(&GameCamera::followSpeed);
}
void GameCamera::SetFollowSpeed(float v) {
    Write(&GameCamera::followSpeed, v);
}
bool GameCamera::UseWorldForUpDirection() {
    return Read<bool>(&GameCamera::upwardWorld);
}
void GameCamera::SetUseWorldForUpDirection(bool v) {
    Write(&GameCamera::upwardWorld, v);
}
bool GameCamera::UseWorldForForwardDirection() {
    return Read<bool>(&GameCamera::forwardWorld);
}
void GameCamera::SetUseWorldForForwardDirection(bool v) {
    Write(&GameCamera::forwardWorld, v);
}
void GameCamera::SetSnapFlag(bool snap) {
    Write(&GameCamera::directSnapPosition, snap);
}
void GameCamera::SetCameraRun(bool run) {
    Write(&GameCamera::willRun, run);
}

void GameCamera::Start() {
    // An authored target wins over the player. The search runs just once, here.
    if (target) return;
    if (IKartPlayer* player = Implementers::Find<IKartPlayer>()) target = player->KartPlayerTransform();
}

// For a target at the origin with forward (0, 0, 1) and up (0, 1, 0), distance 20 and height 10
// give (0, 10, −20). The offset is added last in world axes, so it does not turn with the target,
// even when the other two directions do.
Vector3 GameCamera::DesiredPosition(const Transform& t) const {
    const Vector3 forward = forwardWorld ? Vec3::forward : t.Forward();
    const Vector3 up = upwardWorld ? Vec3::up : t.Up();
    return t.Position() - forward * distance + up * height + offset;
}

void GameCamera::LateUpdate() {
    const Transform* t = target.Get();
    // When switched off, or when the target has gone, the camera stays where it was last put.
    if (!willRun || !t) return;
    const Vector3 p = DesiredPosition(*t);
    Transform* self = GetTransform();
    // Eased, the camera covers followSpeed × frame time of the remaining gap: at 4 and 1/60 s
    // about 6.7 %. A slow frame of 0.3 s would give 1.2; the clamp makes that 1, so the camera
    // lands on the goal instead of passing it.
    if (directSnapPosition)
        self->SetPosition(p);
    else
        self->SetPosition(Vec3::Lerp(self->Position(), p, Mathf::Clamp01(followSpeed * Time::DeltaTime())));
}

}  // namespace kl
