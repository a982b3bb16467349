#pragma once
/// A Bézier path sampled into evenly spaced vertices, with lookups by distance and by time.
///
/// Time runs 0..1 over the whole path. Lookups by distance or time find their vertex pair by a
/// binary search over the cumulative lengths (O(log n)); closest-point queries walk the edges,
/// skipping runs of edges whose bounding box is farther than the best edge found so far.
/// Each vertex has a direction (the curve's tangent) and a normal: the up of a frame that rides
/// the curve without twisting. That is world up for xz paths, -z (towards a viewer looking along
/// +z) for xy paths, and for xyz paths a rotation-minimising frame that starts as close to world
/// up as the first direction allows.

#include <string>
#include <vector>

#include "platform/path/BezierPath.h"

namespace kl {

/// What a lookup past either end of the path does.
enum class EndOfPathInstruction : uint8_t {
    Loop,     // wrap around to the other end (the end itself, time 1, stays the end)
    Reverse,  // run back and forth
    Stop,     // stay at the end
};

struct VertexPathSettings {
    /// Distance between neighbouring vertices (the last edge may be shorter).
    float spacing = 0.1f;
    /// Curve evaluations per unit of length while measuring; more is more exact.
    float accuracy = 10.0f;
    /// Where a warning about the build goes instead of the log (a path sampled off the main thread
    /// leaves the reporting to its caller); null logs it.
    std::string* warning = nullptr;
};

class VertexPath {
public:
    /// The road's baked normals and the points they were baked at, in order from the path's start.
    /// Carried as data; looking them up is the road's business.
    std::vector<Vector3> roadNormals;
    std::vector<Vector3> pointsForRoadNormals;

    VertexPath() = default;
    explicit VertexPath(const BezierPath& path, VertexPathSettings settings = {}) { Build(path, settings); }
    /// Samples the curve afresh; the baked road lists are left as they are.
    void Build(const BezierPath& path, VertexPathSettings settings = {});

    float Length() const { return length_; }
    bool IsClosedLoop() const { return closed_; }
    PathSpace Space() const { return space_; }
    int NumPoints() const { return static_cast<int>(points_.size()); }
    Vector3 GetPoint(int index) const { return points_.at(static_cast<size_t>(index)); }
    Vector3 GetTangent(int index) const { return tangents_.at(static_cast<size_t>(index)); }
    Vector3 GetNormal(int index) const { return normals_.at(static_cast<size_t>(index)); }
    /// Distance along the path from its start to vertex `index`.
    float CumulativeLength(int index) const { return cumulative_.at(static_cast<size_t>(index)); }
    const std::vector<Vector3>& Points() const { return points_; }

    Vector3 GetPointAtDistance(float distance, EndOfPathInstruction end = EndOfPathInstruction::Loop) const;
    /// Where a caller's last lookup along the path landed. A mover that looks up nearby
    /// distances frame after frame keeps one per lookup it makes, and each search starts there
    /// instead of over the whole path; the answers are the same as without it.
    struct Cursor {
        int index = 0;
    };
    Vector3 GetPointAtDistance(float distance, Cursor& cursor,
                               EndOfPathInstruction end = EndOfPathInstruction::Loop) const;
    Vector3 GetDirectionAtDistance(float distance,
                                   EndOfPathInstruction end = EndOfPathInstruction::Loop) const;
    Vector3 GetNormalAtDistance(float distance, EndOfPathInstruction end = EndOfPathInstruction::Loop) const;
    Vector3 GetPointAtTime(float time, EndOfPathInstruction end = EndOfPathInstruction::Loop) const;
    Vector3 GetDirection(float time, EndOfPathInstruction end = EndOfPathInstruction::Loop) const;
    Vector3 GetNormal(float time, EndOfPathInstruction end = EndOfPathInstruction::Loop) const;

    /// Point and direction at a distance, found with one search: the same values as
    /// GetPointAtDistance and GetDirectionAtDistance.
    struct Pose {
        Vector3 point, direction;
    };
    Pose GetPoseAtDistance(float distance, EndOfPathInstruction end = EndOfPathInstruction::Loop) const;

    /// The point of the path nearest to p, its distance along the path and its time.
    Vector3 GetClosestPointOnPath(const Vector3& p) const;
    float GetClosestDistanceAlongPath(const Vector3& p) const;
    float GetClosestTimeOnPath(const Vector3& p) const;

    /// No more vertices than this are made: a longer path gets a wider spacing.
    static constexpr size_t kMaxVertices = 1'000'000;
    /// Edges per bounding box of the closest-point search.
    static constexpr size_t kEdgesPerBox = 32;

private:
    struct Place {
        int index;       // vertex before the place
        float fraction;  // 0..1 towards the next vertex
    };
    Place Locate(float time, EndOfPathInstruction end, Cursor* cursor = nullptr) const;
    /// The first vertex whose distance is beyond d (as std::upper_bound finds it).
    int VertexBeyond(float d, Cursor* cursor) const;
    Vector3 PointAtTime(float time, EndOfPathInstruction end, Cursor* cursor) const;
    /// Edge index and fraction of the point nearest to p.
    Place Nearest(const Vector3& p) const;
    float DistanceOf(const Place& place) const;
    /// A unit vector of `list` (tangents or normals) interpolated at the place of `time`.
    Vector3 UnitAt(const std::vector<Vector3>& list, float time, EndOfPathInstruction end,
                   const Vector3& fallback) const;
    static Vector3 UnitAt(const std::vector<Vector3>& list, const Place& place);

    std::vector<Vector3> points_, tangents_, normals_;
    std::vector<float> cumulative_;
    // Bounds of the vertices kEdgesPerBox * i .. kEdgesPerBox * (i + 1), both ends included.
    struct Box {
        Vector3 min, max;
    };
    std::vector<Box> boxes_;
    float length_ = 0;
    bool closed_ = false;
    PathSpace space_ = PathSpace::xyz;
};

}  // namespace kl
