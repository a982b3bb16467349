#include "game/road/RoadRibbon.h"

#include <algorithm>
#include <cmath>

#include "game/road/PathGenerator.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/render/Renderer.h"

namespace kl {

namespace {

// The road at one distance along its curve, in the world.
struct CrossSection {
    Vector3 point, up, forward, side;
};

CrossSection At(const VertexPath& path, float d) {
    const VertexPath::Pose pose = path.GetPoseAtDistance(d, EndOfPathInstruction::Stop);
    CrossSection c;
    c.up = RoadNormalAtDistance(path, d);
    c.forward = pose.direction;
    c.side = Vec3::Normalize(Vec3::Cross(c.up, c.forward));
    if (Vec3::SqrMagnitude(c.side) == 0) c.side = Vec3::right;
    c.point = pose.point;
    return c;
}

// Cross sections from `from` to `to`, no further apart than `spacing`, evenly spread.
template <typename Visit>
void ForEachDistance(float from, float to, float spacing, Visit visit) {
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / spacing)));
    for (int i = 0; i <= steps; ++i)
        visit(std::min(to, from + (to - from) * static_cast<float>(i) / static_cast<float>(steps)));
}

// Lays strips into a mesh in the piece's local space; one pair of scratch lists serves every strip.
class StripWriter {
public:
    explicit StripWriter(const Transform& space)
        : toLocal_(space.WorldToLocalMatrix()), toLocalTurn_(Quat::Inverse(space.Rotation())) {}

    void Add(const CrossSection& c, float offset, float lift, float ahead = 0) {
        points_.push_back(
            MultiplyPoint(toLocal_, c.point + c.side * offset + c.up * lift + c.forward * ahead));
        ups_.push_back(toLocalTurn_ * c.up);
    }
    void Finish(Mesh& into, float width) {
        into.AppendRibbon(points_, ups_, width);
        points_.clear();
        ups_.clear();
    }

private:
    Matrix4x4 toLocal_;
    Quaternion toLocalTurn_;
    std::vector<Vector3> points_, ups_;
};

void Reserve(Mesh& mesh, size_t strips, size_t pointsPerStrip) {
    const size_t vertices = strips * pointsPerStrip * 2;
    mesh.vertices.reserve(vertices);
    mesh.normals.reserve(vertices);
    mesh.uv.reserve(vertices);
    mesh.triangles.reserve(strips * pointsPerStrip * 6);
}

// Strips of `length` with gaps as long between them, from `first` on: how many fit.
size_t Dashes(float first, float length, float total) {
    return length > 0 && first + length <= total
               ? static_cast<size_t>((total - first - length) / (2 * length)) + 1
               : 0;
}

// A little past the segment's end, under the next one's start, so no crack shows at the join.
constexpr float kJoinOverlap = 0.2f;

}  // namespace

void RoadRibbon::Start() {
    // The road this piece is part of; a piece placed apart from its road finds the level's.
    PathGenerator* road = GetComponentInParent<PathGenerator>(true);
    if (!road) road = PathGenerator::Instance();
    if (!road) return;
    for (const auto& segment : road->allPaths) {
        const GameObject* mine = GetGameObject();
        const bool isMine = (segment.roadPath && segment.roadPath->GetGameObject() == mine) ||
                            (segment.pathModel && segment.pathModel->GetGameObject() == mine);
        if (isMine) {
            Build(segment);
            return;
        }
    }
}

void RoadRibbon::SetPart(const char* name, std::shared_ptr<Mesh> mesh, const Color& colour) {
    Transform* t = GetTransform()->Find(name);
    GameObject* part = t ? t->GetGameObject() : GameObject::Create(name, GetTransform());
    auto* renderer = part->GetComponent<MeshRenderer>();
    if (!renderer) renderer = part->AddComponent<MeshRenderer>();
    renderer->mesh = std::move(mesh);
    renderer->GetMaterial().SetColor(colour);
}

