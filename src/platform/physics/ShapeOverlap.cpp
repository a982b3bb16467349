/*
 * Decides whether two placed solids touch, without keeping any state. SolidsOverlap orders the
 * pair by kind, so six tests cover the nine combinations. A sphere or capsule is treated as a
 * point or segment thickened by its radius, and squared distances are compared with squared
 * reaches, which spares the square roots. Against a box, the round solid is first brought into the
 * box's own frame, where the nearest point is a simple clamp. Two boxes are tested by looking for
 * an axis that separates them.
 */
#include "platform/physics/ShapeOverlap.h"

#include <algorithm>
#include <cmath>

namespace kl {
namespace {

using Kind = PlacedSolid::Kind;

// Near-parallel edges give near-zero cross axes; the slack keeps them from reporting a false gap.
constexpr float kParallelSlack = 1e-6f;

struct Segment {
    Vector3 p, q;
};

// The inner segment in world space reaches size.y to either side of the centre, so a size.y of 2
// puts its ends 4 apart. The axis is clamped to keep the index inside the vector.
Segment SegmentOf(const PlacedSolid& s) {
    Vector3 along(0, 0, 0);
    along[std::clamp(s.axis, 0, 2)] = s.size.y;
    const Vector3 d = s.rotation * along;
    return {s.center - d, s.center + d};
}

float SqrDistancePointSegment(const Vector3& x, const Segment& s) {
    const Vector3 d = s.q - s.p;
    const float len2 = Vec3::Dot(d, d);
    // Projects x onto the segment and stops at its ends. A segment of no length would divide by
    // zero, so its first end stands for it.
    const float t = len2 > 0 ? std::clamp(Vec3::Dot(x - s.p, d) / len2, 0.0f, 1.0f) : 0.0f;
    return Vec3::SqrMagnitude(x - (s.p + d * t));
}

// The closest points of two segments (clamped parameters on each).
float SqrDistanceSegments(const Segment& a, const Segment& b) {
    const Vector3 d1 = a.q - a.p, d2 = b.q - b.p, r = a.p - b.p;
    const float aa = Vec3::Dot(d1, d1), ee = Vec3::Dot(d2, d2), f = Vec3::Dot(d2, r);
    float s = 0, t = 0;
    // Segments this short count as points, which keeps their squared lengths out of the divisions
    // below.
    if (aa <= 1e-12f && ee <= 1e-12f) return Vec3::SqrMagnitude(r);
    if (aa <= 1e-12f) {
        t = std::clamp(f / ee, 0.0f, 1.0f);
    } else {
        const float c = Vec3::Dot(d1, r);
        if (ee <= 1e-12f) {
            s = std::clamp(-c / aa, 0.0f, 1.0f);
        } else {
            const float bb = Vec3::Dot(d1, d2);
            const float denom = aa * ee - bb * bb;
            // Parallel segments have no single closest pair, so s may start at 0: t is solved for
            // it next, and s again if t runs past an end.
            s = denom > 0 ? std::clamp((bb * f - c * ee) / denom, 0.0f, 1.0f) : 0.0f;
            t = (bb * s + f) / ee;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / aa, 0.0f, 1.0f);
            } else if (t > 1) {
                // The nearest point lies beyond the end of b, so t is pinned there and s solved
                // anew. With a from (0,0,0) to (4,0,0) and b from (1,3,0) to (1,1,0), t comes out
                // as 1.5, is cut to 1, and s is 0.25: the points (1,0,0) and (1,1,0), at distance
                // 1.
                t = 1;
                s = std::clamp((bb - c) / aa, 0.0f, 1.0f);
            }
        }
    }
    return Vec3::SqrMagnitude((a.p + d1 * s) - (b.p + d2 * t));
}

// In the box's own frame.
Vector3 ToBox(const PlacedSolid& box, const Vector3& x) {
    return Quat::Inverse(box.rotation) * (x - box.center);
}

// The clamp gives the box's point nearest to `local`; a point inside clamps to itself, so its
// distance is 0.
float SqrDistanceToBox(const Vector3& local, const Vector3& half) {
    return Vec3::SqrMagnitude(local - glm::clamp(local, -half, half));
}

