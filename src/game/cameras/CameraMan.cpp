/*
 * Puts the authored overlay camera on the base camera's stack and takes it off again; both calls
 * look the base camera up afresh, so no state is kept between them.
 */
#include "game/cameras/CameraMan.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace kl {

KL_REGISTER_TYPE(CameraMan, "CameraMan") {
    b.Field("_uiCamera", &CameraMan::_uiCamera)
        .Method("AddUiCameraToStack", &CameraMan::AddUiCameraToStack)
        .Method("RemoveUiCameraFromStack", &CameraMan::RemoveUiCameraFromStack);
}

Camera* CameraMan::BaseCamera() const {
    if (Camera* own = GetComponent<Camera>()) return own;
    return Camera::Main();
}

void CameraMan::AddUiCameraToStack() {
    Camera* ui = _uiCamera.Get();
    Camera* base = BaseCamera();
    // Without either camera the call does nothing, and says nothing about it.
    if (!ui || !base) return;
    if (ui->renderType != CameraRenderType::Overlay) {
        // A base camera draws on its own already; stacking it would draw it twice.
        Log::Warning("CameraMan '{}': the interface camera '{}' is not an overlay camera",
                     GetGameObject()->name, ui->GetGameObject()->name);
        return;
    }
    base->AddToStack(ui);
}

void CameraMan::RemoveUiCameraFromStack() {
    // Unlike the add, this does not test the interface camera first: a null one is passed on as it
    // is.
    if (Camera* base = BaseCamera()) base->RemoveFromStack(_uiCamera.Get());
}

}  // namespace kl
