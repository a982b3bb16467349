#include "game/road/PathGenerator.h"

#include <algorithm>
#include <cmath>

#include "game/road/RoadPath.h"
#include "game/road/RoadRibbon.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/LayerMask.h"

namespace kl {

namespace {

// A segment's curve made from its authored data, or why it was not.
struct CurveOutcome {
    std::shared_ptr<VertexPath> curve;
    std::string problem;  // the anchors are unusable: no curve
    int index = -1;       // the anchor at fault
    std::string warning;  // the sampling's note, for the log
};

// Reads only its arguments, so it may run on the worker; the same arguments give the same curve.
CurveOutcome MakeCurve(const AuthoredCurve& data, PathSpace space, const Matrix4x4& toWorld,
                       const Quaternion& turn) {
    CurveOutcome out;
    if (data.Empty()) return out;
    // Authored in the generator's space; played in world space.
    std::vector<Vector3> anchors;
    anchors.reserve(data.anchors.size());
    for (const Vector3& a : data.anchors) anchors.push_back(MultiplyPoint(toWorld, a));
    // Content checks the authored anchors; these are checked again where they are played, so that
    // a bad curve (or a far-flung road) is refused instead of sampled without end.
    out.problem = AnchorsProblem(data.anchors, out.index);
    if (out.problem.empty()) out.problem = AnchorsProblem(anchors, out.index);
    if (!out.problem.empty()) return out;
    VertexPathSettings settings;
    settings.warning = &out.warning;
    auto path = std::make_shared<VertexPath>(BezierPath(anchors, false, space), settings);
    path->roadNormals.reserve(data.roadNormals.size());
    for (const Vector3& n : data.roadNormals) path->roadNormals.push_back(Vec3::Normalize(turn * n));
    path->pointsForRoadNormals.reserve(data.pointsForRoadNormals.size());
    for (const Vector3& p : data.pointsForRoadNormals)
        path->pointsForRoadNormals.push_back(MultiplyPoint(toWorld, p));
    out.curve = std::move(path);
    return out;
}

// The outcome's curve, its problem or note logged (main thread) under the road's name.
std::shared_ptr<VertexPath> Reported(CurveOutcome&& outcome, const std::string& road) {
    if (!outcome.problem.empty()) {
        Log::Error("Content error: road '{}': anchor {}: {}; the curve is not built", road, outcome.index,
                   outcome.problem);
        return nullptr;
    }
    if (!outcome.warning.empty()) Log::Warning("{}", outcome.warning);
    return std::move(outcome.curve);
}

bool SameCurveData(const AuthoredCurve& a, const AuthoredCurve& b) {
    return SameBits(a.anchors, b.anchors) && SameBits(a.roadNormals, b.roadNormals) &&
           SameBits(a.pointsForRoadNormals, b.pointsForRoadNormals);
}

}  // namespace

// What PrepareAhead copied, and what the worker made from it. The worker reads the inputs and
// writes the outcomes; the main thread reads the outcomes only after waiting for the task.
struct PathGenerator::Ahead {
    struct Segment {
        AuthoredCurve path, jumpPath;
        PathSpace space = PathSpace::xyz;
        CurveOutcome pathOut, jumpOut;
        // The piece's ribbon as it stood (the worker never resolves the reference).
        Ref<RoadRibbon> ribbon;
        RibbonShape shape;
        RibbonPlacement placement;
        std::optional<RibbonMeshes> look;
        std::shared_ptr<const VertexPath> lookCurve;  // the curve the look was laid along
        CurveBox box;                                 // round pathOut's curve (a first snap needs it)
    };
    Matrix4x4 toWorld{1};
    Quaternion turn{1, 0, 0, 0};
    std::vector<Segment> segments;
    std::shared_ptr<WorkTask> task;
    bool curvesTaken = false;

