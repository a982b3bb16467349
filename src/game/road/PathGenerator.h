#pragma once
// The level's road: the ordered chain of segments everything moves along by distance. One per level;
// the newest one is `instance`.

#include <memory>
#include <optional>
#include <vector>

#include "game/karts/KartLinks.h"
#include "game/road/PathDescription.h"
#include "game/road/RoadRibbon.h"
#include "platform/assets/PrepareAhead.h"
#include "platform/core/Component.h"

namespace kl {

class PathGenerator final : public Behaviour, public IKartRoad, public IPrepareAhead {
public:
    std::vector<PathDescription> allPaths;
    // Editor display only.
    bool debug = true;
    float arrowLength = 10;
    Color pathArrowColor = Color::Red();
    Color jumpPathArrowColor = Color::Green();

    static inline Published<PathGenerator> instance;

    /// The generator of this level, or null.
    static PathGenerator* Instance() { return instance.Get(); }

    /// The entry after `segment` in the chain; null for the last or one not in the chain.
    PathDescription* NextPath(const PathDescription* segment);
    /// The entry before `segment`; null for the first or one not in the chain.
    PathDescription* PreviousPath(const PathDescription* segment);
    /// Index of `segment` in the chain, or -1.
    int IndexOf(const PathDescription* segment) const;
    /// Height of the last vertex of the last segment's curve (0 without one): LastPointElevation.
    /// Sum of every segment's length.
    float TotalLength() const;

    /// Rebuilds the curve of every segment i whose changeList[i] is set, from its holders.
    void GeneratePath(const std::vector<bool>& changeList);
    /// Builds segment i's curves from its holder transforms (authoring).
    void Generate(PathDescription& segment);
    /// Builds segment i's playable curves from the authored data (done for all on load).
    void BuildFromData(PathDescription& segment);

    // The train's view of the road: segments by index, distances past a segment's end stop at it.
    int SegmentCount() const override { return static_cast<int>(allPaths.size()); }
    float SegmentLength(int segment) const override;
    Vector3 PointAt(int segment, float distance) const override;
    Quaternion RotationAt(int segment, float distance, const Quaternion& fallback) const override;
    Vector3 NormalAt(int segment, float distance) const override;
    float ClosestDistance(int segment, const Vector3& point) const override;
    int SegmentOfPiece(const GameObject* piece) const override;
    /// A segment's surface is its piece's ribbon, half the ribbon's width either side of the curve
    /// (the curve alone for a piece without one); segments without a piece or curve have none.
    Spot SurfaceNear(const Vector3& point, float radius, uint32_t layers) const override;
    float NormalIncrement(int segment) const override;
    Vector3 LastVertex() const override;
    float LastPointElevation() const override;

    void DeclareImplementations(Implementations& out) override { out.Add<PathGenerator, IKartRoad>(this); }
    /// Samples every segment's curve and makes its piece's ribbon on the loader's worker, from
    /// copies of the authored data and placements, while the level's objects are still asleep.
    void PrepareAhead() override;
    /// Builds every segment's curve, or takes the ones made ahead when what they were made from
    /// is unchanged (waiting for the worker if it is not done).
    void Awake() override;

    /// The look of segment `segment` made ahead for `ribbon`: handed over once, and only when the
    /// ribbon's shape and placement and the segment's curve are still those it was made from.
    std::optional<RibbonMeshes> TakePreparedLook(int segment, const RoadRibbon& ribbon);

private:
    struct Ahead;
    /// The box round a curve's vertices, remembered for the curve it was made from.
    struct CurveBox {
        std::weak_ptr<const VertexPath> of;
        Vector3 min{0}, max{0};
    };

    const PathDescription* Segment(int segment) const;
    /// The box round segment i's curve (made on first use and whenever the curve was replaced).
    const CurveBox& BoxOf(size_t i) const;
    static CurveBox BoxAround(const std::shared_ptr<VertexPath>& path);
    /// A new open curve through the holder's children, or false with the warning.
    bool UpdatePath(PathDescription& segment, Transform* holder, AuthoredCurve& data,
                    std::shared_ptr<VertexPath>& target);
    std::shared_ptr<VertexPath> BuildCurve(const AuthoredCurve& data, PathSpace space) const;

    mutable std::vector<CurveBox> boxes_;
    std::shared_ptr<Ahead> ahead_;  // shared with the worker's task
};

}  // namespace kl
