#pragma once
// The course of an enemy that travels: a curve through anchors authored in this object's space,
// played in world space. 2D courses (xy, xz) are flat in this object's own plane.

#include <optional>
#include <vector>

#include "game/road/PathDescription.h"
#include "platform/core/Component.h"
#include "platform/path/VertexPath.h"

namespace kl {

class EnemyPath final : public Behaviour {
public:
    std::vector<Vector3> anchors;  // in this object's space
    PathSpace space = PathSpace::xyz;
    bool closed = false;

    /// The curve in world space, built from this object's placement the first time it is asked
    /// for; null (with a log line) when the anchors make no curve.
    const VertexPath* Path();

    static void Describe(FieldBuilder<EnemyPath>& b);

private:
    std::optional<VertexPath> path_;
    bool built_ = false;
};

/// The rule of a course field: it names a path.
void CheckEnemyPath(const Ref<EnemyPath>& path, ReadContext& ctx);

}  // namespace kl
