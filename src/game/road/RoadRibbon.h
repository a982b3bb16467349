#pragma once
// The road piece's look: a ribbon along its segment's curve, lying across the baked road normals,
// with kerb strips along both sides and a dashed centre line. Draw only: the piece has no collider
// (karts waiting on the road find it by distance along the curve, see PathGenerator::SurfaceNear).

#include <memory>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

struct PathDescription;
class Mesh;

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

    /// Builds the look from the segment this piece belongs to (on the PathGenerator above it, else
    /// the level's).
    void Start() override;
    /// Builds the look from a given segment; false when it has no curve.
    bool Build(const PathDescription& segment);

private:
    /// The child piece of that name (made when missing) drawing the mesh in the colour.
    void SetPart(const char* name, std::shared_ptr<Mesh> mesh, const Color& colour);
};

}  // namespace kl
