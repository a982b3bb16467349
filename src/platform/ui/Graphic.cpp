#include "platform/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"

namespace kl {
namespace {

void PushQuad(std::vector<UIVertex>& out, const Rect& r, const Rect& uv) {
    const UIVertex bl{r.Min(), uv.Min()}, tl{{r.x, r.y + r.height}, {uv.x, uv.y + uv.height}};
    const UIVertex tr{r.Max(), uv.Max()}, br{{r.x + r.width, r.y}, {uv.x + uv.width, uv.y}};
    out.insert(out.end(), {bl, tl, tr, bl, tr, br});
}

// Where the ray from the centre at `angle` (radians, counter-clockwise from +X) leaves the rectangle.
Vector2 OnRectBoundary(const Rect& r, float angle) {
    const Vector2 c = r.Center(), half = r.Size() * 0.5f;
    const Vector2 d(std::cos(angle), std::sin(angle));
    const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : Mathf::Infinity;
    const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : Mathf::Infinity;
    return c + d * std::min(tx, ty);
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
    if (type == ImageType::Simple) {
        PushQuad(out, r, {0, 0, 1, 1});
        return;
    }
    const float amount = Mathf::Clamp01(fillAmount);
    if (amount <= 0) return;
    switch (fillMethod) {
        case FillMethod::Horizontal: {
            Rect part = r;
            part.width = r.width * amount;
            if (fillOrigin == 1) part.x = r.x + r.width - part.width;
            PushQuad(out, part, {toUv(part.Min()).x, 0, amount, 1});
            return;
        }
        case FillMethod::Vertical: {
            Rect part = r;
            part.height = r.height * amount;
            if (fillOrigin == 1) part.y = r.y + r.height - part.height;
            PushQuad(out, part, {0, toUv(part.Min()).y, 1, amount});
            return;
        }
        case FillMethod::Radial360: {
            // A fan from the centre, starting at the origin's edge and sweeping `amount` of a turn.
            const float starts[4] = {-Mathf::PI / 2, 0, Mathf::PI / 2, Mathf::PI};
            const float start = starts[std::clamp(fillOrigin, 0, 3)];
            const float sweep = amount * 2 * Mathf::PI * (fillClockwise ? -1.0f : 1.0f);
            std::vector<float> angles;
            const int steps = std::max(1, static_cast<int>(std::ceil(64 * amount)));
            for (int i = 0; i <= steps; ++i) angles.push_back(static_cast<float>(i) / steps);
            // Corners as extra stops, so the fan follows the rectangle exactly.
            const Vector2 half = r.Size() * 0.5f;
            for (const Vector2 corner : {Vector2(1, 1), Vector2(-1, 1), Vector2(-1, -1), Vector2(1, -1)}) {
                float a = std::atan2(corner.y * half.y, corner.x * half.x);
                float t = (a - start) / sweep;
                t -= std::floor(t * amount) / amount;  // bring into one turn
                for (float k = -1; k <= 1; ++k) {
                    const float tk = t + k / amount;
                    if (tk > 0 && tk < 1) angles.push_back(tk);
                }
            }
            std::sort(angles.begin(), angles.end());
            const UIVertex centre{r.Center(), {0.5f, 0.5f}};
            for (size_t i = 0; i + 1 < angles.size(); ++i) {
                const Vector2 a = OnRectBoundary(r, start + sweep * angles[i]);
                const Vector2 b = OnRectBoundary(r, start + sweep * angles[i + 1]);
                out.insert(out.end(), {centre, {a, toUv(a)}, {b, toUv(b)}});
            }
            return;
        }
    }
}

}  // namespace kl
