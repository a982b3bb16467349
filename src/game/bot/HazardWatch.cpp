#include "game/bot/HazardWatch.h"

#include <algorithm>
#include <cmath>

#include "game/obstacles/KartObstacle.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"

namespace kl {
namespace {

// The part's box in the world: its centre, and its half extents along its own turned axes.
void WorldBox(const Collider& collider, Vector3& centre, glm::mat3& axes, Vector3& local) {
    const Transform* t = collider.GetTransform();
    const Vector3 scale = glm::abs(t->LossyScale());
    local = Vector3{0.5f, 0.5f, 0.5f};
    switch (collider.GetShape()) {
        case Collider::Shape::Box:
            local = 0.5f * static_cast<const BoxCollider&>(collider).size;
            break;
        case Collider::Shape::Sphere:
            local = Vector3(static_cast<const SphereCollider&>(collider).radius);
            break;
        case Collider::Shape::Capsule: {
            const auto& c = static_cast<const CapsuleCollider&>(collider);
            local = Vector3(c.radius);
            local[std::clamp(c.direction, 0, 2)] = std::max(c.radius, 0.5f * c.height);
            break;
        }
        case Collider::Shape::Mesh:
            local = Vector3(0);
            for (const Vector3& v : static_cast<const MeshCollider&>(collider).Vertices())
                local = glm::max(local, glm::abs(v - collider.center));
            break;
    }
    local *= scale;
    centre = t->TransformPoint(collider.center);
    axes = glm::mat3_cast(t->Rotation());
}

// Half the box's extent along a direction.
float Reach(const glm::mat3& axes, const Vector3& local, const Vector3& direction) {
    return std::abs(glm::dot(axes[0], direction)) * local.x +
           std::abs(glm::dot(axes[1], direction)) * local.y +
           std::abs(glm::dot(axes[2], direction)) * local.z;
}

float Distance2(const HazardPlace& a, const HazardPlace& b) {
    const float da = a.along - b.along, ds = a.side - b.side, dl = a.low - b.low;
    return da * da + ds * ds + dl * dl;
}

}  // namespace

void HazardTrack::Add(const HazardPlace& place) {
    if (int(seen_.size()) == kLongest) {
        const HazardPlace& oldest = seen_.front();
        for (int lag = kShortestPeriod; lag <= kLongestPeriod; ++lag)
            mismatch_[size_t(lag)] -= Distance2(seen_[size_t(lag)], oldest);
        seen_.pop_front();
    }
    const int n = int(seen_.size());
    for (int lag = kShortestPeriod; lag <= std::min(n, kLongestPeriod); ++lag)
        mismatch_[size_t(lag)] += Distance2(place, seen_[size_t(n - lag)]);
    seen_.push_back(place);
    if (n == 0) envelope_ = place, envelopeFrom_ = envelopeTo_ = place.along;
    envelopeFrom_ = std::min(envelopeFrom_, place.along - place.half);
    envelopeTo_ = std::max(envelopeTo_, place.along + place.half);
    envelope_.side = std::min(envelope_.side, place.side);
    envelope_.low = std::min(envelope_.low, place.low), envelope_.high = std::max(envelope_.high, place.high);
    if (!moved_) {
        if (n == 0) lo_ = hi_ = place;
        lo_.along = std::min(lo_.along, place.along), hi_.along = std::max(hi_.along, place.along);
        lo_.side = std::min(lo_.side, place.side), hi_.side = std::max(hi_.side, place.side);
        lo_.low = std::min(lo_.low, place.low), hi_.low = std::max(hi_.low, place.low);
        moved_ = Distance2(lo_, hi_) >= 0.05f * 0.05f;
        if (moved_) still_ = false;  // it only rested
    }
    if (++sinceEstimate_ >= 30) EstimatePeriod();
}

void HazardTrack::EstimatePeriod() {
    sinceEstimate_ = 0;
    const int n = int(seen_.size());
    still_ = !moved_ && n >= kStillAfter;
    period_ = 0;
    if (!moved_) return;
    // The shortest run of shifts at which all that was seen matches itself, over at least one
    // whole period, and within it the best match: a shift a frame short of the rhythm matches
    // nearly as well, and would put the part a frame off for every period foretold.
    constexpr double kClose = 0.15 * 0.15;
    double best = kClose;
    for (int lag = kShortestPeriod; 2 * lag <= n && lag <= kLongestPeriod; ++lag) {
        const double mean = mismatch_[size_t(lag)] / double(n - lag);
        if (mean <= best) {
            best = mean;
            period_ = lag;
        } else if (period_ > 0 && mean > kClose) {
            return;
        }
    }
}

bool HazardTrack::Predict(int ahead, HazardPlace& out) const {
    if (seen_.empty()) return false;
    const int last = int(seen_.size()) - 1;
    if (still_ || ahead <= 0) {
        out = seen_.back();
        return true;
    }
    // Watched as long as it remembers without a rhythm showing: the bot judges it by where it is now.
    if (period_ == 0) {
        out = seen_.back();
        return int(seen_.size()) >= kLongest;
    }
    const int back = ((ahead + period_ - 1) / period_) * period_;  // whole periods, at least `ahead`
    const int at = last + ahead - back;
    if (at < 0) return false;
    out = seen_[size_t(at)];
    return true;
}

HazardPlace HazardTrack::Envelope() const {
    HazardPlace all = envelope_;
    all.along = 0.5f * (envelopeFrom_ + envelopeTo_);
    all.half = 0.5f * (envelopeTo_ - envelopeFrom_);
    return all;
}

void HazardWatch::Observe(const RoadView& road, float from, float to, int64_t frame) {
    // The obstacles a player sees on the road; now and then, for the ones that come and go.
    if (frame >= nextLook_) {
        nextLook_ = frame + 60;
        parts_.clear();
        Implementers::ForEach<KartObstacle>([&](KartObstacle* obstacle) {
            for (Collider* collider : obstacle->GetGameObject()->GetComponentsInChildren<Collider>(true))
                parts_.push_back(collider);
        });
    }
    constexpr float kNear = 12;  // how far off the centre line a part's edge may be and still count
    for (const Ref<Collider>& ref : parts_) {
        Collider* collider = ref.Get();
        if (!collider || !collider->IsActiveAndEnabled()) continue;
        Vector3 centre, local;
        glm::mat3 axes;
        WorldBox(*collider, centre, axes, local);
        const ObjectHandle id = collider->Handle();
        auto known = tracks_.find(id);
        // A part moves little between two frames: look for it near where it was.
        const bool followed = known != tracks_.end() && known->second.lastSeen == frame - 1;
        const float last = followed ? known->second.LastAlong() : 0;
        const RoadPlace place = followed ? road.Project(centre, last - 15, last + 15)
                                         : road.Project(centre, from - kNear, to + kNear);
        const float size = glm::length(local);
        if (place.along < from - size || place.along > to + size || place.off - size > kNear) continue;
        // The box as the road sees it there: along it, across it and over it.
        const Vector3 offset = centre - road.PointAt(place.along);
        Vector3 ahead = road.PointAt(place.along + 1) - road.PointAt(place.along - 1);
        ahead = glm::length(ahead) > 1e-4f ? glm::normalize(ahead) : Vector3(0, 0, 1);
        Vector3 across = glm::cross(ahead, Vector3(0, 1, 0));
        across = glm::length(across) > 1e-4f ? glm::normalize(across) : Vector3(1, 0, 0);
        const Vector3 up = glm::cross(across, ahead);
        const float height = glm::dot(offset, up), halfUp = Reach(axes, local, up);
        HazardTrack& track = tracks_[id];
        // A part that went out of sight has a gap in what was seen: start its rhythm afresh.
        if (track.lastSeen >= 0 && track.lastSeen != frame - 1) track = HazardTrack{};
        track.lastSeen = frame;
        track.Add({place.along + glm::dot(offset, ahead),
                   std::max(0.0f, std::abs(glm::dot(offset, across)) - Reach(axes, local, across)),
                   height - halfUp, height + halfUp, Reach(axes, local, ahead)});
    }
    for (auto it = tracks_.begin(); it != tracks_.end();)
        it = it->second.lastSeen < frame - 120 ? tracks_.erase(it) : std::next(it);
}

}  // namespace kl
