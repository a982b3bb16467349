#pragma once
// The road as the bot sees it: the road's centre line sampled every metre, with distances along
// it, so that the rider, the karts and the hazards can be placed on one line.

#include <vector>

#include "game/karts/KartLinks.h"

namespace kl {

/// A point's place on the road: the distance along it and how far off its centre line it is.
struct RoadPlace {
    float along = 0;
    float off = 0;
};

class RoadView {
public:
    static constexpr float kStep = 1.0f;

    void Build(const IKartRoad& road);
    bool Empty() const { return points_.size() < 2; }
    float Length() const { return Empty() ? 0 : (points_.size() - 1) * kStep; }
    Vector3 PointAt(float along) const;
    /// The nearest place to `point` on the stretch [from, to] of the road.
    RoadPlace Project(const Vector3& point, float from, float to) const;

private:
    std::vector<Vector3> points_;
};

}  // namespace kl
