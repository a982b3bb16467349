#pragma once
/// What a canvas draws: images (a picture or a plain colour, optionally filled), raw images (any
/// texture, e.g. a camera's render texture) and texts. Graphics need a RectTransform beside them.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/math/Math.h"
#include "platform/render/Texture.h"
#include "platform/ui/RectTransform.h"

namespace kl {

class Canvas;

/// A vertex of UI geometry in the element's own space, with its picture coordinate (0..1, y up).
struct UIVertex {
    Vector2 position;
    Vector2 uv;
};

class Graphic : public Behaviour {
public:
    Color color = Color::White();
    /// Hit by the pointer (the top-most raycast target under it takes the press).
    bool raycastTarget = true;

    /// The colour drawn: colour × the tint that a button puts on it.
    Color DrawColor() const { return color * tint_; }
    void SetTint(const Color& tint) { tint_ = tint; }
    Color Tint() const { return tint_; }

    RectTransform* GetRectTransform() const { return GetComponent<RectTransform>(); }
    Canvas* GetCanvas() const;
    /// Adds the RectTransform a graphic needs when the object has none.
    void Awake() override;

private:
    Color tint_ = Color::White();
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
/// Horizontal: Left, Right. Vertical: Bottom, Top. Radial360: Bottom, Right, Top, Left.
enum class FillOrigin { Left = 0, Bottom = 0, Right = 1, Top = 1 };

class Image final : public Graphic {
public:
    /// Null draws the plain colour.
    std::shared_ptr<Texture2D> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;
    /// Rounds the corners (canvas units, at most half the shorter side). Half the shorter side or
    /// more makes a pill, or a disc for a square; a radial fill then follows the ellipse.
    float cornerRadius = 0;

    /// Triangles (three vertices each) covering what is shown, in own space.
    void BuildGeometry(std::vector<UIVertex>& out) const;
};

class RawImage final : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold };
enum class HorizontalWrapMode { Wrap, Overflow };

class Text final : public Graphic {
public:
    Text() { raycastTarget = false; }
    std::string text;
    /// Font family file stem; the bold style adds "-Bold".
    std::string font = "DejaVuSans";
    int fontSize = 40;  // canvas units
    FontStyle fontStyle = FontStyle::Bold;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    float lineSpacing = 1;
    /// A darker copy drawn below the text, offset by outlineOffset canvas units (zero alpha: none).
    Color shadowColor = Color(0, 0, 0, 0);
    Vector2 shadowOffset{0, -3};
};

}  // namespace kl