bool RoadRibbon::Build(const PathDescription& segment) {
    if (!segment.path || segment.path->Length() <= 0) return false;
    const VertexPath& path = *segment.path;
    const float length = path.Length();
    const float spacing = std::max(0.05f, sampleSpacing);
    StripWriter strip(*GetTransform());

    // The road and both kerbs lie on the same cross sections: the curve is sampled once for them.
    std::vector<CrossSection> sections;
    sections.reserve(static_cast<size_t>(std::ceil(length / spacing)) + 2);
    ForEachDistance(0, length, spacing, [&](float d) { sections.push_back(At(path, d)); });
    const size_t full = sections.size() + 1;  // and the point past the end

    auto road = std::make_shared<Mesh>();
    road->name = "Road";
    Reserve(*road, 1, full);
    for (const CrossSection& c : sections) strip.Add(c, 0, 0);
    strip.Add(sections.back(), 0, 0, kJoinOverlap);
    strip.Finish(*road, width);
    road->MarkChanged();

    auto* renderer = GetGameObject()->GetComponent<MeshRenderer>();
    if (!renderer) renderer = GetGameObject()->AddComponent<MeshRenderer>();
    renderer->mesh = road;
    renderer->GetMaterial().SetColor(roadColor);

    auto kerbs = std::make_shared<Mesh>();
    kerbs->name = "RoadKerbs";
    Reserve(*kerbs, 2, full);
    const float kerbOffset = width * 0.5f - kerbWidth * 0.5f;
    for (float sideSign : {-1.0f, 1.0f}) {
        for (const CrossSection& c : sections) strip.Add(c, sideSign * kerbOffset, 0.02f);
        strip.Add(sections.back(), sideSign * kerbOffset, 0.02f, kJoinOverlap);
        strip.Finish(*kerbs, kerbWidth);
    }
    kerbs->MarkChanged();

    if (kerbStripeLength > 0) {
        auto stripes = std::make_shared<Mesh>();
        stripes->name = "RoadKerbStripes";
        const size_t perStripe = static_cast<size_t>(std::ceil(kerbStripeLength / spacing)) + 2;
        Reserve(*stripes, 2 * Dashes(0, kerbStripeLength, length), perStripe);
        for (float d = 0; d + kerbStripeLength <= length; d += kerbStripeLength * 2)
            for (float sideSign : {-1.0f, 1.0f}) {
                ForEachDistance(d, d + kerbStripeLength, spacing,
                                [&](float at) { strip.Add(At(path, at), sideSign * kerbOffset, 0.03f); });
                strip.Finish(*stripes, kerbWidth);
            }
        stripes->MarkChanged();
        SetPart("KerbStripes", stripes, kerbStripeColor);
    }
    SetPart("Kerbs", kerbs, kerbColor);

    if (dashLength > 0) {
        auto dashes = std::make_shared<Mesh>();
        dashes->name = "RoadLine";
        Reserve(*dashes, Dashes(dashLength * 0.5f, dashLength, length),
                static_cast<size_t>(std::ceil(dashLength / spacing)) + 2);
        for (float d = dashLength * 0.5f; d + dashLength <= length; d += dashLength * 2) {
            ForEachDistance(d, d + dashLength, spacing, [&](float at) { strip.Add(At(path, at), 0, 0.02f); });
            strip.Finish(*dashes, 0.18f);
        }
        dashes->MarkChanged();
        SetPart("Line", dashes, lineColor);
    }

    if (auto* roadPath = GetComponent<RoadPath>()) roadPath->ApplyRendererSettings();
    return true;
}

KL_REGISTER_TYPE(RoadRibbon, "RoadRibbon") {
    b.Field("width", &RoadRibbon::width)
        .Field("sampleSpacing", &RoadRibbon::sampleSpacing)
        .Field("roadColor", &RoadRibbon::roadColor)
        .Field("kerbWidth", &RoadRibbon::kerbWidth)
        .Field("kerbColor", &RoadRibbon::kerbColor)
        .Field("kerbStripeLength", &RoadRibbon::kerbStripeLength)
        .Field("kerbStripeColor", &RoadRibbon::kerbStripeColor)
        .Field("dashLength", &RoadRibbon::dashLength)
        .Field("lineColor", &RoadRibbon::lineColor);
}

}  // namespace kl
