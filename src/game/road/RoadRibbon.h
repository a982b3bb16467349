#pragma once
// The road piece's look: a ribbon along its segment's curve, lying across the baked road normals,
// with kerb strips along both sides and a dashed centre line. Draw only: the piece has no collider
// (karts waiting on the road find it by distance along the curve, see PathGenerator::SurfaceNear).

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

struct PathDescription;
class Mesh;
class VertexPath;

/// The ribbon's measures: with its curve and placement, all its meshes depend on.
struct RibbonShape {
    float width = 0, sampleSpacing = 0, kerbWidth = 0, kerbStripeLength = 0, dashLength = 0;
};

/// Where a ribbon's meshes are laid: the piece's world-to-local matrix and inverse rotation.
struct RibbonPlacement {
    Matrix4x4 toLocal{1};
    Quaternion toLocalTurn{1, 0, 0, 0};
};

/// A ribbon's meshes; stripes and line are null when the shape has none.
struct RibbonMeshes {
    std::shared_ptr<Mesh> road, kerbs, stripes, line;
};

/// The meshes of a ribbon along a world-space curve. Reads only its arguments, so it may run on
/// any thread; the same arguments give the same meshes bit for bit.
RibbonMeshes MakeRibbonMeshes(const VertexPath& path, const RibbonShape& shape, const RibbonPlacement& at);
/// Whether two values hold the same bits. Unlike ==, 0 and -0 differ and a NaN matches itself: what
/// something was made from ahead must be exactly what it would be made from now.
template <typename T>
requires std::is_trivially_copyable_v<T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

class RoadRibbon final : public Behaviour {
public:
    float width = 6;
    /// Distance between the ribbon's cross sections along the curve.
    float sampleSpacing = 0.5f;
    Color roadColor{0.30f, 0.32f, 0.38f, 1};
    float kerbWidth = 0.45f;
    Color kerbColor{0.95f, 0.95f, 0.95f, 1};
    /// Length of the coloured blocks along the kerbs and of the gaps between them; none when 0.
    float kerbStripeLength = 1.5f;
    Color kerbStripeColor{0.93f, 0.25f, 0.3f, 1};
    /// Length of a centre dash and of the gap after it; no centre line when 0.
    float dashLength = 2;
    Color lineColor{1, 0.85f, 0.25f, 1};

    /// Builds the look on wake when its road is awake already (a piece under its road, the usual
    /// case), so the level's first shown frame has it; else at Start. The look comes from the
    /// segment this piece belongs to (on the PathGenerator above it, else the level's).
    void Awake() override;
    void Start() override;
    /// Builds the look from a given segment; false when it has no curve.
    bool Build(const PathDescription& segment);

    RibbonShape Shape() const { return {width, sampleSpacing, kerbWidth, kerbStripeLength, dashLength}; }
    RibbonPlacement Placement() const;

private:
    /// Builds the look unless it was built; `onWake` leaves it to Start while the curve is missing.
    void BuildOwnLook(bool onWake);
    /// Puts the meshes on the piece and its parts, in this ribbon's colours.
    void Apply(RibbonMeshes meshes);
    bool built_ = false;
    /// The child piece of that name (made when missing) drawing the mesh in the colour.
    void SetPart(const char* name, std::shared_ptr<Mesh> mesh, const Color& colour);
};

}  // namespace kl
