#include "shop/ProductPicture.h"

#include <map>
#include <memory>

#include "platform/assets/ContentPath.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace kl {

KL_REGISTER_TYPE(ProductPicture, "ProductPicture") {
    b.Field("picture", &ProductPicture::picture);
}

void ProductPicture::Awake() {
    Image* image = GetComponent<Image>();
    if (!image || picture.empty()) return;
    if (auto texture = Load(picture)) image->sprite = std::move(texture);
}

std::shared_ptr<Texture2D> ProductPicture::Load(const std::string& picture) {
    // Tiles share pictures for as long as one of them shows it.
    static std::map<std::string, std::weak_ptr<Texture2D>> loaded;
    if (auto cached = loaded[picture].lock()) return cached;
    std::string error;
    const auto file = Content::Resolve(picture, error);
    std::shared_ptr<Texture2D> texture = file.empty() ? nullptr : Texture2D::LoadPng(file.string(), error);
    if (!texture) {
        Log::Warning("Shop picture '{}' not shown: {}", picture, error);
        return nullptr;
    }
    loaded[picture] = texture;
    return texture;
}

}  // namespace kl
