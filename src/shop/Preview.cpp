/*
 * Shows one cart or skin model at a time on a stage and streams the stage to a page picture. Awake
 * connects camera and picture through a shared render texture, and SetPreview switches backdrops,
 * models and animators. PreviewRotator works independently of both, turning its own node each
 * frame.
 */
#include "shop/Preview.h"

#include <algorithm>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace kl {

KL_REGISTER_TYPE(Preview, "Preview") {
    b.Field("cartPreviewObjects", &Preview::cartPreviewObjects)
        .Field("skinPreviewObjects", &Preview::skinPreviewObjects)
        .Field("garage", &Preview::garage)
        .Field("dressRoom", &Preview::dressRoom)
        .Field("previewCamera", &Preview::previewCamera)
        .Field("previewImage", &Preview::previewImage)
        .Field("textureWidth", &Preview::textureWidth)
        .Field("textureHeight", &Preview::textureHeight);
}

KL_REGISTER_TYPE(PreviewRotator, "PreviewRotator") {
    b.Field("speed", &PreviewRotator::speed)
        .Field("overrideRotation", &PreviewRotator::overrideRotation)
        .Field("useZ", &PreviewRotator::useZ)
        .Field("useX", &PreviewRotator::useX);
}

void CartPreviewItemDesc::Describe(FieldBuilder<CartPreviewItemDesc>& b) {
    b.Field("cart", &CartPreviewItemDesc::cart).Field("target", &CartPreviewItemDesc::target);
}

void SkinPreviewItemDesc::Describe(FieldBuilder<SkinPreviewItemDesc>& b) {
    b.Field("character", &SkinPreviewItemDesc::character)
        .Field("target", &SkinPreviewItemDesc::target)
        .Field("anim", &SkinPreviewItemDesc::anim);
}

// Needs both camera and picture; if either is missing, no texture is made and neither is changed.
// Each side is clamped to 16 to 2048 pixels, so 0 becomes 16 and 4000 becomes 2048.
void Preview::Awake() {
    Camera* cam = previewCamera.Get();
    RawImage* image = previewImage.Get();
    if (!cam || !image) return;
    texture_ = std::make_shared<RenderTexture>(std::clamp(textureWidth, 16, 2048),
                                               std::clamp(textureHeight, 16, 2048));
    cam->targetTexture = texture_;
    image->texture = texture_;
}

// Visits every entry, not just the match, because that is what hides the previous product. The
// value of the other kind is ignored: with isCartType true, all skins go off whatever character is
// passed.
void Preview::SetPreview(Cart cart, Character character, bool isCartType) {
    Show(garage, isCartType);
    Show(dressRoom, !isCartType);
    for (const CartPreviewItemDesc& c : cartPreviewObjects) Show(c.target, isCartType && c.cart == cart);
    for (const SkinPreviewItemDesc& s : skinPreviewObjects) {
        const bool on = !isCartType && s.character == character;
        Show(s.target, on);
        if (Animator* a = s.anim.Get()) a->SetEnabled(on);
    }
}

// The flags count only with overrideRotation, and useZ wins when both are set. With neither set
// the axis stays up.
Vector3 PreviewRotator::Axis() const {
    if (overrideRotation) {
        if (useZ) return {0, 0, 1};
        if (useX) return {1, 0, 0};
    }
    return {0, 1, 0};
}

void PreviewRotator::Update() {
    // Scaling by frame time makes the speed independent of frame rate: 20 degrees per second over
    // a 0.05 second frame turns 1 degree.
    GetTransform()->Rotate(Axis(), speed * Time::DeltaTime(), Space::Self);
}

}  // namespace kl
