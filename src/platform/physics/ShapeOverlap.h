#pragma once
/// A yes/no answer to "do these two solids touch?" for boxes, spheres and capsules, for trigger
/// pairs: they need no depth or contact points, only whether they meet. Touching counts.

#include "platform/math/Math.h"

namespace kl {

/// A solid placed in the world. Box: half extents in `size`, its edges and corners rounded by
/// `rounding` against round solids (the physics world's boxes carry their collision margin
/// there, as Bullet rounds them; two boxes meet as sharp ones); sphere: radius in size.x;
/// capsule: radius in size.x and half the length of its inner segment in size.y, the segment
/// along the local axis named by `axis` (0 x, 1 y, 2 z).
struct PlacedSolid {
    enum class Kind { Box, Sphere, Capsule };
    Kind kind = Kind::Box;
    Vector3 center{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 size{0.5f, 0.5f, 0.5f};
    int axis = 1;
    float rounding = 0;
};

bool SolidsOverlap(const PlacedSolid& a, const PlacedSolid& b);

}  // namespace kl
