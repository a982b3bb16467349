#pragma once
/// A smooth curve through a list of anchor points: cubic Bézier segments whose control handles are
/// placed automatically so that the curve passes each anchor without a kink.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/math/Math.h"

namespace kl {

/// The space a path is built in: xy and xz flatten the anchors onto that plane (z = 0 or y = 0).
enum class PathSpace : uint8_t { xyz, xy, xz };

class BezierPath {
public:
    /// How far the automatic handles reach, as a share of the distance to the neighbouring anchor.
    static constexpr float kDefaultControlLength = 0.3f;

    BezierPath() = default;
    /// A path through the anchors in order; closed paths join the last anchor back to the first.
    explicit BezierPath(std::span<const Vector3> anchors, bool closed = false,
                        PathSpace space = PathSpace::xyz, float autoControlLength = kDefaultControlLength);

    bool IsClosed() const { return closed_; }
    PathSpace Space() const { return space_; }
    int NumAnchors() const { return static_cast<int>(anchors_.size()); }
    /// Open paths have one segment fewer than anchors; closed ones as many (none below two anchors).
    int NumSegments() const;
    const std::vector<Vector3>& Anchors() const { return anchors_; }
    /// The four points of segment i: anchor, handle, handle, anchor.
    std::array<Vector3, 4> SegmentPoints(int i) const;

    static Vector3 Evaluate(const std::array<Vector3, 4>& p, float t);
    static Vector3 Derivative(const std::array<Vector3, 4>& p, float t);

private:
    std::vector<Vector3> anchors_;
    std::vector<Vector3> handles_;  // two per anchor: the one before it and the one after it
    bool closed_ = false;
    PathSpace space_ = PathSpace::xyz;
};

}  // namespace kl
