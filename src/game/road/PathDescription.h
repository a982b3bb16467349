#pragma once
// One segment of the road: its curve, the visual piece and the transforms its curve is built from.

#include <memory>
#include <vector>

#include "game/road/RoadPath.h"
#include "platform/assets/Fields.h"
#include "platform/core/Transform.h"
#include "platform/path/VertexPath.h"

KL_ENUM(kl::PathSpace, {"xyz", kl::PathSpace::xyz}, {"xy", kl::PathSpace::xy}, {"xz", kl::PathSpace::xz});

namespace kl {

/// How far from the road's origin (and from the world's) an anchor may lie on each axis: ten
/// kilometres, twenty times the longest road, and near enough that float positions still hold the
/// 0.1 spacing of the curve's vertices, so that sampling stays exact and bounded.
inline constexpr float kMaxAnchorCoordinate = 1e4f;

/// What makes a curve's anchors unusable, or "" when they are sound: one anchor alone (none is no
/// curve), or a coordinate that is not finite or beyond kMaxAnchorCoordinate. `index` receives the
/// anchor at fault, or -1 when the list itself is.
std::string AnchorsProblem(const std::vector<Vector3>& anchors, int& index);
/// The field rule of authored anchors (reports at the field being read).
void CheckAnchors(const std::vector<Vector3>& anchors, ReadContext& ctx);

/// A curve as content stores it: anchors in the local space of the road's PathGenerator object and
/// the road normals baked for it (same space). The playable curve is built from it on load.
struct AuthoredCurve {
    std::vector<Vector3> anchors;
    std::vector<Vector3> roadNormals;
    std::vector<Vector3> pointsForRoadNormals;

    bool Empty() const { return anchors.size() < 2; }

    static void Describe(FieldBuilder<AuthoredCurve>& b) {
        b.Field("anchors", &AuthoredCurve::anchors, &CheckAnchors)
            .Field("roadNormals", &AuthoredCurve::roadNormals)
            .Field("pointsForRoadNormals", &AuthoredCurve::pointsForRoadNormals);
    }
};

struct PathDescription {
    Ref<Transform> pathModel;
    Ref<RoadPath> roadPath;
    Ref<Transform> pathTransform;
    PathSpace space = PathSpace::xyz;
    Ref<Transform> holder;
    Ref<Transform> jumpHolder;
    bool completed = false;
    AuthoredCurve pathData, jumpPathData;

    // The curves in world space, built from the authored data (null when there is none).
    std::shared_ptr<VertexPath> path;
    std::shared_ptr<VertexPath> jumpPath;

    VertexPath* Path() const { return path.get(); }
    void SetPath(std::shared_ptr<VertexPath> p) { path = std::move(p); }
    VertexPath* JumpPath() const { return jumpPath.get(); }
    void SetJumpPath(std::shared_ptr<VertexPath> p) { jumpPath = std::move(p); }
    PathSpace Space() const { return space; }
    void SetSpace(PathSpace s) { space = s; }
    Transform* Holder() const { return holder.Get(); }
    void SetHolder(Transform* t) { holder = t; }
    Transform* JumpHolder() const { return jumpHolder.Get(); }
    void SetJumpHolder(Transform* t) { jumpHolder = t; }
    Transform* PathTransform() const { return pathTransform.Get(); }
    void SetPathTransform(Transform* t) { pathTransform = t; }
    Transform* PathModel() const { return pathModel.Get(); }
    void SetPathModel(Transform* t) { pathModel = t; }
    RoadPath* GetRoadPath() const { return roadPath.Get(); }
    void SetRoadPath(RoadPath* r) { roadPath = r; }
    bool Completed() const { return completed; }
    void SetCompleted(bool c) { completed = c; }

    /// Length of the curve, 0 without one.
    float Length() const { return path ? path->Length() : 0.0f; }

    static void Describe(FieldBuilder<PathDescription>& b) {
        b.Field("pathModel", &PathDescription::pathModel)
            .Field("roadPath", &PathDescription::roadPath)
            .Field("pathTransform", &PathDescription::pathTransform)
            .Field("space", &PathDescription::space)
            .Field("holder", &PathDescription::holder)
            .Field("jumpHolder", &PathDescription::jumpHolder)
            .Field("completed", &PathDescription::completed)
            .Field("path", &PathDescription::pathData)
            .Field("jumpPath", &PathDescription::jumpPathData);
    }
};

/// The field rule of a road's segment list: one or more, each with a curve.
void CheckRoadSegments(const std::vector<PathDescription>& segments, ReadContext& ctx);

/// The road normal at distance d on a path: entry k (from 1) of its baked normals with
/// k = clamp(truncate(d / L × N), 1, N); world up when none are baked.
Vector3 RoadNormalAtDistance(const VertexPath& path, float d);

/// The orientation of a rider at distance d of a segment, or `fallback` when the segment has no
/// curve or the two sample points are too close.
Quaternion RoadRotationAtDistance(const PathDescription* segment, float d, const Quaternion& fallback);

}  // namespace kl
