/*
 * Turns a Bézier path into a polyline with directions, normals and running lengths, then answers
 * lookups on it. Build fills the vertex lists, then the boxes and normals, which need the finished
 * points. Lookups by distance divide by the total length and continue as lookups by time; Locate
 * maps that time to an edge and a fraction, and the callers interpolate between the edge's two
 * vertices. Closest-point queries go the other way, from a position to an edge and fraction, then
 * to a distance or time. The lists are parallel, so one index serves them all.
 */
#include "platform/path/VertexPath.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"

namespace kl {
namespace {

constexpr int kMaxStepsPerSegment = 100'000;

// The curve is never shorter than its chord nor longer than its control polygon, so the mean of
// the two is a cheap estimate. With points (0,0), (0,1), (1,1), (1,0) the chord is 1 and the
// polygon 3, giving 2.
float EstimateLength(const std::array<Vector3, 4>& p) {
    const float chord = Vec3::Distance(p[0], p[3]);
    const float net = Vec3::Distance(p[0], p[1]) + Vec3::Distance(p[1], p[2]) + Vec3::Distance(p[2], p[3]);
    return (chord + net) * 0.5f;
}

// Reflect a vector in the plane through the origin with normal v (|v|² = c).
Vector3 Reflect(const Vector3& x, const Vector3& v, float c) {
    // Divides by c, so callers must rule out a near-zero v first.
    return x - v * (2.0f / c * Vec3::Dot(v, x));
}

// World up loses almost everything in the projection when the tangent is within about 1e-4 radians
// of vertical; forward is then far from parallel to it and leaves a usable normal.
Vector3 FirstNormal(const Vector3& tangent) {
    Vector3 n = Vec3::ProjectOnPlane(Vec3::up, tangent);
    if (Vec3::SqrMagnitude(n) < 1e-8f) n = Vec3::ProjectOnPlane(Vec3::forward, tangent);
    return Vec3::Normalize(n);
}

}  // namespace

// All sampled state is reset first, so a path without anchors leaves an empty but valid object. A
// lone anchor becomes one vertex of length 0, facing forward, with no boxes.
void VertexPath::Build(const BezierPath& path, VertexPathSettings settings) {
    points_.clear();
    tangents_.clear();
    normals_.clear();
    cumulative_.clear();
    boxes_.clear();
    length_ = 0;
    closed_ = path.IsClosed();
    space_ = path.Space();
    if (path.NumAnchors() == 0) return;
    if (path.NumSegments() == 0) {
        points_.push_back(path.Anchors()[0]);
        tangents_.push_back(Vec3::forward);
        cumulative_.push_back(0);
    } else {
        const int segments = path.NumSegments();
        float estimate = 0;
        for (int s = 0; s < segments; ++s) estimate += EstimateLength(path.SegmentPoints(s));
        // The floor keeps a zero or negative spacing out of the divisions and the walk below.
        float spacing = std::max(settings.spacing, 1e-4f);
        // An estimate of 200,000 at spacing 0.1 would need 2,000,000 vertices, so the spacing
        // widens to 0.2.
        if (estimate / spacing > static_cast<float>(kMaxVertices)) {
            spacing = estimate / static_cast<float>(kMaxVertices);
            std::string text =
                fmt::format("Path of length {} sampled at spacing {} instead of {}: too many vertices",
                            estimate, spacing, settings.spacing);
            if (settings.warning)
                *settings.warning = std::move(text);
            else
                Log::Warning("{}", text);
        }
        const float accuracy = std::max(settings.accuracy, 1.0f);
        // The walk makes about one vertex per spacing of the estimate: no regrowing on the way.
        const float expected = estimate / spacing + 2;
        // Converting an infinite or NaN float to an integer is undefined, so such an estimate
        // skips the reservation, which only saves reallocations.
        if (std::isfinite(expected)) {
            const size_t n = std::min(static_cast<size_t>(expected), kMaxVertices + 2);
            points_.reserve(n);
            tangents_.reserve(n);
        }

        // Walk each segment in small steps, and drop a vertex every `spacing` of walked length.
        auto emit = [&](const Vector3& p, const Vector3& tangent) {
            points_.push_back(p);
            tangents_.push_back(tangent);
        };
        const auto first = path.SegmentPoints(0);
        emit(first[0], Vec3::Normalize(BezierPath::Derivative(first, 0)));
        // Carried across segment borders, so anchors do not restart the spacing and usually fall
        // between vertices.
        float sinceLast = 0;
        for (int s = 0; s < segments; ++s) {
            const auto seg = path.SegmentPoints(s);
            // An estimate of 4 at accuracy 10 gives 40 steps; short segments still get 10, enough
            // to follow their bend.
            const int steps = std::clamp(static_cast<int>(std::ceil(EstimateLength(seg) * accuracy)), 10,
                                         kMaxStepsPerSegment);
            Vector3 prev = seg[0];
            float prevT = 0;
            for (int k = 1; k <= steps; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(steps);
                const Vector3 cur = BezierPath::Evaluate(seg, t);
                float edge = Vec3::Distance(prev, cur);
                // One step may hold several vertices, hence a loop. With spacing 0.1, 0.07 already
                // walked and a step of 0.08, f is 0.03 / 0.08 = 0.375; the vertex lands there and
                // the remaining 0.05 counts towards the next.
                while (sinceLast + edge >= spacing && edge > 0) {
                    const float f = (spacing - sinceLast) / edge;
                    const Vector3 p = Vec3::LerpUnclamped(prev, cur, f);
                    // The curve parameter is interpolated along the step as well, so the tangent
                    // is taken close to where the vertex lies.
                    const float tp = prevT + (t - prevT) * f;
                    emit(p, Vec3::Normalize(BezierPath::Derivative(seg, tp)));
                    prev = p;
                    prevT = tp;
                    edge = Vec3::Distance(prev, cur);
                    sinceLast = 0;
                }
                sinceLast += edge;
                prev = cur;
                prevT = t;
            }
        }
        // The very end is always a vertex (unless the last one fell on it already).
        const auto last = path.SegmentPoints(segments - 1);
        // A leftover under a thousandth of the spacing moves the last vertex onto the end instead
        // of adding a sliver of an edge. The size test keeps the start in place, so even a path
        // whose anchors all coincide gets two vertices.
        if (sinceLast > spacing * 1e-3f || points_.size() == 1)
            emit(last[3], Vec3::Normalize(BezierPath::Derivative(last, 1)));
        else
            points_.back() = last[3];

        // Measured between the final vertices rather than taken from the walk, because lookups
        // interpolate along these straight edges, which cut the corners of the walked steps.
        cumulative_.resize(points_.size());
        cumulative_[0] = 0;
        for (size_t i = 1; i < points_.size(); ++i)
            cumulative_[i] = cumulative_[i - 1] + Vec3::Distance(points_[i - 1], points_[i]);
        length_ = cumulative_.back();
        // Handles that sit on their anchor leave the tangent undefined there: use the edge.
        for (size_t i = 0; i < tangents_.size(); ++i) {
            // Tangents here are either unit length or zero, and 0.5 tells the two apart. The
            // repair runs front to back, so the previous tangent is already usable when the
            // neighbours coincide and it has to be copied.
            if (Vec3::SqrMagnitude(tangents_[i]) > 0.5f) continue;
            const size_t a = i > 0 ? i - 1 : i, b = std::min(i + 1, points_.size() - 1);
            tangents_[i] = Vec3::Normalize(points_[b] - points_[a]);
            if (Vec3::SqrMagnitude(tangents_[i]) < 0.5f)
                tangents_[i] = i > 0 ? tangents_[i - 1] : Vec3::forward;
        }
    }

    // Neighbouring boxes share their border vertex, so no edge falls between them: 40 vertices
    // give boxes over 0..32 and 32..39.
    for (size_t first = 0; first + 1 < points_.size(); first += kEdgesPerBox) {
        const size_t last = std::min(first + kEdgesPerBox, points_.size() - 1);
        Box box{points_[first], points_[first]};
        for (size_t i = first + 1; i <= last; ++i)
            box.min = glm::min(box.min, points_[i]), box.max = glm::max(box.max, points_[i]);
        boxes_.push_back(box);
    }

    normals_.resize(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) {
        if (space_ == PathSpace::xz) {
            normals_[i] = Vec3::up;
        } else if (space_ == PathSpace::xy) {
            normals_[i] = Vec3::back;
        } else if (i == 0) {
            normals_[i] = FirstNormal(tangents_[0]);
        } else {
            // Double reflection: carry the frame along without letting it twist.
            const Vector3 v1 = points_[i] - points_[i - 1];
            const float c1 = Vec3::Dot(v1, v1);
            Vector3 r = normals_[i - 1], t = tangents_[i - 1];
            // The first reflection, in the plane midway between the two vertices, carries the
            // previous normal and tangent over to this one. Coincident vertices skip it, as c1
            // would be a division by zero.
            if (c1 > 1e-12f) {
                r = Reflect(r, v1, c1);
                t = Reflect(t, v1, c1);
            }
            const Vector3 v2 = tangents_[i] - t;
            const float c2 = Vec3::Dot(v2, v2);
            // The second reflection turns the carried tangent onto this vertex's own, and the
            // normal follows.
            if (c2 > 1e-12f) r = Reflect(r, v2, c2);
            // Projecting again stops rounding errors from building up along the path, since each
            // normal is derived from the one before.
            r = Vec3::Normalize(Vec3::ProjectOnPlane(r, tangents_[i]));
            normals_[i] = Vec3::SqrMagnitude(r) > 0.5f ? r : FirstNormal(tangents_[i]);
        }
    }
}

// Returns the vertex count when d is at or past the end, so the caller has to clamp. For lengths
// 0, 1, 2, 2.5, a d of 1 gives 2 and a d of 2.5 gives 4. Needs at least one vertex.
int VertexPath::VertexBeyond(float d, Cursor* cursor) const {
    const int n = NumPoints();
    if (cursor) {
        // A few steps either way from the last answer; farther than that, the search.
        constexpr int kSteps = 4;
        // The cursor belongs to the caller and may hold an index from before a rebuild with fewer
        // vertices.
        int i = std::clamp(cursor->index, 0, n - 1);
        for (int k = 0; k < kSteps && i > 0 && cumulative_[i] > d; ++k) --i;
        if (cumulative_[i] <= d) {
            for (int k = 0; k < kSteps && i + 1 < n && cumulative_[i + 1] <= d; ++k) ++i;
            // i is the last vertex at or before d when the next one lies beyond it (or there is none).
            if (i + 1 == n || cumulative_[i + 1] > d) {
                cursor->index = i;
                return i + 1;
            }
        }
    }
    const int next =
        static_cast<int>(std::upper_bound(cumulative_.begin(), cumulative_.end(), d) - cumulative_.begin());
    if (cursor) cursor->index = next - 1;
    return next;
}

VertexPath::Place VertexPath::Locate(float time, EndOfPathInstruction end, Cursor* cursor) const {
    // With fewer than two vertices there is no edge at index 0, so callers check the size before
    // reading index + 1.
    if (points_.size() < 2 || length_ <= 0) return {0, 0};
    switch (end) {
        case EndOfPathInstruction::Loop:
            if (time < 0 || time > 1) time = Mathf::Repeat(time, 1.0f);
            break;
        case EndOfPathInstruction::Reverse:
            time = Mathf::PingPong(time, 1.0f);
            break;
        case EndOfPathInstruction::Stop:
            time = Mathf::Clamp01(time);
            break;
    }
    // At time 1 the search runs off the end; the clamp brings it back to the last edge, where the
    // fraction comes out as 1.
    const float d = time * length_;
    // The first vertex beyond d; the place lies on the edge before it.
    const int next = std::clamp(VertexBeyond(d, cursor), 1, NumPoints() - 1);
    const int i = next - 1;
    const float edge = cumulative_[next] - cumulative_[i];
    return {i, edge > 0 ? Mathf::Clamp01((d - cumulative_[i]) / edge) : 0.0f};
}

Vector3 VertexPath::GetPointAtTime(float time, EndOfPathInstruction end) const {
    return PointAtTime(time, end, nullptr);
}

Vector3 VertexPath::PointAtTime(float time, EndOfPathInstruction end, Cursor* cursor) const {
    if (points_.empty()) return Vec3::zero;
    const Place p = Locate(time, end, cursor);
    if (points_.size() == 1) return points_[0];
    return Vec3::LerpUnclamped(points_[p.index], points_[p.index + 1], p.fraction);
}

Vector3 VertexPath::UnitAt(const std::vector<Vector3>& list, float time, EndOfPathInstruction end,
                           const Vector3& fallback) const {
    if (list.empty()) return fallback;
    if (list.size() == 1) return list[0];
    return UnitAt(list, Locate(time, end));
}

Vector3 VertexPath::UnitAt(const std::vector<Vector3>& list, const Place& p) {
    // Interpolating shortens unit vectors (two at right angles meet halfway at length 0.71), so
    // the result is normalised again.
    const Vector3 v = Vec3::Normalize(Vec3::LerpUnclamped(list[p.index], list[p.index + 1], p.fraction));
    return Vec3::SqrMagnitude(v) > 0.5f ? v : list[p.index];  // opposite neighbours: keep the first
}

// Empty and single-vertex paths have no edge to interpolate, so the separate lookups supply their
// fallbacks.
VertexPath::Pose VertexPath::GetPoseAtDistance(float distance, EndOfPathInstruction end) const {
    if (points_.size() < 2) return {GetPointAtDistance(distance, end), GetDirectionAtDistance(distance, end)};
    const Place p = Locate(length_ > 0 ? distance / length_ : 0, end);
    return {Vec3::LerpUnclamped(points_[p.index], points_[p.index + 1], p.fraction), UnitAt(tangents_, p)};
}

Vector3 VertexPath::GetDirection(float time, EndOfPathInstruction end) const {
    return UnitAt(tangents_, time, end, Vec3::forward);
}

Vector3 VertexPath::GetNormal(float time, EndOfPathInstruction end) const {
    return UnitAt(normals_, time, end, Vec3::up);
}

// A distance past the end becomes a time above 1, which the end rule then handles: on a path of
// length 20, distance 25 is time 1.25, and Loop takes it to distance 5.
Vector3 VertexPath::GetPointAtDistance(float distance, EndOfPathInstruction end) const {
    return GetPointAtTime(length_ > 0 ? distance / length_ : 0, end);
}
// Flattened: movers call it a few times a frame each, and the search below is short.
[[gnu::flatten]] Vector3 VertexPath::GetPointAtDistance(float distance, Cursor& cursor,
                                                        EndOfPathInstruction end) const {
    return PointAtTime(length_ > 0 ? distance / length_ : 0, end, &cursor);
}
Vector3 VertexPath::GetDirectionAtDistance(float distance, EndOfPathInstruction end) const {
    return GetDirection(length_ > 0 ? distance / length_ : 0, end);
}
Vector3 VertexPath::GetNormalAtDistance(float distance, EndOfPathInstruction end) const {
    return GetNormal(length_ > 0 ? distance / length_ : 0, end);
}

VertexPath::Place VertexPath::Nearest(const Vector3& p) const {
    // The first vertex of each box is a point of the path: the nearest of them bounds the answer
    // from above, so boxes farther than that hold no candidate and are passed over. The edges left
    // are walked in order, so a tie still goes to the first edge, as a walk over all of them gives.
    float bound = Mathf::Infinity;
    for (size_t b = 0; b < boxes_.size(); ++b)
        bound = std::min(bound, Vec3::SqrMagnitude(points_[b * kEdgesPerBox] - p));
    Place best{0, 0};
    float bestSq = Mathf::Infinity;
    for (size_t b = 0; b < boxes_.size(); ++b) {
        // Per-axis gap between p and the box, zero on axes where p lies within its range.
        const Vector3 out = glm::max(glm::max(boxes_[b].min - p, p - boxes_[b].max), Vector3(0));
        // A little slack: a point of an edge, as computed, may stray an ulp outside its box.
        if (Vec3::SqrMagnitude(out) > std::min(bound, bestSq) * 1.001f + 1e-6f) continue;
        const size_t last = std::min((b + 1) * kEdgesPerBox, points_.size() - 1);
        for (size_t i = b * kEdgesPerBox; i < last; ++i) {
            const Vector3 a = points_[i], ab = points_[i + 1] - a;
            const float len2 = Vec3::Dot(ab, ab);
            // Projects p onto the edge and clamps to its ends; a zero-length edge counts as its
            // start point.
            const float f = len2 > 0 ? Mathf::Clamp01(Vec3::Dot(p - a, ab) / len2) : 0.0f;
            const float d2 = Vec3::SqrMagnitude(a + ab * f - p);
            if (d2 < bestSq) {
                bestSq = d2;
                best = {static_cast<int>(i), f};
            }
        }
    }
    return best;
}

// The reverse of Locate. The size check also covers the {0, 0} that Nearest returns when there are
// no edges.
float VertexPath::DistanceOf(const Place& place) const {
    if (points_.size() < 2) return 0;
    const float a = cumulative_[place.index], b = cumulative_[place.index + 1];
    return a + (b - a) * place.fraction;
}

Vector3 VertexPath::GetClosestPointOnPath(const Vector3& p) const {
    if (points_.empty()) return Vec3::zero;
    if (points_.size() == 1) return points_[0];
    const Place n = Nearest(p);
    return Vec3::LerpUnclamped(points_[n.index], points_[n.index + 1], n.fraction);
}

float VertexPath::GetClosestDistanceAlongPath(const Vector3& p) const {
    return DistanceOf(Nearest(p));
}

float VertexPath::GetClosestTimeOnPath(const Vector3& p) const {
    return length_ > 0 ? GetClosestDistanceAlongPath(p) / length_ : 0.0f;
}

}  // namespace kl
