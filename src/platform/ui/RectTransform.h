#pragma once
/// Layout of a UI element inside its parent's rectangle: anchors (fractions of the parent's
/// rectangle), a pivot (fraction of its own), a size delta and an anchored position. A component
/// beside the object's Transform; the Transform's local position (x, y), rotation about Z and scale
/// (x, y) are applied on top, about the pivot, so tweens of those move and pulse UI too.

#include <array>
#include <glm/mat3x3.hpp>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    Vector2 Min() const { return {x, y}; }
    Vector2 Max() const { return {x + width, y + height}; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vector2 Size() const { return {width, height}; }
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// Corners bottom-left, top-left, top-right, bottom-right.
using Quad2 = std::array<Vector2, 4>;

/// A 2D affine matrix applied to a point.
inline Vector2 Apply(const glm::mat3& m, Vector2 p) {
    const glm::vec3 r = m * glm::vec3(p, 1);
    return {r.x, r.y};
}

class RectTransform final : public Component {
public:
    /// Adds a rect to `go` pinned at one anchor point, at `position` from it, of `size`.
    static RectTransform* AddPinned(GameObject* go, Vector2 anchor, Vector2 position, Vector2 size);

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    enum class Axis { Horizontal, Vertical };

    /// Own rectangle in own space: the origin is the pivot.
    Rect GetRect() const;
    /// Changes the size delta so the rectangle gets this size with the anchors it has.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    /// Anchors at the parent's corners, no offsets: fills the parent.
    void Stretch();

    /// The parent element's rectangle in the parent's own space (a root element: the canvas size,
    /// or its own size when it has no canvas).
    Rect ParentRect() const;
    RectTransform* ParentRectTransform() const;
    /// Own space to the parent's space.
    glm::mat3 LocalToParentMatrix() const;
    /// Own space to the root canvas's space (origin at the root canvas's bottom-left corner).
    glm::mat3 LocalToCanvasMatrix() const;
    /// The corners in the root canvas's space.
    Quad2 CanvasCorners() const;
    /// Where the pivot is in the root canvas's space.
    Vector2 CanvasPosition() const { return Apply(LocalToCanvasMatrix(), {0, 0}); }
    /// Moves the element (through its anchored position) so its pivot lands on a point of the root
    /// canvas's space; with Canvas::ScreenToCanvasPoint this puts UI over a projected world point.
    void SetCanvasPosition(Vector2 canvasPoint);

    /// Own rectangle and own space to the root canvas's space (what GetRect and
    /// LocalToCanvasMatrix give), found climbing to the canvas once.
    struct Placement {
        Rect rect;
        glm::mat3 toCanvas;
    };
    Placement Placed() const;
    /// The same from the parent element's placement (null when the parent has none): a walk down
    /// the tree hands each child its parent's, so no element climbs to its canvas again.
    Placement PlacedIn(const Placement* parent) const;
    /// The corners of a placement in the root canvas's space (CanvasCorners, handed the placement).
    static Quad2 CornersOf(const Placement& placement);

private:
    bool IsCanvasRoot() const;
    // The same sums for every way in: `parentRect` is the parent element's, null without one.
    Rect RectIn(const Rect* parentRect) const;
    glm::mat3 ToParent(const Rect& own, const Rect* parentRect) const;
};

}  // namespace kl
