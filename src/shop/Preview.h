#pragma once
// The shop's preview stage: one model per cart kind and skin, the garage behind carts and the
// dressing room behind skins, seen by the preview camera into a picture on the page.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "shop/Products.h"

namespace kl {

class Animator;
class Camera;
class RawImage;
class RenderTexture;

struct CartPreviewItemDesc {
    Cart cart = CartKind(1);
    Ref<GameObject> target;
    static void Describe(FieldBuilder<CartPreviewItemDesc>& b);
};

struct SkinPreviewItemDesc {
    Character character = SkinKind(1);
    Ref<GameObject> target;
    Ref<Animator> anim;
    static void Describe(FieldBuilder<SkinPreviewItemDesc>& b);
};

class Preview final : public Behaviour {
public:
    std::vector<CartPreviewItemDesc> cartPreviewObjects;
    std::vector<SkinPreviewItemDesc> skinPreviewObjects;
    Ref<GameObject> garage, dressRoom;
    /// The camera that sees the stage and the picture that shows it (both optional).
    Ref<Camera> previewCamera;
    Ref<RawImage> previewImage;
    /// The picture's size in pixels (the camera takes its aspect from it).
    int textureWidth = 540, textureHeight = 400;

    /// Shows one product: a cart in the garage, or a skin in the dressing room with its animator.
    void SetPreview(Cart cart, Character character, bool isCartType);
    void Awake() override;

private:
    std::shared_ptr<RenderTexture> texture_;
};

/// Turns its node about its own up axis (or forward / right with overrideRotation) every frame.
class PreviewRotator final : public Behaviour {
public:
    float speed = 20;  // degrees per second
    bool overrideRotation = false;
    bool useZ = false;
    bool useX = false;

    Vector3 Axis() const;
    void Update() override;
};

}  // namespace kl