    bool LooksLeft() const {
        return std::any_of(segments.begin(), segments.end(),
                           [](const Segment& s) { return s.look.has_value(); });
    }
    void Run() {
        for (Segment& s : segments) {
            s.pathOut = MakeCurve(s.path, s.space, toWorld, turn);
            s.jumpOut = MakeCurve(s.jumpPath, s.space, toWorld, turn);
            if (s.pathOut.curve) s.box = BoxAround(s.pathOut.curve);
            if (!s.ribbon.Handle().IsNull() && s.pathOut.curve && s.pathOut.curve->Length() > 0) {
                s.look = MakeRibbonMeshes(*s.pathOut.curve, s.shape, s.placement);
                s.lookCurve = s.pathOut.curve;
            }
        }
    }
    bool MadeFrom(const PathGenerator& g) const {
        const Transform* t = g.GetTransform();
        if (!SameBits(toWorld, t->LocalToWorldMatrix()) || !SameBits(turn, t->Rotation())) return false;
        if (segments.size() != g.allPaths.size()) return false;
        for (size_t i = 0; i < segments.size(); ++i) {
            const PathDescription& now = g.allPaths[i];
            if (segments[i].space != now.space || !SameCurveData(segments[i].path, now.pathData) ||
                !SameCurveData(segments[i].jumpPath, now.jumpPathData))
                return false;
        }
        return true;
    }
};

void PathGenerator::PrepareAhead() {
    auto ahead = std::make_shared<Ahead>();
    ahead->toWorld = GetTransform()->LocalToWorldMatrix();
    ahead->turn = GetTransform()->Rotation();
    ahead->segments.resize(allPaths.size());
    std::vector<const RoadRibbon*> claimed;
    for (size_t i = 0; i < allPaths.size(); ++i) {
        const PathDescription& from = allPaths[i];
        Ahead::Segment& s = ahead->segments[i];
        s.path = from.pathData;
        s.jumpPath = from.jumpPathData;
        s.space = from.space;
        // The piece's ribbon, as its Start will find it: on the segment's piece or model, under
        // this road, the first segment that names the piece.
        for (const Component* piece : {static_cast<const Component*>(from.roadPath.Get()),
                                       static_cast<const Component*>(from.pathModel.Get())}) {
            RoadRibbon* ribbon = piece ? piece->GetGameObject()->GetComponent<RoadRibbon>() : nullptr;
            if (!ribbon || ribbon->GetComponentInParent<PathGenerator>(true) != this) continue;
            if (std::find(claimed.begin(), claimed.end(), ribbon) != claimed.end()) continue;
            claimed.push_back(ribbon);
            s.ribbon = ribbon;
            s.shape = ribbon->Shape();
            s.placement = ribbon->Placement();
            break;
        }
    }
    // The task holds the copies only while the road still wants them: a road dropped before the
    // worker got to it costs nothing more.
    std::weak_ptr<Ahead> weak = ahead;
    ahead->task = AssetSystem::Current().RunOnWorker([weak] {
        if (std::shared_ptr<Ahead> a = weak.lock()) a->Run();
    });
    ahead_ = std::move(ahead);
}

std::optional<RibbonMeshes> PathGenerator::TakePreparedLook(int segment, const RoadRibbon& ribbon) {
    if (!ahead_ || !ahead_->curvesTaken || segment < 0 ||
        segment >= static_cast<int>(ahead_->segments.size()))
        return std::nullopt;
    Ahead::Segment& s = ahead_->segments[size_t(segment)];
    const size_t i = size_t(segment);
    if (!s.look || s.ribbon.Get() != &ribbon || i >= allPaths.size() || allPaths[i].path != s.lookCurve ||
        !SameBits(s.shape, ribbon.Shape()) || !SameBits(s.placement, ribbon.Placement()))
        return std::nullopt;
    std::optional<RibbonMeshes> look = std::move(s.look);
    s.look.reset();
    s.lookCurve.reset();
    // Nothing left to hand out: let the copies go.
    if (!ahead_->LooksLeft()) ahead_.reset();
    return look;
}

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
    // Made ahead from what the road still is: the same curves, without the main thread's work.
    if (ahead_ && ahead_->MadeFrom(*this) && ahead_->task->Wait()) {
        boxes_.assign(allPaths.size(), {});
        for (size_t i = 0; i < allPaths.size(); ++i) {
            Ahead::Segment& s = ahead_->segments[i];
            allPaths[i].path = Reported(std::move(s.pathOut), GetGameObject()->name);
            allPaths[i].jumpPath = Reported(std::move(s.jumpOut), GetGameObject()->name);
            if (allPaths[i].path) boxes_[i] = s.box;
        }
        ahead_->curvesTaken = true;
        if (!ahead_->LooksLeft()) ahead_.reset();
        return;
    }
    ahead_.reset();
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
    if (!same) box = BoxAround(path);
    return box;
}

PathGenerator::CurveBox PathGenerator::BoxAround(const std::shared_ptr<VertexPath>& path) {
    CurveBox box;
    box.of = path;
    box.min = Vector3(Mathf::Infinity), box.max = Vector3(-Mathf::Infinity);
    for (const Vector3& p : path->Points()) box.min = glm::min(box.min, p), box.max = glm::max(box.max, p);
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
    const Transform* t = GetTransform();
    return Reported(MakeCurve(data, space, t->LocalToWorldMatrix(), t->Rotation()), GetGameObject()->name);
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
