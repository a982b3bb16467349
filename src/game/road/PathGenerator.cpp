#include "game/road/PathGenerator.h"

#include <algorithm>
#include <cmath>

#include "game/road/RoadPath.h"
#include "game/road/RoadRibbon.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/LayerMask.h"

namespace kl {

Vector3 RoadNormalAtDistance(const VertexPath& path, float d) {
    const auto& normals = path.roadNormals;
    if (normals.empty()) return Vec3::up;
    const int n = static_cast<int>(normals.size());
    const float length = path.Length();
    // A path of no length has no place along it: its first normal stands for all of it.
    const float scaled = length > 0 ? d / length * static_cast<float>(n) : 0.0f;
    const float truncated = std::isfinite(scaled) ? std::trunc(scaled) : 0.0f;
    const int k = static_cast<int>(std::clamp(truncated, 1.0f, static_cast<float>(n)));
    return normals[static_cast<size_t>(k - 1)];
}

Quaternion RoadRotationAtDistance(const PathDescription* segment, float d, const Quaternion& fallback) {
    if (!segment || !segment->path) return fallback;
    const VertexPath& path = *segment->path;
    const float length = path.Length();
    float ahead = d + 0.5f;
    float base = d;
    if (ahead > length) {
        ahead = length - 0.5f;
        base = length - 1.0f;
    }
    const Vector3 forward = path.GetPointAtDistance(ahead) - path.GetPointAtDistance(base);
    if (Vec3::Magnitude(forward) <= 0.02f) return fallback;
    return Quat::LookRotation(forward, RoadNormalAtDistance(path, d));
}

void PathGenerator::Awake() {
    for (auto& segment : allPaths) BuildFromData(segment);
}

const PathDescription* PathGenerator::Segment(int segment) const {
    if (segment < 0 || segment >= static_cast<int>(allPaths.size())) return nullptr;
    return &allPaths[size_t(segment)];
}

float PathGenerator::SegmentLength(int segment) const {
    const PathDescription* s = Segment(segment);
    return s ? s->Length() : 0.0f;
}

Vector3 PathGenerator::PointAt(int segment, float distance) const {
    const PathDescription* s = Segment(segment);
    // Never wrap round to the segment's start: a distance past the end is the end.
    return s && s->Path() ? s->Path()->GetPointAtDistance(distance, EndOfPathInstruction::Stop) : Vec3::zero;
}

Quaternion PathGenerator::RotationAt(int segment, float distance, const Quaternion& fallback) const {
    return RoadRotationAtDistance(Segment(segment), distance, fallback);
}

Vector3 PathGenerator::NormalAt(int segment, float distance) const {
    const PathDescription* s = Segment(segment);
    return s && s->Path() ? RoadNormalAtDistance(*s->Path(), distance) : Vec3::up;
}

float PathGenerator::ClosestDistance(int segment, const Vector3& point) const {
    const PathDescription* s = Segment(segment);
    return s && s->Path() ? s->Path()->GetClosestDistanceAlongPath(point) : 0.0f;
}

int PathGenerator::SegmentOfPiece(const GameObject* piece) const {
    const RoadPath* rp = piece ? piece->GetComponentInParent<RoadPath>(true) : nullptr;
    if (!rp) return -1;
    for (size_t i = 0; i < allPaths.size(); ++i)
        if (allPaths[i].GetRoadPath() == rp) return static_cast<int>(i);
    return -1;
}

const PathGenerator::CurveBox& PathGenerator::BoxOf(size_t i) const {
    if (boxes_.size() != allPaths.size()) boxes_.resize(allPaths.size());
    CurveBox& box = boxes_[i];
    const std::shared_ptr<VertexPath>& path = allPaths[i].path;
    const bool same = !box.of.expired() && !box.of.owner_before(path) && !path.owner_before(box.of);
    if (!same) {
        box.of = path;
        box.min = Vector3(Mathf::Infinity), box.max = Vector3(-Mathf::Infinity);
        for (const Vector3& p : path->Points())
            box.min = glm::min(box.min, p), box.max = glm::max(box.max, p);
    }
    return box;
}

IKartRoad::Spot PathGenerator::SurfaceNear(const Vector3& point, float radius, uint32_t layers) const {
    if (!(radius >= 0)) return {};
    for (size_t i = 0; i < allPaths.size(); ++i) {
        const PathDescription& segment = allPaths[i];
        const RoadPath* piece = segment.GetRoadPath();
        if (!piece || !segment.path || segment.path->NumPoints() < 2) continue;
        const GameObject* go = piece->GetGameObject();
        if (!go->ActiveInHierarchy() || !LayerMask(layers).Contains(go->layer)) continue;
        const RoadRibbon* ribbon = go->GetComponent<RoadRibbon>();
        const float half = ribbon ? 0.5f * std::max(0.0f, ribbon->width) : 0.0f;
        // Every point of the surface is within `half` of a vertex's curve: a box check first saves
        // walking the curves that are far away.
        const CurveBox& box = BoxOf(i);
        const Vector3 reach(half + radius);
        if (glm::any(glm::lessThan(point, box.min - reach)) ||
            glm::any(glm::greaterThan(point, box.max + reach)))
            continue;
        const VertexPath& path = *segment.path;
        const float d = path.GetClosestDistanceAlongPath(point);
        const Vector3 up = RoadNormalAtDistance(path, d);
        const VertexPath::Pose pose = path.GetPoseAtDistance(d, EndOfPathInstruction::Stop);
        Vector3 side = Vec3::Normalize(Vec3::Cross(up, pose.direction));
        if (Vec3::SqrMagnitude(side) == 0) side = Vec3::right;
        // From the centre, across the ribbon as far as it reaches, then straight to the point.
        const Vector3 off = point - pose.point;
        const float across = std::clamp(Vec3::Dot(off, side), -half, half);
        if (Vec3::SqrMagnitude(off - side * across) <= radius * radius) return {static_cast<int>(i), d};
    }
    return {};
}

float PathGenerator::NormalIncrement(int segment) const {
    const PathDescription* s = Segment(segment);
    const RoadPath* rp = s ? s->GetRoadPath() : nullptr;
    return rp ? rp->NormalIncrement() : 0.001f;
}

Vector3 PathGenerator::LastVertex() const {
    const PathDescription* s = Segment(SegmentCount() - 1);
    const VertexPath* path = s ? s->Path() : nullptr;
    return path && path->NumPoints() > 0 ? path->GetPoint(path->NumPoints() - 1) : Vec3::zero;
}

std::shared_ptr<VertexPath> PathGenerator::BuildCurve(const AuthoredCurve& data, PathSpace space) const {
    if (data.Empty()) return nullptr;
    // Authored in this object's space; played in world space.
    const Transform* t = GetTransform();
    std::vector<Vector3> anchors;
    anchors.reserve(data.anchors.size());
    for (const Vector3& a : data.anchors) anchors.push_back(t->TransformPoint(a));
    // Content checks the authored anchors; these are checked again where they are played, so that
    // a bad curve (or a far-flung road) is refused instead of sampled without end.
    int index = -1;
    std::string problem = AnchorsProblem(data.anchors, index);
    if (problem.empty()) problem = AnchorsProblem(anchors, index);
    if (!problem.empty()) {
        Log::Error("Content error: road '{}': anchor {}: {}; the curve is not built", GetGameObject()->name,
                   index, problem);
        return nullptr;
    }
    auto path = std::make_shared<VertexPath>(BezierPath(anchors, false, space));
    for (const Vector3& n : data.roadNormals)
        path->roadNormals.push_back(Vec3::Normalize(t->TransformDirection(n)));
    for (const Vector3& p : data.pointsForRoadNormals)
        path->pointsForRoadNormals.push_back(t->TransformPoint(p));
    return path;
}

void PathGenerator::BuildFromData(PathDescription& segment) {
    segment.path = BuildCurve(segment.pathData, segment.space);
    segment.jumpPath = BuildCurve(segment.jumpPathData, segment.space);
}

int PathGenerator::IndexOf(const PathDescription* segment) const {
    for (size_t i = 0; i < allPaths.size(); ++i)
        if (&allPaths[i] == segment) return static_cast<int>(i);
    return -1;
}

PathDescription* PathGenerator::NextPath(const PathDescription* segment) {
    const int i = IndexOf(segment);
    if (i < 0 || i + 1 >= static_cast<int>(allPaths.size())) return nullptr;
    return &allPaths[static_cast<size_t>(i + 1)];
}

PathDescription* PathGenerator::PreviousPath(const PathDescription* segment) {
    const int i = IndexOf(segment);
    if (i <= 0) return nullptr;
    return &allPaths[static_cast<size_t>(i - 1)];
}

float PathGenerator::LastPointElevation() const {
    if (allPaths.empty() || !allPaths.back().path) return 0;
    const VertexPath& p = *allPaths.back().path;
    return p.NumPoints() > 0 ? p.GetPoint(p.NumPoints() - 1).y : 0.0f;
}

float PathGenerator::TotalLength() const {
    float total = 0;
    for (const auto& segment : allPaths) total += segment.Length();
    return total;
}

void PathGenerator::GeneratePath(const std::vector<bool>& changeList) {
    const size_t n = std::min(changeList.size(), allPaths.size());
    for (size_t i = 0; i < n; ++i)
        if (changeList[i]) Generate(allPaths[i]);
}

void PathGenerator::Generate(PathDescription& segment) {
    Transform* holder = segment.holder.Get();
    if (holder && holder->ChildCount() > 0) UpdatePath(segment, holder, segment.pathData, segment.path);
    Transform* jumpHolder = segment.jumpHolder.Get();
    if (jumpHolder && jumpHolder->ChildCount() > 0)
        UpdatePath(segment, jumpHolder, segment.jumpPathData, segment.jumpPath);
}

bool PathGenerator::UpdatePath(PathDescription& segment, Transform* holder, AuthoredCurve& data,
                               std::shared_ptr<VertexPath>& target) {
    std::vector<Transform*> points;
    for (int i = 0; i < holder->ChildCount(); ++i) points.push_back(holder->GetChild(i));
    const RoadPath* road = segment.roadPath.Get();
    if (road && road->reverseOrder) std::reverse(points.begin(), points.end());
    const bool missing = std::any_of(points.begin(), points.end(), [](Transform* t) { return !t; });
    // An open curve needs two points: one alone gives no curve. A segment with no curve yet gets
    // one here, so that a new segment can be authored from its holder.
    if (points.size() < 2 || missing) {
        Log::Warning("Can not generate path! Invalid data.");
        return false;
    }
    const Transform* self = GetTransform();
    data.anchors.clear();
    for (const Transform* p : points) data.anchors.push_back(self->InverseTransformPoint(p->Position()));
    // The baked road lists stay with the curve (they are re-baked by the road tool).
    auto rebuilt = BuildCurve(data, segment.space);
    target = std::move(rebuilt);
    return true;
}

KL_REGISTER_TYPE(PathGenerator, "PathGenerator") {
    b.Field("allPaths", &PathGenerator::allPaths, &CheckRoadSegments)
        .Field("debug", &PathGenerator::debug)
        .Field("arrowLength", &PathGenerator::arrowLength)
        .Field("pathArrowColor", &PathGenerator::pathArrowColor)
        .Field("jumpPathArrowColor", &PathGenerator::jumpPathArrowColor);
}

}  // namespace kl
