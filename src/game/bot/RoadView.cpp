/*
 * Flattens the road's segments into one list of points a step apart, closed by the road's end
 * vertex, so a distance along the road becomes an index by one division.
 */
#include "game/bot/RoadView.h"

#include <algorithm>
#include <cmath>

namespace kl {

void RoadView::Build(const IKartRoad& road) {
    points_.clear();
    float segmentStart = 0;  // along the whole road
    for (int segment = 0; segment < road.SegmentCount(); ++segment) {
        const float length = road.SegmentLength(segment);
        // Samples stay a step apart along the whole road, across segment joins.
        for (float d = float(points_.size()) * kStep - segmentStart; d < length; d += kStep)
            points_.push_back(road.PointAt(segment, d));
        // With a step of 1 and a first segment 2.5 long, samples fall at 0, 1 and 2, and the next
        // segment begins at 3 - 2.5 = 0.5.
        segmentStart += length;
    }
    if (road.SegmentCount() > 0) points_.push_back(road.LastVertex());
}

Vector3 RoadView::PointAt(float along) const {
    if (points_.empty()) return Vec3::zero;
    const float at = std::clamp(along / kStep, 0.0f, float(points_.size() - 1));
    const size_t i = std::min(size_t(at), points_.size() - 2);
    return Vec3::Lerp(points_[i], points_[i + 1], at - float(i));
}

RoadPlace RoadView::Project(const Vector3& point, float from, float to) const {
    RoadPlace best{0, Mathf::Infinity};
    if (Empty()) return best;
    const size_t last = points_.size() - 1;
    const size_t first = size_t(std::clamp(from / kStep, 0.0f, float(last - 1)));
    // Keeping end above first leaves one piece to test even when the window lies wholly off the
    // road.
    const size_t end = size_t(std::clamp(to / kStep, float(first + 1), float(last)));
    for (size_t i = first; i < end; ++i) {
        const Vector3 a = points_[i], ab = points_[i + 1] - a;
        const float len2 = glm::dot(ab, ab);
        // Two equal points make a zero-length piece, which would otherwise divide by zero.
        const float t = len2 > 0 ? std::clamp(glm::dot(point - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        const float off = glm::length(point - (a + ab * t));
        if (off < best.off) best = {(float(i) + t) * kStep, off};
    }
    return best;
}

}  // namespace kl
