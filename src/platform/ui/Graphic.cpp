/*
 * Turns an image element's rectangle and fill settings into triangles in the element's own space,
 * with the pivot at the origin. BuildGeometry reads the rectangle from the RectTransform beside
 * it, shrinks it to the sprite's aspect if asked, then covers all or part of it with a quad or a
 * rounded fan, or sweeps a fan about the centre for a radial fill. Picture coordinates are
 * measured against the fitted rectangle, so a partial fill crops the picture instead of squeezing
 * it. Vertices are appended; those already in the output stay.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ui/Canvas.h"

namespace kl {
namespace {

// The quad winds clockwise while the rounded fan winds counter-clockwise, so a triangle's facing
// carries no meaning here.
void PushQuad(std::vector<UIVertex>& out, const Rect& r, const Rect& uv) {
    const UIVertex bl{r.Min(), uv.Min()}, tl{{r.x, r.y + r.height}, {uv.x, uv.y + uv.height}};
    const UIVertex tr{r.Max(), uv.Max()}, br{{r.x + r.width, r.y}, {uv.x + uv.width, uv.y}};
    out.insert(out.end(), {bl, tl, tr, bl, tr, br});
}

// Where the ray from the centre at `angle` (radians, counter-clockwise from +X) leaves the rectangle.
Vector2 OnRectBoundary(const Rect& r, float angle) {
    const Vector2 c = r.Center(), half = r.Size() * 0.5f;
    const Vector2 d(std::cos(angle), std::sin(angle));
    // Distances along the ray to the vertical and the horizontal side; the nearer one is hit
    // first. In a 200 x 100 rectangle at 45 degrees they are about 141 and 71, so the ray leaves
    // through the top at (50, 50) from the centre. A ray parallel to a side gets infinity and
    // never picks it.
    const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : Mathf::Infinity;
    const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : Mathf::Infinity;
    return c + d * std::min(tx, ty);
}

constexpr int kArcSteps = 8;
constexpr size_t kOutlinePoints = 4 * (kArcSteps + 1);

// Points around a rectangle with rounded corners, counter-clockwise from the bottom-right corner's
// arc; `radius` is already clamped to half the shorter side.
std::array<Vector2, kOutlinePoints> RoundedOutline(const Rect& r, float radius) {
    const Vector2 centres[4] = {{r.x + r.width - radius, r.y + radius},
                                {r.x + r.width - radius, r.y + r.height - radius},
                                {r.x + radius, r.y + r.height - radius},
                                {r.x + radius, r.y + radius}};
    std::array<Vector2, kOutlinePoints> out;
    size_t n = 0;
    for (int c = 0; c < 4; ++c) {
        const float start = -Mathf::PI / 2 + static_cast<float>(c) * Mathf::PI / 2;
        // Both ends of each arc are included, 9 points per corner, so joining one arc's last point
        // to the next arc's first draws the straight side between them.
        for (int i = 0; i <= kArcSteps; ++i) {
            const float a = start + static_cast<float>(i) / kArcSteps * Mathf::PI / 2;
            out[n++] = centres[c] + Vector2(std::cos(a), std::sin(a)) * radius;
        }
    }
    return out;
}

}  // namespace

Canvas* Graphic::GetCanvas() const {
    return GetComponentInParent<Canvas>(true);
}

void Graphic::Awake() {
    if (!GetRectTransform()) GetGameObject()->AddComponent<RectTransform>();
}

void Image::BuildGeometry(std::vector<UIVertex>& out) const {
    const RectTransform* rt = GetRectTransform();
    if (!rt) return;
    Rect r = rt->GetRect();
    if (preserveAspect && sprite && sprite->Height() > 0 && r.height > 0) {
        const float want = static_cast<float>(sprite->Width()) / static_cast<float>(sprite->Height());
        // A square sprite in a 200 x 100 rectangle wants 1 and the rectangle has 2, so the width
        // shrinks to 100 and x moves by 50 to stay centred.
        if (r.width / r.height > want) {
            const float w = r.height * want;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
        } else {
            const float h = r.width / want;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
        }
    }
    auto toUv = [&](Vector2 p) {
        return Vector2(r.width > 0 ? (p.x - r.x) / r.width : 0, r.height > 0 ? (p.y - r.y) / r.height : 0);
    };
    const float maxRadius = std::min(r.width, r.height) * 0.5f;
    // A fan from the centre over the rounded outline of `part`.
    auto pushRounded = [&](const Rect& part) {
        // The radius is limited by the part, not the whole image: a 10 wide strip of a 40 high
        // image gets at most 5. An empty part or a radius of zero or less falls back to the plain
        // quad.
        const float radius = std::min(cornerRadius, std::min(part.width, part.height) * 0.5f);
        if (radius <= 0) {
            PushQuad(out, part,
                     {toUv(part.Min()).x, toUv(part.Min()).y, part.width / std::max(r.width, 1e-6f),
                      part.height / std::max(r.height, 1e-6f)});
            return;
        }
        const std::array<Vector2, kOutlinePoints> outline = RoundedOutline(part, radius);
        const UIVertex centre{part.Center(), toUv(part.Center())};
        for (size_t i = 0; i < outline.size(); ++i) {
            const Vector2 a = outline[i], b = outline[(i + 1) % outline.size()];
            out.insert(out.end(), {centre, {a, toUv(a)}, {b, toUv(b)}});
        }
    };
    if (type == ImageType::Simple) {
        pushRounded(r);
        return;
    }
    const float amount = Mathf::Clamp01(fillAmount);
    // Besides drawing nothing, this keeps zero out of the radial case, which divides by the amount
    // and by the sweep.
    if (amount <= 0) return;
    switch (fillMethod) {
        case FillMethod::Horizontal: {
            Rect part = r;
            part.width = r.width * amount;
            // The far origin keeps the right edge fixed: a quarter of a 200 wide image is 50 wide
            // and starts 150 in.
            if (fillOrigin == 1) part.x = r.x + r.width - part.width;
            pushRounded(part);
            return;
        }
        case FillMethod::Vertical: {
            Rect part = r;
            part.height = r.height * amount;
            if (fillOrigin == 1) part.y = r.y + r.height - part.height;
            pushRounded(part);
            return;
        }
        case FillMethod::Radial360: {
            // A fan from the centre, starting at the origin's edge and sweeping `amount` of a turn.
            const float starts[4] = {-Mathf::PI / 2, 0, Mathf::PI / 2, Mathf::PI};
            const float start = starts[std::clamp(fillOrigin, 0, 3)];
            const float sweep = amount * 2 * Mathf::PI * (fillClockwise ? -1.0f : 1.0f);
            // A round image fills along its ellipse instead of its rectangle.
            const bool round = cornerRadius > 0 && cornerRadius >= maxRadius;
            auto boundary = [&](float angle) {
                if (!round) return OnRectBoundary(r, angle);
                return r.Center() + Vector2(std::cos(angle) * r.width, std::sin(angle) * r.height) * 0.5f;
            };
            // At most 65 even stops and three per corner: room on the stack, none on the heap.
            std::array<float, 65 + 4 * 3> angles;
            size_t stops = 0;
            // Steps shrink with the amount to keep the arc equally fine: a quarter turn takes 16
            // steps, hence 17 stops.
            const int steps = std::clamp(static_cast<int>(std::ceil(64 * amount)), 1, 64);
            for (int i = 0; i <= steps; ++i) angles[stops++] = static_cast<float>(i) / steps;
            // Corners as extra stops, so the fan follows the rectangle exactly.
            const Vector2 half = r.Size() * 0.5f;
            for (const Vector2 corner : {Vector2(1, 1), Vector2(-1, 1), Vector2(-1, -1), Vector2(1, -1)}) {
                if (round) break;
                float a = std::atan2(corner.y * half.y, corner.x * half.x);
                // Stops are fractions of the sweep, so a whole turn is 1 / amount long. For a
                // square half filled clockwise from the bottom, the bottom-left corner gives 0.25
                // and is kept; the top-right gives -0.75, becomes 1.25 after the shift by 2, and
                // is dropped as outside the sweep.
                float t = (a - start) / sweep;
                t -= std::floor(t * amount) / amount;  // bring into one turn
                for (float k = -1; k <= 1; ++k) {
                    const float tk = t + k / amount;
                    if (tk > 0 && tk < 1) angles[stops++] = tk;
                }
            }
            // Corners were added after the even stops, and the fan joins neighbours, so they must
            // be in order. Only the first `stops` entries hold values.
            std::sort(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(stops));
            const UIVertex centre{r.Center(), {0.5f, 0.5f}};
            for (size_t i = 0; i + 1 < stops; ++i) {
                const Vector2 a = boundary(start + sweep * angles[i]);
                const Vector2 b = boundary(start + sweep * angles[i + 1]);
                out.insert(out.end(), {centre, {a, toUv(a)}, {b, toUv(b)}});
            }
            return;
        }
    }
}

}  // namespace kl
