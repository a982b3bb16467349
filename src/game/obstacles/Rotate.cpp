/*
 * Keeps its own copy of the angles and writes it back each frame, so rotation set elsewhere is
 * overwritten.
 */
#include "game/obstacles/Rotate.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"

namespace kl {

KL_REGISTER_TYPE(Rotate, "Rotate") {
    b.Field("angle", &Rotate::angle);
}

void Rotate::Start() {
    angle = GetTransform()->EulerAngles();
}

void Rotate::Update() {
    angle.y += 100 * Time::DeltaTime();
    GetTransform()->SetEulerAngles(angle);
}

}  // namespace kl
