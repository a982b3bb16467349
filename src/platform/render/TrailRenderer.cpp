/*
 * Records where the object has been and turns that into ribbon points. LateUpdate drops points
 * that are too old and lays down a new one once the object has moved far enough; Vertices then
 * works out width and colour from age at the time of the call, without changing the stored points.
 */
#include "platform/render/TrailRenderer.h"

#include <algorithm>

#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace kl {

void TrailRenderer::LateUpdate() {
    const double now = Time::GameTime();
    std::erase_if(points_, [&](const TrailPoint& p) { return now - p.birthTime >= time; });
    if (!emitting) return;
    const Vector3 here = GetTransform()->Position();
    if (points_.empty() || Vec3::Distance(points_.back().position, here) >= minVertexDistance)
        points_.push_back({here, now});
}

std::vector<TrailVertex> TrailRenderer::Vertices() const {
    std::vector<TrailVertex> out;
    out.reserve(points_.size() + 1);
    Vertices(out);
    return out;
}

void TrailRenderer::Vertices(std::vector<TrailVertex>& out) const {
    out.clear();
    const double now = Time::GameTime();
    auto add = [&](const Vector3& position, double birth) {
        // 0 at the head, 1 where a point is about to age out.
        const float t = time > 0 ? Mathf::Clamp01(static_cast<float>((now - birth) / time)) : 1.0f;
        // With a lifetime of 5, a point 2 seconds old has t = 0.4, so widths from 1 to 0 give 0.6.
        out.push_back({position, Mathf::Lerp(startWidth, endWidth, t), Color::Lerp(startColor, endColor, t)});
    };
    for (const TrailPoint& p : points_) add(p.position, p.birthTime);
    if (emitting && !points_.empty()) {
        const Vector3 here = GetTransform()->Position();
        // Skipped when the object still stands on its newest point, which would give a segment of
        // no length.
        if (here != points_.back().position) add(here, now);
    }
}

}  // namespace kl
