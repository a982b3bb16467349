/*
 * Tells the type registry which engine components, fields and enum values content may name, and
 * under which spelling. Most fields are a name tied to a member; a renderer's mesh and colour and
 * an animator's controller have no plain value to point at, so they get hand-written read, write
 * and copy functions. Meshes and controllers come from shared sources, so components naming the
 * same one hold the same object. A failed read reports through the context and leaves the
 * component as it was.
 */
#include "platform/assets/EngineTypes.h"

#include <map>
#include <mutex>
#include "platform/assets/TypeRegistry.h"

#include "platform/assets/ContentPath.h"
#include "platform/assets/Gltf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Animator.h"
#include "platform/render/AnimatorController.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"
#include "platform/render/TrailRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

// The strings are what content files spell out, so changing one breaks files that use it, while a
// C++ enumerator can be renamed freely as long as its string stays. A new enumerator needs an
// entry here before content can name it.
KL_ENUM(kl::CameraClearFlags, {"Skybox", kl::CameraClearFlags::Skybox},
        {"SolidColor", kl::CameraClearFlags::SolidColor}, {"Depth", kl::CameraClearFlags::Depth},
        {"Nothing", kl::CameraClearFlags::Nothing});
KL_ENUM(kl::CameraRenderType, {"Base", kl::CameraRenderType::Base},
        {"Overlay", kl::CameraRenderType::Overlay});
KL_ENUM(kl::LightType, {"Directional", kl::LightType::Directional}, {"Point", kl::LightType::Point},
        {"Spot", kl::LightType::Spot});
KL_ENUM(kl::LightShadows, {"None", kl::LightShadows::None}, {"Hard", kl::LightShadows::Hard},
        {"Soft", kl::LightShadows::Soft});
KL_ENUM(kl::ShadowCastingMode, {"Off", kl::ShadowCastingMode::Off}, {"On", kl::ShadowCastingMode::On},
        {"TwoSided", kl::ShadowCastingMode::TwoSided}, {"ShadowsOnly", kl::ShadowCastingMode::ShadowsOnly});
KL_ENUM(kl::RenderMode, {"ScreenSpaceOverlay", kl::RenderMode::ScreenSpaceOverlay},
        {"ScreenSpaceCamera", kl::RenderMode::ScreenSpaceCamera}, {"WorldSpace", kl::RenderMode::WorldSpace});
KL_ENUM(kl::ScaleMode, {"ConstantPixelSize", kl::ScaleMode::ConstantPixelSize},
        {"ScaleWithScreenSize", kl::ScaleMode::ScaleWithScreenSize});
KL_ENUM(kl::ImageType, {"Simple", kl::ImageType::Simple}, {"Filled", kl::ImageType::Filled});
KL_ENUM(kl::FillMethod, {"Horizontal", kl::FillMethod::Horizontal}, {"Vertical", kl::FillMethod::Vertical},
        {"Radial360", kl::FillMethod::Radial360});
KL_ENUM(kl::TextAnchor, {"UpperLeft", kl::TextAnchor::UpperLeft},
        {"UpperCenter", kl::TextAnchor::UpperCenter}, {"UpperRight", kl::TextAnchor::UpperRight},
        {"MiddleLeft", kl::TextAnchor::MiddleLeft}, {"MiddleCenter", kl::TextAnchor::MiddleCenter},
        {"MiddleRight", kl::TextAnchor::MiddleRight}, {"LowerLeft", kl::TextAnchor::LowerLeft},
        {"LowerCenter", kl::TextAnchor::LowerCenter}, {"LowerRight", kl::TextAnchor::LowerRight});
KL_ENUM(kl::FontStyle, {"Normal", kl::FontStyle::Normal}, {"Bold", kl::FontStyle::Bold});
KL_ENUM(kl::HorizontalWrapMode, {"Wrap", kl::HorizontalWrapMode::Wrap},
        {"Overflow", kl::HorizontalWrapMode::Overflow});

