/*
 * Samples a curve into cross sections and lays them out as flat strips for the road, its kerbs,
 * the kerb stripes and the centre line. MakeRibbonMeshes does the geometry from its arguments
 * alone; RoadRibbon finds the segment that names its object, takes a look prepared by the road or
 * builds one, and hands the meshes to renderers on itself and its child parts. Awake tries first
 * and Start tries again, with built_ keeping the second call from repeating the work. The
 * segment's curve must exist before a look can be built.
 */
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

// Builds the frame that strips are placed in. The up direction comes from the road's normals
// rather than from the pose, so the side vector, and with it every kerb and dash, tilts with the
// banking.
CrossSection At(const VertexPath& path, float d) {
    const VertexPath::Pose pose = path.GetPoseAtDistance(d, EndOfPathInstruction::Stop);
    CrossSection c;
    c.up = RoadNormalAtDistance(path, d);
    c.forward = pose.direction;
    c.side = Vec3::Normalize(Vec3::Cross(c.up, c.forward));
    // When up and forward are parallel their cross product is zero and gives no sideways
    // direction; a fixed one keeps the offsets finite.
    if (Vec3::SqrMagnitude(c.side) == 0) c.side = Vec3::right;
    c.point = pose.point;
    return c;
}

// Cross sections from `from` to `to`, no further apart than `spacing`, evenly spread.
template <typename Visit>
void ForEachDistance(float from, float to, float spacing, Visit visit) {
    // At least one step, so both ends are visited even on a stretch shorter than the spacing. From
    // 0 to 1.2 with spacing 0.5, 2.4 rounds up to 3 steps and the visits fall at 0, 0.4, 0.8 and
    // 1.2.
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / spacing)));
    for (int i = 0; i <= steps; ++i)
        visit(std::min(to, from + (to - from) * static_cast<float>(i) / static_cast<float>(steps)));
}

// Lays strips into a mesh in the piece's local space; one pair of scratch lists serves every strip.
class StripWriter {
public:
    explicit StripWriter(const RibbonPlacement& at) : toLocal_(at.toLocal), toLocalTurn_(at.toLocalTurn) {}

    // Offsets are applied in the world, along the section's own axes, and only then taken to local
    // space. Points need the full matrix while the up direction needs just the turn. Both lists
    // grow together, so entry i of one belongs to entry i of the other.
    void Add(const CrossSection& c, float offset, float lift, float ahead = 0) {
        points_.push_back(
            MultiplyPoint(toLocal_, c.point + c.side * offset + c.up * lift + c.forward * ahead));
        ups_.push_back(toLocalTurn_ * c.up);
    }
    // Ends one strip. Without the clearing, the next strip's points would follow on from this
    // one's and the two would be joined across the gap.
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

// Makes room for two vertices per point and two triangles per step. A strip of n points has n - 1
// steps, so the index count is slightly generous.
void Reserve(Mesh& mesh, size_t strips, size_t pointsPerStrip) {
    const size_t vertices = strips * pointsPerStrip * 2;
    mesh.vertices.reserve(vertices);
    mesh.normals.reserve(vertices);
    mesh.uv.reserve(vertices);
    mesh.triangles.reserve(strips * pointsPerStrip * 6);
}

// Strips of `length` with gaps as long between them, from `first` on: how many fit.
size_t Dashes(float first, float length, float total) {
    // Mirrors the loops that lay the strips, for reserving only. With first 1, length 2 and total
    // 10, (10 - 1 - 2) / 4 is cut to 1, plus 1 gives 2: strips start at 1 and 5, and one at 9
    // would run past the end.
    return length > 0 && first + length <= total
               ? static_cast<size_t>((total - first - length) / (2 * length)) + 1
               : 0;
}

// A little past the segment's end, under the next one's start, so no crack shows at the join.
constexpr float kJoinOverlap = 0.2f;

}  // namespace

