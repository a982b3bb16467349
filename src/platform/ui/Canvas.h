#pragma once
/// Canvases: the root of a UI tree and how it reaches the screen. Screen-space canvases cover the
/// screen (or their camera's picture); world-space canvases are placed by their Transform, one
/// canvas unit to one world unit, and seen through the main camera.

#include <optional>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"
#include "platform/ui/RectTransform.h"

namespace kl {

class Camera;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas final : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    /// The camera of ScreenSpaceCamera canvases; world-space canvases use it too when set.
    Ref<Camera> worldCamera;
    float planeDistance = 100;
    /// Higher draws on top. Nested canvases keep their root's order unless overrideSorting.
    int sortingOrder = 0;
    bool overrideSorting = false;

    bool IsRootCanvas() const;
    Canvas* RootCanvas() const;
    /// Screen pixels per canvas unit (from a CanvasScaler beside the canvas, else 1).
    float ScaleFactor() const;
    /// Size in canvas units: the screen divided by the scale factor (world space: its rectangle).
    Vector2 CanvasSize() const;
    /// Pixels of what the canvas covers: the screen, or its camera's picture.
    Vector2 ScreenSize() const;
    /// Sort key used for drawing and hits: overlays above the rest, then by sorting order.
    int EffectiveSortingOrder() const;
    /// A point of the root canvas's space to screen pixels; none when behind the camera.
    std::optional<Vector2> CanvasToScreen(Vector2 canvasPoint) const;
    /// Screen pixels to the root canvas's space (screen-space canvases; world space: none).
    std::optional<Vector2> ScreenToCanvasPoint(Vector2 screen) const;

    /// Adds the RectTransform a canvas needs when the object has none.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    const Camera* ViewCamera() const;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

/// Scales a canvas for the screen: with ScaleWithScreenSize the reference resolution maps onto
/// the screen, blending between matching the width (0) and the height (1) logarithmically.
class CanvasScaler final : public Component {
public:
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0;
    float scaleFactor = 1;  // ConstantPixelSize

    float ScaleFor(Vector2 screenSize) const;
};

/// The screen corners of a UI element (bottom-left, top-left, top-right, bottom-right); false when it
/// is on no canvas or behind the camera.
bool ScreenCornersOf(const RectTransform& rect, Quad2& out);
/// The same for corners already in the canvas's space (of an element under `canvas`).
bool ScreenCornersOf(const Canvas& canvas, const Quad2& corners, Quad2& out);
bool PointInQuad(const Quad2& quad, Vector2 p);

}  // namespace kl
