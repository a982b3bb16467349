/*
 * Converts points between world, viewport and pixel space using the transform, field of view and
 * target size, and keeps the camera listed in the current render world while it is enabled. World
 * to screen goes through the viewport mapping; screen to world inverts the same formulas, and a
 * ray is built from two such inversions.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/InputState.h"
#include "platform/render/RenderWorld.h"

namespace kl {

void Camera::AddToStack(Camera* overlay) {
    // Null, the camera itself and one already stacked are ignored, so an overlay is never drawn
    // twice by one stack.
    if (!overlay || overlay == this) return;
    for (const Ref<Camera>& c : cameraStack)
        if (c.Get() == overlay) return;
    cameraStack.emplace_back(overlay);
}

void Camera::RemoveFromStack(Camera* overlay) {
    // Also sweeps out entries whose camera no longer exists.
    std::erase_if(cameraStack, [overlay](const Ref<Camera>& c) { return c.Get() == overlay || !c; });
}

Camera* Camera::Main() {
    return RenderWorld::Current().MainCamera();
}

int Camera::PixelWidth() const {
    return targetTexture ? targetTexture->Width() : Screen::Width();
}
int Camera::PixelHeight() const {
    return targetTexture ? targetTexture->Height() : Screen::Height();
}
float Camera::Aspect() const {
    // Both sides are held to at least 1, so a target of zero size still gives a finite, nonzero
    // ratio.
    return static_cast<float>(std::max(1, PixelWidth())) / static_cast<float>(std::max(1, PixelHeight()));
}

// Camera space here is the engine's own: +X right, +Y up, +Z forward.
Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Transform* t = GetTransform();
    const Vector3 local = Quat::Inverse(t->Rotation()) * (world - t->Position());
    const float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // Points on the camera plane have no projection; keep them finite.
    const float z = std::abs(local.z) < 1e-6f ? 1e-6f : local.z;
    const float x = local.x / (z * tanHalf * Aspect());
    const float y = local.y / (z * tanHalf);
    // With a 90 degree field of view and aspect 1, local (1, 0, 2) gives x = 1 / 2 = 0.5, then
    // 0.75 across the viewport. The returned z is the true depth, not the nudged one; it is
    // negative behind the camera, where x and y come out mirrored.
    return {x * 0.5f + 0.5f, y * 0.5f + 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(PixelWidth()), v.y * static_cast<float>(PixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    const Transform* t = GetTransform();
    const float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // Pixels become -1 to 1: x = 600 on a width of 800 gives 0.5.
    const float nx = screen.x / static_cast<float>(std::max(1, PixelWidth())) * 2.0f - 1.0f;
    const float ny = screen.y / static_cast<float>(std::max(1, PixelHeight())) * 2.0f - 1.0f;
    // Multiplying by z undoes the perspective divide, so at z = 0 every pixel lands on the
    // camera's position.
    const Vector3 local(nx * tanHalf * Aspect() * screen.z, ny * tanHalf * screen.z, screen.z);
    return t->Position() + t->Rotation() * local;
}

void Camera::ScreenPointToRay(const Vector2& screen, Vector3& origin, Vector3& direction) const {
    origin = ScreenToWorldPoint(Vector3(screen, nearClipPlane));
    // The second point lies one unit deeper through the same pixel, which leaves a usable
    // difference even with a near plane of 0.
    direction = Vec3::Normalize(ScreenToWorldPoint(Vector3(screen, nearClipPlane + 1.0f)) - origin);
}

Matrix4x4 Camera::ViewMatrix() const {
    const Transform* t = GetTransform();
    // Unit scale keeps a scaled transform from distorting the view and matches the point
    // conversions, which ignore scale too.
    const Matrix4x4 cameraToWorld = TRS(t->Position(), t->Rotation(), Vec3::one);
    // Flip Z so that the engine's forward becomes GL's -Z.
    return glm::scale(Matrix4x4(1.0f), Vector3(1, 1, -1)) * glm::inverse(cameraToWorld);
}

Matrix4x4 Camera::ProjectionMatrix() const {
    return glm::perspective(fieldOfView * Mathf::Deg2Rad, Aspect(), nearClipPlane, farClipPlane);
}

void Camera::OnEnable() {
    RenderWorld::Current().Add(this);
}
void Camera::OnDisable() {
    RenderWorld::Current().Remove(this);
}

}  // namespace kl