namespace kl {

namespace {
// A mesh renderer is authored as a primitive and a colour; both live behind the renderer's mesh and
// material, so they are read and copied by hand.
void DescribeMeshLooks(FieldBuilder<MeshRenderer>& b) {
    // Primitive and model are two ways to fill the same mesh member. If a component gives both,
    // the one read last decides.
    FieldInfo primitive;
    primitive.name = "primitive";
    primitive.typeName = "primitive name";
    primitive.read = [](void* o, const Json& j, ReadContext& ctx) {
        PrimitiveType type{};
        // The type test must stay first: asking a JSON value that is not a string for one throws.
        // On a bad name the mesh is left alone, and the message quotes the name, or the kind of
        // value when it was not a string.
        if (!j.is_string() || !PrimitiveTypeFromName(j.get<std::string>(), type)) {
            ctx.Error(
                "expected a primitive name (box, sphere, cylinder, capsule, cone, plane, quad, torus), got " +
                (j.is_string() ? "'" + j.get<std::string>() + "'" : KindOf(j)));
            return;
        }
        // The mesh is shared between the renderers that use the primitive, so changing it through
        // one would show on the others.
        static_cast<MeshRenderer*>(o)->mesh = Mesh::SharedPrimitive(type);
    };
    // Writes null: the name is not recovered from the mesh, so writing a renderer out does not say
    // which primitive it had. The model field below does the same.
    primitive.write = [](const void*) { return Json(); };
    // Hands over the pointer, so the copy draws the same mesh and no geometry is duplicated.
    primitive.copy = [](const void* from, void* to, CopyContext&) {
        static_cast<MeshRenderer*>(to)->mesh = static_cast<const MeshRenderer*>(from)->mesh;
    };
    b.fields.push_back(std::move(primitive));

    // A glTF model from the content instead of a primitive ("models/pine.gltf" or "…#MeshName").
    FieldInfo model;
    model.name = "model";
    model.typeName = "glTF model path";
    model.read = [](void* o, const Json& j, ReadContext& ctx) {
        if (!j.is_string()) {
            ctx.Error("expected a glTF model path, got " + KindOf(j));
            return;
        }
        std::string error;
        // The mesh is replaced only when loading gave one; otherwise the loader's reason is
        // reported and the earlier mesh stays.
        if (auto mesh = SharedGltfMesh(j.get<std::string>(), error))
            static_cast<MeshRenderer*>(o)->mesh = std::move(mesh);
        else
            ctx.Error(error);
    };
    model.write = [](const void*) { return Json(); };
    // Does the same as the primitive's copy, since both stand for one member; running the two in
    // turn gives the same result as one.
    model.copy = [](const void* from, void* to, CopyContext&) {
        static_cast<MeshRenderer*>(to)->mesh = static_cast<const MeshRenderer*>(from)->mesh;
    };
    b.fields.push_back(std::move(model));

    FieldInfo color;
    color.name = "color";
    color.typeName = FieldTraits<Color>::Name();
    color.read = [](void* o, const Json& j, ReadContext& ctx) {
        Color c = Color::White();
        // The colour's read reports problems through the diagnostics, so a grown error count is
        // the sign of failure. Without this test a malformed colour would turn the renderer white,
        // the value c starts with.
        const size_t before = ctx.diag.Errors().size();
        FieldTraits<Color>::Read(j, c, ctx);
        if (ctx.diag.Errors().size() == before) static_cast<MeshRenderer*>(o)->SetOwnColor(c);
    };
    color.write = [](const void* o) {
        // A renderer without a material is written as white.
        auto m = static_cast<const MeshRenderer*>(o)->GetSharedMaterial();
        return FieldTraits<Color>::Write(m ? m->GetColor() : Color::White());
    };
    // Copies the colour value and not the material pointer, so that the target sets its own colour
    // rather than being handed the source's material. With no material on the source, the target
    // is left as it is.
    color.copy = [](const void* from, void* to, CopyContext&) {
        if (auto m = static_cast<const MeshRenderer*>(from)->GetSharedMaterial())
            static_cast<MeshRenderer*>(to)->SetOwnColor(m->GetColor());
    };
    b.fields.push_back(std::move(color));
}
}  // namespace

// The strings are the keys allowed inside a component's "fields" object in a scene or prefab. A
// member left out of the list cannot be set from content: preparing the document reports its name
// as unknown.
KL_REGISTER_TYPE(Camera, "Camera") {
    b.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("renderType", &Camera::renderType)
        .Field("cameraStack", &Camera::cameraStack);
}

// The "type" field lies inside "fields", so it does not clash with the key that names the
// component: {"type": "Light", "fields": {"type": "Point", "range": 12}}.
KL_REGISTER_TYPE(Light, "Light") {
    b.Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range)
        .Field("shadows", &Light::shadows);
}

KL_REGISTER_TYPE(MeshRenderer, "MeshRenderer") {
    b.Field("shadowCastingMode", &MeshRenderer::shadowCastingMode)
        .Field("receiveShadows", &MeshRenderer::receiveShadows);
    // Adds primitive, model and color, which have no members to list above.
    DescribeMeshLooks(b);
}

// Authored in the "components" list, unlike the plain Transform, whose name is refused there.
// Position, rotation and scale still go through the object's "transform" key.
KL_REGISTER_TYPE(RectTransform, "RectTransform") {
    b.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta);
}

KL_REGISTER_TYPE(Canvas, "Canvas") {
    b.Field("renderMode", &Canvas::renderMode)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting);
}

