#pragma once
// Keeps the interface camera on top of the main camera while the shop or a preview is open: the
// renderer draws it after the main camera into the same picture, clearing only depth.

#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/render/Camera.h"

namespace kl {

class CameraMan final : public Behaviour, public IUiCameraStack {
public:
    // Authored: an overlay camera.
    Ref<Camera> _uiCamera;

    /// The most recently enabled one.
    static inline Published<CameraMan> Instance;

    void AddUiCameraToStack() override;
    void RemoveUiCameraFromStack() override;

    void DeclareImplementations(Implementations& out) override { out.Add<CameraMan, IUiCameraStack>(this); }

private:
    /// The camera on this object, else the scene's main camera.
    Camera* BaseCamera() const;
};

}  // namespace kl
