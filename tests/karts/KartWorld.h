#pragma once
// A straight road along +z, a scripted rider, a camera that counts, and plain karts: the world the
// kart train tests and the train benchmark run in.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/karts/Kart.h"
#include "game/karts/KartCollector.h"
#include "game/karts/KartController.h"
#include "game/karts/KartLinks.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"

namespace kl::test {

/// Segments laid end to end along +z from the origin, optionally tilted by a fixed road normal.
class StraightRoad final : public Behaviour, public IKartRoad {
public:
    std::vector<float> lengths;
    std::map<const GameObject*, int> pieces;
    Vector3 normal{0, 1, 0};
    float halfWidth = 1;

    void DeclareImplementations(Implementations& out) override { out.Add<IKartRoad>(this); }

    /// Where segment s begins along z (prefix sums, rebuilt when the list changes size).
    float Start(int s) const {
        if (starts_.size() != lengths.size() + 1) {
            starts_.assign(1, 0.0f);
            for (float l : lengths) starts_.push_back(starts_.back() + l);
        }
        return starts_[size_t(std::clamp(s, 0, SegmentCount()))];
    }
    int SegmentCount() const override { return static_cast<int>(lengths.size()); }
    float SegmentLength(int s) const override {
        return s >= 0 && s < SegmentCount() ? lengths[size_t(s)] : 0;
    }
    Vector3 PointAt(int s, float d) const override { return {0, 0, Start(s) + d}; }
    Quaternion RotationAt(int, float, const Quaternion&) const override {
        if (rotationFor_ != normal) {
            rotationFor_ = normal;
            rotation_ = Quat::LookRotation(Vec3::forward, normal);
        }
        return rotation_;
    }
    Vector3 NormalAt(int, float) const override { return normal; }
    float ClosestDistance(int s, const Vector3& p) const override {
        return Mathf::Clamp(p.z - Start(s), 0.0f, SegmentLength(s));
    }
    int SegmentOfPiece(const GameObject* piece) const override {
        auto it = pieces.find(piece);
        return it == pieces.end() ? -1 : it->second;
    }
    /// The pieces' surface: `halfWidth` either side of the centre line along x.
    Spot SurfaceNear(const Vector3& p, float radius, uint32_t layers) const override {
        for (int s = 0; s < SegmentCount(); ++s)
            for (const auto& [piece, segment] : pieces) {
                if (segment != s || !(layers & (1u << piece->layer))) continue;
                const float d = ClosestDistance(s, p);
                Vector3 off = p - PointAt(s, d);
                off.x -= Mathf::Clamp(off.x, -halfWidth, halfWidth);
                if (Vec3::SqrMagnitude(off) <= radius * radius) return {s, d};
            }
        return {};
    }
    float NormalIncrement(int) const override { return 0.001f; }
    Vector3 LastVertex() const override { return {0, 0, Start(SegmentCount())}; }
    float LastPointElevation() const override { return 0; }

private:
    mutable std::vector<float> starts_;
    mutable Vector3 rotationFor_{0, 0, 0};
    mutable Quaternion rotation_{1, 0, 0, 0};
};

/// Moves along the road the way the player does when pushed; the test sets the rest.
class TestRider final : public Behaviour, public IKartPlayer {
public:
    Ref<Transform> group;
    Ref<StraightRoad> road;
    int segment = 0;
    float travelled = 0;
    bool started = true, leftRoad = false, dying = false;
    float step = 0;
    int kills = 0, revives = 0, initSegment = -1;
    float initAbs = -1, initDistance = -1;
    std::vector<float> pushes;  // every forced move, in order
    OnDoAnything<> mul;

    void DeclareImplementations(Implementations& out) override { out.Add<IKartPlayer>(this); }
    void Place() { GetTransform()->SetPosition(road->PointAt(segment, travelled)); }
    void MoveTo(int s, float d) {
        segment = s;
        travelled = d;
        Place();
    }

    Transform* KartPlayerTransform() const override { return GetTransform(); }
    Transform* VisualGroup() const override { return group.Get(); }
    bool KartGameStarted() const override { return started; }
    int CurrentSegment() const override { return leftRoad ? -1 : segment; }
    float PathTravelled() const override { return travelled; }
    bool HasLeftRoad() const override { return leftRoad; }
    float PerFramePathIncrement() const override { return step; }
    bool IsDying() const override { return dying; }
    void MovePlayerIncrementallyCustom(float increment) override {
        pushes.push_back(increment);
        travelled += increment;
        if (travelled >= road->SegmentLength(segment) && segment + 1 < road->SegmentCount()) {
            ++segment;
            travelled = 0;  // the excess is dropped, as the player does
        }  // past the last segment it keeps the excess: the player would start the road's end
        Place();
    }
    void SetDataInitForKart(int s, int, float abs, float d) override {
        initSegment = s;
        initAbs = abs;
        initDistance = d;
        segment = s;
        travelled = d;
    }
    void KillByTrain() override {
        ++kills;
        dying = true;
    }
    void ReviveByTrain() override {
        ++revives;
        dying = false;
    }
    OnDoAnything<>& LevelMulStarted() override { return mul; }
};

class TestCamera final : public Behaviour, public IKartCamera {
public:
    int follows = 0, stops = 0, revives = 0;
    Ref<Transform> head;
    void DeclareImplementations(Implementations& out) override { out.Add<IKartCamera>(this); }
    void FollowNewHead(Transform* h) override {
        ++follows;
        head = h;
    }
    void StopForDeath() override { ++stops; }
    void ReviveAt(Transform* h) override {
        ++revives;
        head = h;
    }
};

/// A kart of a given length with its front and back points, an obstacle trigger and a collector.
inline Kart* MakeKart(const std::string& name, float length, Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, parent) : GameObject::Create(name);
    go->tag = Kart::kTag;
    GameObject* f = GameObject::Create("Front", go->GetTransform());
    f->GetTransform()->SetLocalPosition({0, 0, length / 2});
    GameObject* b = GameObject::Create("Back", go->GetTransform());
    b->GetTransform()->SetLocalPosition({0, 0, -length / 2});
    auto* kart = go->AddComponent<Kart>();
    kart->front = f->GetTransform();
    kart->back = b->GetTransform();
    GameObject* hit = GameObject::Create("Hit", go->GetTransform());
    hit->AddComponent<BoxCollider>()->isTrigger = true;
    hit->AddComponent<KartObstacleHandler>();
    GameObject* col = GameObject::Create("Collector", go->GetTransform());
    col->AddComponent<SphereCollider>()->isTrigger = true;
    col->AddComponent<KartCollector>();
    kart->InitKart();
    return kart;
}

}  // namespace kl::test