KL_REGISTER_TYPE(CanvasScaler, "CanvasScaler") {
    b.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("scaleFactor", &CanvasScaler::scaleFactor);
}

// Color and raycastTarget are listed here and again for Text; a field meant for both has to be
// added to both lists.
KL_REGISTER_TYPE(Image, "Image") {
    b.Field("color", &Image::color)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillAmount", &Image::fillAmount)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("preserveAspect", &Image::preserveAspect)
        .Field("cornerRadius", &Image::cornerRadius);
}

// Alignment and the other enum fields take the names given at the top, such as "MiddleCenter" or
// "Overflow".
KL_REGISTER_TYPE(Text, "Text") {
    b.Field("text", &Text::text)
        .Field("color", &Text::color)
        .Field("raycastTarget", &Text::raycastTarget)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("alignment", &Text::alignment)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("shadowColor", &Text::shadowColor)
        .Field("shadowOffset", &Text::shadowOffset);
}

KL_REGISTER_TYPE(Button, "Button") {
    b.Field("interactable", &Button::interactable)
        .Field("targetGraphic", &Button::targetGraphic)
        .Field("onClick", &Button::onClick);
}

// The size is particular to the box; isTrigger and center are repeated in the sphere's list, so a
// change to one should be matched in the other.
KL_REGISTER_TYPE(BoxCollider, "BoxCollider") {
    b.Field("isTrigger", &BoxCollider::isTrigger)
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
}

KL_REGISTER_TYPE(SphereCollider, "SphereCollider") {
    b.Field("isTrigger", &SphereCollider::isTrigger)
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius);
}

// These are settings rather than motion: a body's velocity is not among them, so a document that
// tries to give one is refused.
KL_REGISTER_TYPE(Rigidbody, "Rigidbody") {
    b.Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic);
}

// Widths and colours come in start and end pairs under separate keys, so an override can change
// one end and keep the prefab's value for the other.
KL_REGISTER_TYPE(TrailRenderer, "TrailRenderer") {
    b.Field("time", &TrailRenderer::time)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .Field("startWidth", &TrailRenderer::startWidth)
        .Field("endWidth", &TrailRenderer::endWidth)
        .Field("startColor", &TrailRenderer::startColor)
        .Field("endColor", &TrailRenderer::endColor)
        .Field("emitting", &TrailRenderer::emitting);
}

namespace {
// A controller is authored as the content path of its JSON file; every animator naming the same
// file shares one controller.
std::shared_ptr<const AnimatorController> SharedController(const std::string& path, std::string& error) {
    // Held through the read and the parse as well, so two threads asking for the same path cannot
    // both load it: the second waits and then finds it in the cache. The price is that requests
    // for different files wait for one another too.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
    std::lock_guard guard(lock);
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string text;
    // Failures are not cached, so the file is tried again at the next request. A controller that
    // did load stays for the life of the program, and later changes to its file are not picked up.
    if (!Content::ReadText(path, text, error)) return nullptr;
    AnimatorControllerLoad load = ParseAnimatorController(text, path);
    if (!load) {
        error = load.error;
        return nullptr;
    }
    cache[path] = load.controller;
    return load.controller;
}

void DescribeAnimatorController(FieldBuilder<Animator>& b) {
    // Built by hand because the JSON holds a path while the member holds the loaded controller.
    FieldInfo controller;
    controller.name = "controller";
    controller.typeName = "animator controller path";
    controller.read = [](void* o, const Json& j, ReadContext& ctx) {
        // Null is accepted and leaves the controller as it was, so the null that write gives below
        // can be read back without an error.
        if (j.is_null()) return;
        if (!j.is_string()) {
            ctx.Error("expected the content path of an animator controller, got " + KindOf(j));
            return;
        }
        std::string error;
        auto c = SharedController(j.get<std::string>(), error);
        if (!c) {
            ctx.Error(error);
            return;
        }
        // Reached only with a loaded controller, so a bad path cannot clear one set earlier.
        static_cast<Animator*>(o)->controller = std::move(c);
    };
    controller.write = [](const void*) { return Json(); };
    // The copy shares the controller. It is held as const, so neither animator can change it for
    // the other through this pointer.
    controller.copy = [](const void* from, void* to, CopyContext&) {
        static_cast<Animator*>(to)->controller = static_cast<const Animator*>(from)->controller;
    };
    b.fields.push_back(std::move(controller));
}
}  // namespace

// Speed is a plain member; the controller field is added by the function above.
KL_REGISTER_TYPE(Animator, "Animator") {
    b.Field("speed", &Animator::speed);
    DescribeAnimatorController(b);
}

// Empty because the descriptions above are the content. A call to it makes the linker take in this
// object file, which it could otherwise leave out of a static library together with the
// registrations.
void RegisterEngineTypes() {}

}  // namespace kl
