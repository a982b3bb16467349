/*
 * Loads key pictures, lines up UI elements and switches cameras and scales for the rest of the
 * chest code. Apart from the picture cache it keeps no state.
 */
#include "game/chest_room/ChestRoomUi.h"

#include <map>

#include "platform/assets/ContentPath.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "platform/ui/RectTransform.h"

namespace kl {

std::shared_ptr<Texture2D> LoadChestPicture(const std::string& picture) {
    if (picture.empty()) return nullptr;
    // Weak entries share a picture without keeping it alive. A failed load leaves its entry empty,
    // so the next call tries, and warns, again.
    static std::map<std::string, std::weak_ptr<Texture2D>> loaded;
    if (auto cached = loaded[picture].lock()) return cached;
    std::string error;
    const auto file = Content::Resolve(picture, error);
    auto texture = file.empty() ? nullptr : Texture2D::LoadPng(file.string(), error);
    if (!texture) {
        Log::Warning("Key picture '{}' not shown: {}", picture, error);
        return nullptr;
    }
    loaded[picture] = texture;
    return texture;
}

// Both pointers must be non-null; PlaceOver checks them first. With canvas positions (100, 50) for
// moving and (400, 250) for target the offset is (300, 200), added to moving's own position so
// that its z stays.
Vector3 PositionOver(const Transform* moving, const Transform* target) {
    const auto* a = moving->GetGameObject()->GetComponent<RectTransform>();
    const auto* b = target->GetGameObject()->GetComponent<RectTransform>();
    if (!a || !b) return target->Position();
    const Vector2 d = b->CanvasPosition() - a->CanvasPosition();
    return moving->Position() + Vector3(d.x, d.y, 0);
}

void PlaceOver(Transform* moving, const Transform* target) {
    if (moving && target) moving->SetPosition(PositionOver(moving, target));
}

void ShowCamera(const Ref<Camera>& cam, bool on) {
    if (Camera* c = cam.Get()) {
        c->GetGameObject()->SetActive(on);
        c->SetEnabled(on);
    }
}

void SetScale(Transform* t, float s) {
    if (t) t->SetLocalScale(Vector3(s));
}

}  // namespace kl
