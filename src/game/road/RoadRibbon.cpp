#include "game/road/RoadRibbon.h"

#include <algorithm>
#include <cmath>

#include "game/road/PathGenerator.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"

namespace kl {

namespace {

struct Strip {
    std::vector<Vector3> points, normals;
};

// Cross sections from distance `from` to `to`, `offset` to the side of the centre and `lift` above
// it, in the local space of `space`.
Strip Sample(const VertexPath& path, const Transform& space, float from, float to, float spacing,
             float offset, float lift, float overlap = 0.2f) {
    Strip s;
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / spacing)));
    for (int i = 0; i <= steps; ++i) {
        const float d = std::min(to, from + (to - from) * static_cast<float>(i) / static_cast<float>(steps));
        const Vector3 up = RoadNormalAtDistance(path, d);
        const Vector3 forward = path.GetDirectionAtDistance(d, EndOfPathInstruction::Stop);
        Vector3 side = Vec3::Normalize(Vec3::Cross(up, forward));
        if (Vec3::SqrMagnitude(side) == 0) side = Vec3::right;
        const Vector3 p = path.GetPointAtDistance(d, EndOfPathInstruction::Stop) + side * offset + up * lift;
        s.points.push_back(space.InverseTransformPoint(p));
        s.normals.push_back(space.InverseTransformDirection(up));
        // A little past the segment's end, under the next one's start, so no crack shows at the join.
        if (i == steps && to >= path.Length() && overlap > 0) {
            s.points.push_back(space.InverseTransformPoint(p + forward * overlap));
            s.normals.push_back(space.InverseTransformDirection(up));
        }
    }
    return s;
}

void Append(Mesh& into, const Mesh& part) {
    const auto base = static_cast<uint32_t>(into.vertices.size());
    into.vertices.insert(into.vertices.end(), part.vertices.begin(), part.vertices.end());
    into.normals.insert(into.normals.end(), part.normals.begin(), part.normals.end());
    into.uv.insert(into.uv.end(), part.uv.begin(), part.uv.end());
    for (uint32_t i : part.triangles) into.triangles.push_back(base + i);
}

std::shared_ptr<Mesh> StripMesh(const Strip& s, float width) {
    return Mesh::CreateRibbon(s.points, s.normals, width);
}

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
    const Transform& space = *GetTransform();
    const float length = path.Length();
    const float spacing = std::max(0.05f, sampleSpacing);

    const Strip centre = Sample(path, space, 0, length, spacing, 0, 0);
    auto road = StripMesh(centre, width);
    road->name = "Road";

    auto* renderer = GetGameObject()->GetComponent<MeshRenderer>();
    if (!renderer) renderer = GetGameObject()->AddComponent<MeshRenderer>();
    renderer->mesh = road;
    renderer->GetMaterial().SetColor(roadColor);

    auto* collider = GetGameObject()->GetComponent<MeshCollider>();
    if (!collider) collider = GetGameObject()->AddComponent<MeshCollider>();
    collider->SetMesh(road->vertices, road->triangles);

    auto decor = std::make_shared<Mesh>();
    decor->name = "RoadKerbs";
    const float kerbOffset = width * 0.5f - kerbWidth * 0.5f;
    for (float sideSign : {-1.0f, 1.0f})
        Append(*decor,
               *StripMesh(Sample(path, space, 0, length, spacing, sideSign * kerbOffset, 0.02f), kerbWidth));
    decor->MarkChanged();
    if (kerbStripeLength > 0) {
        auto stripes = std::make_shared<Mesh>();
        stripes->name = "RoadKerbStripes";
        for (float d = 0; d + kerbStripeLength <= length; d += kerbStripeLength * 2)
            for (float sideSign : {-1.0f, 1.0f})
                Append(*stripes, *StripMesh(Sample(path, space, d, d + kerbStripeLength, spacing,
                                                   sideSign * kerbOffset, 0.03f, 0),
                                            kerbWidth));
        stripes->MarkChanged();
        SetPart("KerbStripes", stripes, kerbStripeColor);
    }
    SetPart("Kerbs", decor, kerbColor);

    if (dashLength > 0) {
        auto dashes = std::make_shared<Mesh>();
        dashes->name = "RoadLine";
        for (float d = dashLength * 0.5f; d + dashLength <= length; d += dashLength * 2)
            Append(*dashes, *StripMesh(Sample(path, space, d, d + dashLength, spacing, 0, 0.02f, 0), 0.18f));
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
