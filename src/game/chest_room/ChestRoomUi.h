#pragma once
// Small UI helpers of the chest loop: its key pictures and moves between UI elements.

#include <memory>
#include <string>

#include "platform/math/Math.h"

namespace kl {

class Texture2D;
class Transform;

/// The picture at a content path, shared while anyone shows it; null (with a warning) when it
/// cannot be read, and null for an empty path.
std::shared_ptr<Texture2D> LoadChestPicture(const std::string& picture);

/// Puts a UI element where another one shows (UI shows at its layout plus its transform).
void PlaceOver(Transform* moving, const Transform* target);
/// The transform position at which `moving` shows over `target`, for a move tween.
Vector3 PositionOver(const Transform* moving, const Transform* target);

}  // namespace kl
