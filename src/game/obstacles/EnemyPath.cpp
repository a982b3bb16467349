/*
 * Turns anchors authored in an object's space into a world-space curve, built on the first request
 * and kept from then on. Anchors are checked when read and again once placed.
 */
#include "game/obstacles/EnemyPath.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

namespace {
void CheckCourseAnchors(const std::vector<Vector3>& anchors, ReadContext& ctx) {
    if (anchors.empty()) {
        ctx.Error("a course needs two or more anchors");
        return;
    }
    CheckAnchors(anchors, ctx);
}
}  // namespace

void EnemyPath::Describe(FieldBuilder<EnemyPath>& b) {
    b.Field("anchors", &EnemyPath::anchors, &CheckCourseAnchors)
        .Field("space", &EnemyPath::space)
        .Field("closed", &EnemyPath::closed);
}

KL_REGISTER_TYPE(EnemyPath, "EnemyPath") {
    EnemyPath::Describe(b);
}

void CheckEnemyPath(const Ref<EnemyPath>& path, ReadContext& ctx) {
    if (!path) ctx.Error("an enemy that travels needs a path to travel along");
}

const VertexPath* EnemyPath::Path() {
    // A failed build is remembered as well, so its error is logged once and later calls just
    // return null.
    if (built_) return path_ ? &*path_ : nullptr;
    built_ = true;
    // Flattened in this object's space, so that a 2D course turns and moves with its object.
    const Transform* t = GetTransform();
    std::vector<Vector3> world;
    world.reserve(anchors.size());
    for (Vector3 a : anchors) {
        if (space == PathSpace::xy) a.z = 0;
        if (space == PathSpace::xz) a.y = 0;
        world.push_back(t->TransformPoint(a));
    }
    int index = -1;
    std::string problem = anchors.empty() ? "no anchors" : AnchorsProblem(anchors, index);
    // Flattening and placing can spoil good anchors: in xy, (1, 2, 0) and (1, 2, 5) land on the
    // same point.
    if (problem.empty()) problem = AnchorsProblem(world, index);
    if (!problem.empty()) {
        Log::Error("Content error: path '{}': anchor {}: {}; nothing travels along it", GetGameObject()->name,
                   index, problem);
        return nullptr;
    }
    // Already flattened in local space; a tilted object's plane is not the world's xy or xz, hence
    // xyz here.
    path_.emplace(BezierPath(world, closed, PathSpace::xyz));
    return &*path_;
}

}  // namespace kl
