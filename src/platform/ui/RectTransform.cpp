/*
 * Computes where a UI element lies, from its anchors, pivot and Transform, in its parent's space
 * and in the root canvas's space. RectIn gives the size and ToParent the matrix; the public
 * methods feed both with the parent's rectangle, found by climbing the ancestors. Placed climbs
 * once and carries rectangle and matrix together, while PlacedIn does one step from a parent
 * placement the caller already has. Results are not stored, so a changed anchor or size shows at
 * the next call.
 */
#include "platform/ui/RectTransform.h"

#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Canvas.h"

namespace kl {
namespace {

glm::mat3 Translation(Vector2 t) {
    glm::mat3 m(1.0f);
    m[2] = glm::vec3(t, 1);
    return m;
}

glm::mat3 RotationScale(float degrees, Vector2 s) {
    const float a = degrees * Mathf::Deg2Rad, c = std::cos(a), sn = std::sin(a);
    glm::mat3 m(1.0f);
    // The columns are the images of the x and y axes, scaled first and then turned: 90 degrees
    // with scale (2, 1) sends x to (0, 2) and y to (-1, 0).
    m[0] = glm::vec3(c * s.x, sn * s.x, 0);
    m[1] = glm::vec3(-sn * s.y, c * s.y, 0);
    return m;
}

}  // namespace

bool RectTransform::IsCanvasRoot() const {
    const Canvas* canvas = GetComponent<Canvas>();
    return canvas && canvas->IsRootCanvas() && canvas->renderMode != RenderMode::WorldSpace;
}

RectTransform* RectTransform::ParentRectTransform() const {
    const Transform* parent = GetTransform()->Parent();
    return parent ? parent->GetGameObject()->GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::ParentRect() const {
    if (const RectTransform* parent = ParentRectTransform()) return parent->GetRect();
    return {0, 0, 0, 0};
}

Rect RectTransform::GetRect() const {
    if (const RectTransform* parent = ParentRectTransform()) {
        const Rect p = parent->GetRect();
        return RectIn(&p);
    }
    return RectIn(nullptr);
}

Rect RectTransform::RectIn(const Rect* parentRect) const {
    Vector2 size = sizeDelta;
    if (IsCanvasRoot()) {
        size = GetComponent<Canvas>()->CanvasSize();
    } else if (parentRect) {
        // The anchors' span of the parent comes on top of the size delta: anchors 0.25 to 0.75 in
        // a 400 wide parent give 200, and a delta of 20 makes 220.
        size += (anchorMax - anchorMin) * parentRect->Size();
    }
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = axis == Axis::Horizontal ? 0 : 1;
    const float parentSize = ParentRect().Size()[i];
    // The inverse of the sum in RectIn: to be 300 wide while stretched over a 400 wide parent, the
    // delta becomes -100. Without a parent element the parent size is zero and the delta is the
    // size itself.
    sizeDelta[i] = size - (anchorMax[i] - anchorMin[i]) * parentSize;
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

glm::mat3 RectTransform::LocalToParentMatrix() const {
    if (const RectTransform* parent = ParentRectTransform()) {
        const Rect p = parent->GetRect();
        return ToParent(RectIn(&p), &p);
    }
    return ToParent(RectIn(nullptr), nullptr);
}

glm::mat3 RectTransform::ToParent(const Rect& own, const Rect* parentRect) const {
    const Transform* t = GetTransform();
    const Vector3 lp = t->LocalPosition();
    const Vector3 ls = t->LocalScale();
    const float rz = t->LocalEulerAngles().z;
    // The root canvas's own space starts at its bottom-left corner.
    if (IsCanvasRoot()) return Translation(-own.Min());
    Vector2 pivotInParent = anchoredPosition;
    if (parentRect) {
        const Rect& p = *parentRect;
        const Vector2 lo = p.Min() + anchorMin * p.Size();
        const Vector2 hi = p.Min() + anchorMax * p.Size();
        // The pivot fraction picks the reference point between the anchors. In a centred 400 wide
        // parent, anchors 0 and 1 lie at -200 and 200, so a pivot of 0.5 refers to 0.
        pivotInParent += lo + (hi - lo) * pivot;
    }
    // The product works right to left: scale and turn about the origin, which is the pivot, then
    // move. Swapping the factors would swing the element around its parent's origin.
    return Translation(pivotInParent + Vector2(lp.x, lp.y)) * RotationScale(rz, Vector2(ls.x, ls.y));
}

glm::mat3 RectTransform::LocalToCanvasMatrix() const {
    return Placed().toCanvas;
}

RectTransform::Placement RectTransform::Placed() const {
    if (const RectTransform* parent = ParentRectTransform()) {
        const Placement p = parent->Placed();
        return PlacedIn(&p);
    }
    return PlacedIn(nullptr);
}

RectTransform::Placement RectTransform::PlacedIn(const Placement* parent) const {
    const Rect* parentRect = parent ? &parent->rect : nullptr;
    const Rect own = RectIn(parentRect);
    const glm::mat3 toParent = ToParent(own, parentRect);
    const Canvas* canvas = GetComponent<Canvas>();
    // A root canvas ends the chain: its parent's matrix is left out even if it has one. A nested
    // canvas is placed like an ordinary element.
    if (canvas && canvas->IsRootCanvas()) {
        // World-space roots: canvas space starts at the bottom-left corner too.
        if (canvas->renderMode == RenderMode::WorldSpace) return {own, Translation(-own.Min())};
        return {own, toParent};
    }
    return {own, parent ? parent->toCanvas * toParent : toParent};
}

void RectTransform::SetCanvasPosition(Vector2 canvasPoint) {
    if (IsCanvasRoot()) return;
    const RectTransform* parent = ParentRectTransform();
    const glm::mat3 toParent = parent ? glm::inverse(parent->LocalToCanvasMatrix()) : glm::mat3(1.0f);
    const Vector2 wanted = Apply(toParent, canvasPoint);
    // Only the difference from the present pivot is added, so anchors and the Transform's local
    // position keep their share. The parent's matrix must be invertible, so no ancestor below the
    // canvas may have zero scale.
    anchoredPosition += wanted - Apply(LocalToParentMatrix(), {0, 0});
}

Quad2 RectTransform::CanvasCorners() const {
    return CornersOf(Placed());
}

Quad2 RectTransform::CornersOf(const Placement& placement) {
    const Rect& r = placement.rect;
    const glm::mat3& m = placement.toCanvas;
    return {Apply(m, {r.x, r.y}), Apply(m, {r.x, r.y + r.height}), Apply(m, r.Max()),
            Apply(m, {r.x + r.width, r.y})};
}

RectTransform* RectTransform::AddPinned(GameObject* go, Vector2 anchor, Vector2 position, Vector2 size) {
    auto* rt = go->AddComponent<RectTransform>();
    // Equal anchors span nothing, so the size delta is the size itself.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
}

}  // namespace kl
