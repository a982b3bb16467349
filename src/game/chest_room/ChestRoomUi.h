#pragma once
// Small UI helpers of the chest loop: its key pictures and moves between UI elements.

#include <memory>
#include <string>

#include "platform/core/Object.h"
#include "platform/math/Math.h"

namespace kl {

class Camera;
class Texture2D;
class Transform;

/// The picture at a content path, shared while anyone shows it; null (with a warning) when it
/// cannot be read, and null for an empty path.
std::shared_ptr<Texture2D> LoadChestPicture(const std::string& picture);

/// Puts a UI element where another one shows (UI shows at its layout plus its transform).
void PlaceOver(Transform* moving, const Transform* target);
/// The transform position at which `moving` shows over `target`, for a move tween.
Vector3 PositionOver(const Transform* moving, const Transform* target);

/// Switches a camera and its object together; nothing for a camera that is gone.
void ShowCamera(const Ref<Camera>& cam, bool on);
/// A uniform local scale; nothing for a missing transform.
void SetScale(Transform* t, float s);

}  // namespace kl
