/*
 * Checks authored curves and segment lists and reports faults through the read context.
 * AnchorsProblem finds the first bad anchor without reporting it, and CheckAnchors turns that into
 * an error at the anchor's index. CheckRoadSegments judges the list as a whole.
 */
#include "game/road/PathDescription.h"

#include <cmath>

namespace kl {

std::string AnchorsProblem(const std::vector<Vector3>& anchors, int& index) {
    index = -1;
    if (anchors.size() == 1) return "one anchor makes no curve: give two or more, or none";
    for (size_t i = 0; i < anchors.size(); ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const float c = anchors[i][axis];
            // Both limits are allowed: 10000 passes, 10001 stops the search with this anchor's
            // index.
            if (std::isfinite(c) && std::abs(c) <= kMaxAnchorCoordinate) continue;
            index = static_cast<int>(i);
            return fmt::format("coordinate {} is beyond the road's reach (-{} to {})", c,
                               kMaxAnchorCoordinate, kMaxAnchorCoordinate);
        }
    return {};
}

void CheckAnchors(const std::vector<Vector3>& anchors, ReadContext& ctx) {
    int index = -1;
    const std::string problem = AnchorsProblem(anchors, index);
    if (problem.empty()) return;
    if (index < 0) {
        ctx.Error(problem);
        return;
    }
    auto key = ctx.Push(static_cast<size_t>(index));
    ctx.Error(problem);
}

void CheckRoadSegments(const std::vector<PathDescription>& segments, ReadContext& ctx) {
    // Nothing to ride would leave the rider waiting at the start for ever.
    if (segments.empty()) {
        ctx.Error("the road has no segments: give one or more");
        return;
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        // Just the main curve is required; an empty jump path passes. The loop goes on, so every
        // segment without a curve gets its own error.
        if (segments[i].pathData.anchors.size() >= 2) continue;
        auto at = ctx.Push(i);
        auto path = ctx.Push("path");
        ctx.Error("the segment has no curve: its path needs two or more anchors");
    }
}

}  // namespace kl
