/*
 * Loads tile pictures from PNG content and shares each texture among the tiles that show it.
 * Prefetch starts a decode on a worker and records it by content path; Load first looks for a live
 * texture, then for such a read, and otherwise reads the file itself. Awake uses Load to fill the
 * Image on its own object.
 */
#include "shop/ProductPicture.h"

#include <map>
#include <memory>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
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
    // On failure the Image keeps the sprite it had.
    if (auto texture = Load(picture)) image->sprite = std::move(texture);
}

namespace {
// Tiles share pictures for as long as one of them shows it.
std::map<std::string, std::weak_ptr<Texture2D>>& LoadedPictures() {
    // Weak pointers let a texture go with its last user; the expired entry stays and is
    // overwritten by the next successful Load.
    static std::map<std::string, std::weak_ptr<Texture2D>> loaded;
    return loaded;
}

struct PictureRead {
    std::string file;  // as resolved when the read began
    std::shared_ptr<WorkTask> task;
    std::shared_ptr<DecodedPicture> picture;
};
// Reads begun ahead, until a Load takes them.
std::map<std::string, PictureRead>& PicturesBeingRead() {
    static std::map<std::string, PictureRead> reading;
    return reading;
}
}  // namespace

std::shared_ptr<Texture2D> ProductPicture::Load(const std::string& picture) {
    if (auto cached = LoadedPictures()[picture].lock()) return cached;
    std::string error;
    std::shared_ptr<Texture2D> texture;
    const auto file = Content::Resolve(picture, error);
    PictureRead begun;
    // The read is taken out of the map before its outcome is known, so it is used at most once. If
    // it failed, this Load returns null and the next one reads the file directly.
    if (auto read = PicturesBeingRead().find(picture); read != PicturesBeingRead().end()) {
        begun = std::move(read->second);
        PicturesBeingRead().erase(read);
    }
    // The path is compared because the same content path may resolve to another file by now; a
    // read of the old file is then dropped.
    if (!file.empty() && begun.task && begun.file == file.string()) {
        // The pixels may be moved out only after Wait, since the worker writes them until then.
        if (begun.task->Wait())
            texture = Texture2D::FromDecoded(std::move(*begun.picture), error);
        else
            error = "reading the picture failed";
    } else if (!file.empty()) {
        texture = Texture2D::LoadPng(file.string(), error);
    }
    if (!texture) {
        Log::Warning("Shop picture '{}' not shown: {}", picture, error);
        return nullptr;
    }
    LoadedPictures()[picture] = texture;
    return texture;
}

void ProductPicture::Prefetch(const std::string& picture) {
    // Skips pictures already loaded or already being read, so a path has at most one read pending.
    if (picture.empty() || LoadedPictures()[picture].lock() || PicturesBeingRead().contains(picture)) return;
    AssetSystem* assets = Engine::Current().FindSystem<AssetSystem>();
    std::string error;
    const auto file = Content::Resolve(picture, error);
    if (!assets || file.empty()) return;  // Load reads it then, and says what is wrong
    auto decoded = std::make_shared<DecodedPicture>();
    auto task =
        assets->RunOnWorker([decoded, path = file.string()] { *decoded = Texture2D::DecodePng(path); });
    PicturesBeingRead()[picture] = {file.string(), std::move(task), std::move(decoded)};
}

}  // namespace kl