RibbonMeshes MakeRibbonMeshes(const VertexPath& path, const RibbonShape& shape, const RibbonPlacement& at) {
    RibbonMeshes out;
    const float length = path.Length();
    // Written as a negation so that a NaN length also returns the empty result, which callers
    // recognise by its null road.
    if (!(length > 0)) return out;
    // The floor keeps a zero or negative spacing from dividing by zero or asking for endless
    // sections.
    const float spacing = std::max(0.05f, shape.sampleSpacing);
    StripWriter strip(at);

    // The road and both kerbs lie on the same cross sections: the curve is sampled once for them.
    std::vector<CrossSection> sections;
    sections.reserve(static_cast<size_t>(std::ceil(length / spacing)) + 2);
    ForEachDistance(0, length, spacing, [&](float d) { sections.push_back(At(path, d)); });
    const size_t full = sections.size() + 1;  // and the point past the end

    out.road = std::make_shared<Mesh>();
    out.road->name = "Road";
    Reserve(*out.road, 1, full);
    for (const CrossSection& c : sections) strip.Add(c, 0, 0);
    // The last section is used once more, pushed straight ahead along its own direction, because
    // the curve has no points past its end.
    strip.Add(sections.back(), 0, 0, kJoinOverlap);
    strip.Finish(*out.road, shape.width);
    out.road->MarkChanged();

    out.kerbs = std::make_shared<Mesh>();
    out.kerbs->name = "RoadKerbs";
    Reserve(*out.kerbs, 2, full);
    // The kerb's centre, set so its outer edge meets the road's. For width 6 and kerb 0.45 it is 3
    // - 0.225 = 2.775, and the kerb reaches from 2.55 to 3.
    const float kerbOffset = shape.width * 0.5f - shape.kerbWidth * 0.5f;
    for (float sideSign : {-1.0f, 1.0f}) {
        // The lifts keep the layers off one plane, where they would flicker through each other:
        // road at 0, kerbs and centre line at 0.02, stripes at 0.03 above the kerbs they cover.
        for (const CrossSection& c : sections) strip.Add(c, sideSign * kerbOffset, 0.02f);
        strip.Add(sections.back(), sideSign * kerbOffset, 0.02f, kJoinOverlap);
        strip.Finish(*out.kerbs, shape.kerbWidth);
    }
    out.kerbs->MarkChanged();

    const float stripe = shape.kerbStripeLength;
    if (stripe > 0) {
        out.stripes = std::make_shared<Mesh>();
        out.stripes->name = "RoadKerbStripes";
        const size_t perStripe = static_cast<size_t>(std::ceil(stripe / spacing)) + 2;
        Reserve(*out.stripes, 2 * Dashes(0, stripe, length), perStripe);
        // Only whole stripes are laid. With stripe 1.5 on a length of 10 they start at 0, 3 and 6;
        // one at 9 would end at 10.5, so the kerb stays plain there. Stripe ends need not fall on
        // the shared sections, so the curve is sampled again for them.
        for (float d = 0; d + stripe <= length; d += stripe * 2)
            for (float sideSign : {-1.0f, 1.0f}) {
                ForEachDistance(d, d + stripe, spacing,
                                [&](float a) { strip.Add(At(path, a), sideSign * kerbOffset, 0.03f); });
                strip.Finish(*out.stripes, shape.kerbWidth);
            }
        out.stripes->MarkChanged();
    }

    const float dash = shape.dashLength;
    if (dash > 0) {
        out.line = std::make_shared<Mesh>();
        out.line->name = "RoadLine";
        Reserve(*out.line, Dashes(dash * 0.5f, dash, length),
                static_cast<size_t>(std::ceil(dash / spacing)) + 2);
        // Starting half a dash in leaves a short gap before the first dash. As with the stripes, a
        // dash that would cross the end is left out.
        for (float d = dash * 0.5f; d + dash <= length; d += dash * 2) {
            ForEachDistance(d, d + dash, spacing, [&](float a) { strip.Add(At(path, a), 0, 0.02f); });
            strip.Finish(*out.line, 0.18f);
        }
        out.line->MarkChanged();
    }
    return out;
}

RibbonPlacement RoadRibbon::Placement() const {
    const Transform* t = GetTransform();
    return {t->WorldToLocalMatrix(), Quat::Inverse(t->Rotation())};
}

void RoadRibbon::Awake() {
    BuildOwnLook(true);
}

void RoadRibbon::Start() {
    BuildOwnLook(false);
}

// Finds the segment that names this object as its road or its model, and stops at the first match.
// Without a road or a match nothing is marked as built, so a failed try on wake leaves Start free
// to search again.
void RoadRibbon::BuildOwnLook(bool onWake) {
    if (built_) return;
    // The road this piece is part of; a piece placed apart from its road finds the level's.
    PathGenerator* road = GetComponentInParent<PathGenerator>(true);
    if (!road) road = PathGenerator::Instance();
    if (!road) return;
    const GameObject* mine = GetGameObject();
    for (size_t i = 0; i < road->allPaths.size(); ++i) {
        const PathDescription& segment = road->allPaths[i];
        const bool isMine = (segment.roadPath && segment.roadPath->GetGameObject() == mine) ||
                            (segment.pathModel && segment.pathModel->GetGameObject() == mine);
        if (!isMine) continue;
        // On wake the road above may not have built its curves yet (it wakes first when it is
        // above): then Start does it.
        if (onWake && !segment.path) return;
        // Set before the meshes are made, so the Start that follows a successful wake returns at
        // once.
        built_ = true;
        // A look the road has ready for this segment spares the sampling here; both ways end in
        // Apply, so the piece is dressed the same.
        if (std::optional<RibbonMeshes> ahead = road->TakePreparedLook(static_cast<int>(i), *this))
            Apply(std::move(*ahead));
        else
            Build(segment);
        return;
    }
}

// An existing child of that name is reused, so building again replaces its mesh instead of adding
// a second part.
void RoadRibbon::SetPart(const char* name, std::shared_ptr<Mesh> mesh, const Color& colour) {
    Transform* t = GetTransform()->Find(name);
    GameObject* part = t ? t->GetGameObject() : GameObject::Create(name, GetTransform());
    auto* renderer = part->GetComponent<MeshRenderer>();
    if (!renderer) renderer = part->AddComponent<MeshRenderer>();
    renderer->mesh = std::move(mesh);
    renderer->GetMaterial().SetColor(colour);
}

bool RoadRibbon::Build(const PathDescription& segment) {
    if (!segment.path) return false;
    RibbonMeshes meshes = MakeRibbonMeshes(*segment.path, Shape(), Placement());
    if (!meshes.road) return false;
    Apply(std::move(meshes));
    return true;
}

// The shared pointers are moved on to the renderers, which then hold the meshes. Renderer settings
// come last because SetPart may have just added renderers, and those need the cheap switches too.
void RoadRibbon::Apply(RibbonMeshes meshes) {
    auto* renderer = GetGameObject()->GetComponent<MeshRenderer>();
    if (!renderer) renderer = GetGameObject()->AddComponent<MeshRenderer>();
    renderer->mesh = std::move(meshes.road);
    renderer->GetMaterial().SetColor(roadColor);
    if (meshes.stripes) SetPart("KerbStripes", std::move(meshes.stripes), kerbStripeColor);
    SetPart("Kerbs", std::move(meshes.kerbs), kerbColor);
    if (meshes.line) SetPart("Line", std::move(meshes.line), lineColor);
    if (auto* roadPath = GetComponent<RoadPath>()) roadPath->ApplyRendererSettings();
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
