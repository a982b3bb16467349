/*
 * Converts points between canvas units and screen pixels and settles a canvas's scale, size and
 * sorting order. Scale and conversion climb to the outermost canvas first, so a nested canvas
 * shares its root's mode and scale. CanvasToScreen multiplies by the scaler's factor in the
 * screen-space modes and projects through a camera in world space. The corner helpers build on it,
 * and the event system tests their quads against the pointer. Enabling a canvas registers it there
 * and disabling takes it out.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/InputState.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"

namespace kl {

bool Canvas::IsRootCanvas() const {
    const GameObject* parent = GetGameObject()->Parent();
    return !parent || !parent->GetComponentInParent<Canvas>(true);
}

Canvas* Canvas::RootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // Climbing goes on after a match, so the outermost canvas wins: with A above B above C, a call
    // on C returns A. Without a canvas above, it returns itself.
    for (GameObject* o = GetGameObject()->Parent(); o; o = o->Parent())
        if (Canvas* c = o->GetComponent<Canvas>()) root = c;
    return root;
}

const Camera* Canvas::ViewCamera() const {
    if (const Camera* c = worldCamera.Get()) return c;
    // Only world space falls back to the main camera. A camera canvas with none set gets null, and
    // ScreenSize then uses the whole screen.
    return renderMode == RenderMode::WorldSpace ? Camera::Main() : nullptr;
}

Vector2 Canvas::ScreenSize() const {
    if (renderMode == RenderMode::ScreenSpaceCamera)
        if (const Camera* c = ViewCamera())
            return {static_cast<float>(c->PixelWidth()), static_cast<float>(c->PixelHeight())};
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}

float Canvas::ScaleFactor() const {
    const Canvas* root = RootCanvas();
    if (root->renderMode == RenderMode::WorldSpace) return 1;
    const CanvasScaler* scaler = root->GetComponent<CanvasScaler>();
    return scaler ? scaler->ScaleFor(root->ScreenSize()) : 1.0f;
}

Vector2 Canvas::CanvasSize() const {
    if (renderMode == RenderMode::WorldSpace || !IsRootCanvas()) {
        const RectTransform* rect = GetComponent<RectTransform>();
        return rect ? rect->sizeDelta : Vector2(0);
    }
    // The floor keeps a scale of 0 from dividing by zero. A 1080 pixel wide screen at scale 0.5
    // gives 2160 units.
    return ScreenSize() / std::max(1e-4f, ScaleFactor());
}

int Canvas::EffectiveSortingOrder() const {
    const Canvas* root = RootCanvas();
    const int order = overrideSorting ? sortingOrder : root->sortingOrder;
    // Overlays draw after every camera and world canvas.
    return root->renderMode == RenderMode::ScreenSpaceOverlay ? order + (1 << 20) : order;
}

std::optional<Vector2> Canvas::CanvasToScreen(Vector2 p) const {
    const Canvas* root = RootCanvas();
    if (root->renderMode != RenderMode::WorldSpace) return p * root->ScaleFactor();
    const Camera* camera = root->ViewCamera();
    const RectTransform* rect = root->GetComponent<RectTransform>();
    if (!camera || !rect) return std::nullopt;
    const Rect r = rect->GetRect();
    // The point counts from the rectangle's minimum corner, so adding Min moves it into the
    // transform's local space: with Min (-50, -50), point (0, 0) becomes (-50, -50).
    const Vector3 world = root->GetTransform()->TransformPoint(Vector3(p + r.Min(), 0));
    const Vector3 s = camera->WorldToScreenPoint(world);
    if (s.z <= camera->nearClipPlane * 0.5f) return std::nullopt;
    return Vector2(s.x, s.y);
}

std::optional<Vector2> Canvas::ScreenToCanvasPoint(Vector2 screen) const {
    const Canvas* root = RootCanvas();
    if (root->renderMode == RenderMode::WorldSpace) return std::nullopt;
    return screen / std::max(1e-4f, root->ScaleFactor());
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) GetGameObject()->AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    EventSystem::Current().Add(this);
}
void Canvas::OnDisable() {
    EventSystem::Current().Remove(this);
}

float CanvasScaler::ScaleFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // Blending logarithms makes opposite changes cancel: twice the reference width and half its
    // height give 1 and -1, so a match of 0.5 yields 2^0 = 1, where averaging the ratios would
    // yield 1.25.
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    return std::exp2(Mathf::LerpUnclamped(logW, logH, Mathf::Clamp01(matchWidthOrHeight)));
}

bool ScreenCornersOf(const RectTransform& rect, Quad2& out) {
    const Canvas* canvas = rect.GetComponentInParent<Canvas>(true);
    return canvas && ScreenCornersOf(*canvas, rect.CanvasCorners(), out);
}

bool ScreenCornersOf(const Canvas& canvas, const Quad2& corners, Quad2& out) {
    for (size_t i = 0; i < 4; ++i) {
        const auto s = canvas.CanvasToScreen(corners[i]);
        // One corner without a screen position rejects the whole quad; `out` may already be partly
        // written.
        if (!s) return false;
        out[i] = *s;
    }
    return true;
}

bool PointInQuad(const Quad2& q, Vector2 p) {
    // Inside when on the same side of all four edges (either winding, so mirrored elements work).
    int positive = 0, negative = 0;
    for (size_t i = 0; i < 4; ++i) {
        const Vector2 a = q[i], b = q[(i + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // A point exactly on an edge gives 0 and counts for neither side, so edges belong to the
        // quad.
        positive += cross > 0;
        negative += cross < 0;
    }
    if (positive == 0 && negative == 0) return false;  // no area
    return positive == 0 || negative == 0;
}

}  // namespace kl