// A round solid against a rounded box: against its core, grown by the rounding.
Vector3 CoreOf(const PlacedSolid& box) {
    // The callers add the rounding back to their reach, so faces stay in place and only edges and
    // corners are cut: a half extent of 0.5 with rounding 0.04 leaves a core of 0.46. The floor at
    // 0 keeps a box thinner than its rounding from handing the clamp reversed bounds.
    return glm::max(box.size - Vector3(box.rounding), Vector3(0));
}

bool SphereBox(const Vector3& center, float radius, const PlacedSolid& box) {
    const float reach = radius + box.rounding;
    return SqrDistanceToBox(ToBox(box, center), CoreOf(box)) <= reach * reach;
}

// The distance from a point running along the segment to the box is convex in the run, so a
// ternary search finds its least value.
bool SegmentBox(const Segment& s, float radius, const PlacedSolid& box) {
    const Vector3 p = ToBox(box, s.p), q = ToBox(box, s.q);
    const Vector3 core = CoreOf(box);
    auto at = [&](float t) { return SqrDistanceToBox(p + (q - p) * t, core); };
    float lo = 0, hi = 1;
    // Each pass keeps two thirds of the range, so about 40 passes bring it to 1e-7; the cap ends
    // the loop if float rounding stalls it first. On equal values a minimum lies between m1 and
    // m2, so dropping the part above m2 loses nothing.
    for (int i = 0; i < 48 && hi - lo > 1e-7f; ++i) {
        const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (at(m1) <= at(m2)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    const float reach = radius + box.rounding;
    const float r2 = reach * reach;
    return std::min({at(lo), at(hi), at(0.5f * (lo + hi))}) <= r2;
}

// Separating axes of two boxes: three faces of each and the nine edge crossings.
bool BoxBox(const PlacedSolid& a, const PlacedSolid& b) {
    const Quaternion toA = Quat::Inverse(a.rotation);
    const Quaternion bInA = toA * b.rotation;
    float r[3][3], absR[3][3];
    for (int j = 0; j < 3; ++j) {
        Vector3 axis(0, 0, 0);
        axis[j] = 1;
        const Vector3 column = bInA * axis;
        for (int i = 0; i < 3; ++i) {
            // r[i][j] is how far b's axis j points along a's axis i; everything below is measured
            // in a's frame.
            r[i][j] = column[i];
            absR[i][j] = std::abs(column[i]) + kParallelSlack;
        }
    }
    const Vector3 t = toA * (b.center - a.center);
    const Vector3& ea = a.size;
    const Vector3& eb = b.size;
    for (int i = 0; i < 3; ++i) {
        const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        // One axis with a gap proves the boxes apart. Aligned boxes of half extent 0.5 with
        // centres 1.2 apart on x stop here, as 1.2 > 0.5 + 0.5.
        if (std::abs(t[i]) > ea[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::abs(tj) > ra + eb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis is a's edge i crossed with b's edge j. It is perpendicular to both, so only
            // the other two extents of each box count. It is not of unit length, but both sides of
            // the comparison scale alike.
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            const float tij = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::abs(tij) > ra + rb) return false;
        }
    }
    return true;
}

}  // namespace

bool SolidsOverlap(const PlacedSolid& a, const PlacedSolid& b) {
    // One order per pair of kinds: box < sphere < capsule.
    if (int(a.kind) > int(b.kind)) return SolidsOverlap(b, a);
    // The cases rely on the order of the values in Kind: after the swap above, b is never of an
    // earlier kind than a, so a sphere here meets only a sphere or a capsule.
    switch (a.kind) {
        case Kind::Box:
            switch (b.kind) {
                case Kind::Box:
                    return BoxBox(a, b);
                case Kind::Sphere:
                    return SphereBox(b.center, b.size.x, a);
                case Kind::Capsule:
                    return SegmentBox(SegmentOf(b), b.size.x, a);
            }
            break;
        case Kind::Sphere:
            if (b.kind == Kind::Sphere) {
                const float r = a.size.x + b.size.x;
                return Vec3::SqrMagnitude(a.center - b.center) <= r * r;
            } else {
                const float r = a.size.x + b.size.x;
                return SqrDistancePointSegment(a.center, SegmentOf(b)) <= r * r;
            }
        case Kind::Capsule: {
            const float r = a.size.x + b.size.x;
            return SqrDistanceSegments(SegmentOf(a), SegmentOf(b)) <= r * r;
        }
    }
    // Reached only when a kind holds a value outside the enum.
    return false;
}

}  // namespace kl
