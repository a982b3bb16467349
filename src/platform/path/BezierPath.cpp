#include "platform/path/BezierPath.h"

namespace kl {

BezierPath::BezierPath(std::span<const Vector3> anchors, bool closed, PathSpace space,
                       float autoControlLength)
    : anchors_(anchors.begin(), anchors.end()), closed_(closed && anchors.size() > 2), space_(space) {
    for (Vector3& a : anchors_) {
        if (space_ == PathSpace::xy) a.z = 0;
        if (space_ == PathSpace::xz) a.y = 0;
    }
    const int n = NumAnchors();
    handles_.assign(static_cast<size_t>(n) * 2, Vector3(0));
    for (int i = 0; i < n; ++i) {
        const Vector3& a = anchors_[i];
        const bool hasPrev = closed_ || i > 0, hasNext = closed_ || i < n - 1;
        float toPrev = 0, toNext = 0;
        Vector3 dir(0);
        // The handles lie along the bisector of the two neighbour directions: a smooth pass.
        if (hasPrev) {
            const Vector3 d = anchors_[(i - 1 + n) % n] - a;
            toPrev = Vec3::Magnitude(d);
            if (toPrev > 0) dir -= d / toPrev;
        }
        if (hasNext) {
            const Vector3 d = anchors_[(i + 1) % n] - a;
            toNext = Vec3::Magnitude(d);
            if (toNext > 0) dir += d / toNext;
        }
        dir = Vec3::Normalize(dir);
        handles_[2 * i] = a - dir * toPrev * autoControlLength;
        handles_[2 * i + 1] = a + dir * toNext * autoControlLength;
    }
    // The open ends have only one neighbour: aim their handles halfway to the next handle, so the
    // first and last segments bend gently instead of leaving the end straight.
    if (!closed_ && n >= 2) {
        handles_[1] = (anchors_[0] + handles_[2]) * 0.5f;
        handles_[2 * (n - 1)] = (anchors_[n - 1] + handles_[2 * (n - 2) + 1]) * 0.5f;
    }
}

int BezierPath::NumSegments() const {
    const int n = NumAnchors();
    if (n < 2) return 0;
    return closed_ ? n : n - 1;
}

std::array<Vector3, 4> BezierPath::SegmentPoints(int i) const {
    const int n = NumAnchors();
    const int j = (i + 1) % n;
    return {anchors_[i], handles_[2 * i + 1], handles_[2 * j], anchors_[j]};
}

Vector3 BezierPath::Evaluate(const std::array<Vector3, 4>& p, float t) {
    const float u = 1 - t;
    return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
}

Vector3 BezierPath::Derivative(const std::array<Vector3, 4>& p, float t) {
    const float u = 1 - t;
    return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
}

}  // namespace kl
