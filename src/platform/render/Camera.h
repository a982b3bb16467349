#pragma once
/// Cameras: a perspective view of the scene. Screen points are pixels with the origin at the
/// bottom left (as the pointer's), and z is the distance in front of the camera in world units.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"
#include "platform/render/Texture.h"

namespace kl {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
/// Base cameras clear and draw; overlay cameras draw on top of a base camera that stacks them.
enum class CameraRenderType { Base, Overlay };

class Camera final : public Behaviour {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor = Color(0.19f, 0.30f, 0.47f);
    /// Lower depth draws first.
    float depth = 0;
    /// Layers drawn: bit n for objects on layer n.
    uint32_t cullingMask = 0xFFFFFFFFu;
    CameraRenderType renderType = CameraRenderType::Base;
    /// Null draws to the screen.
    std::shared_ptr<RenderTexture> targetTexture;
    /// Overlay cameras drawn after this one into the same target, in order.
    std::vector<Ref<Camera>> cameraStack;

    void AddToStack(Camera* overlay);
    void RemoveFromStack(Camera* overlay);

    /// The enabled camera tagged "MainCamera", else null.
    static Camera* Main();

    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    /// The ray from the camera through a screen point: origin on the near plane, unit direction.
    void ScreenPointToRay(const Vector2& screen, Vector3& origin, Vector3& direction) const;

    /// For the backend: world to view space (looking down -Z, as GL expects) and the projection.
    Matrix4x4 ViewMatrix() const;
    Matrix4x4 ProjectionMatrix() const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kl
