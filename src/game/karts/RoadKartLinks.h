#pragma once
// The road and the player as the kart train sees them. The controller adds these to the road's
// segment chain and to the player above it when content has not, so levels need no extra wiring.

#include "game/karts/KartLinks.h"
#include "platform/core/Component.h"

namespace kl {

class PathGenerator;
class Player;
struct PathDescription;

class RoadKartLink final : public Behaviour, public IKartRoad {
public:
    int SegmentCount() const override;
    float SegmentLength(int segment) const override;
    Vector3 PointAt(int segment, float distance) const override;
    Quaternion RotationAt(int segment, float distance, const Quaternion& fallback) const override;
    Vector3 NormalAt(int segment, float distance) const override;
    float ClosestDistance(int segment, const Vector3& point) const override;
    int SegmentOfPiece(const GameObject* piece) const override;
    float NormalIncrement(int segment) const override;
    Vector3 LastVertex() const override;
    float LastPointElevation() const override;

private:
    PathGenerator* Road() const;
    const PathDescription* Segment(int segment) const;
};

class PlayerKartLink final : public Behaviour, public IKartPlayer {
public:
    Transform* KartPlayerTransform() const override { return GetTransform(); }
    Transform* VisualGroup() const override;
    bool KartGameStarted() const override;
    int CurrentSegment() const override;
    float PathTravelled() const override;
    bool HasLeftRoad() const override;
    float PerFramePathIncrement() const override;
    bool IsDying() const override;
    void MovePlayerIncrementallyCustom(float increment) override;
    void SetDataInitForKart(int segment, int pID, float curProgress, float curTravelledDistance) override;
    void KillByTrain() override;
    void ReviveByTrain() override;
    OnDoAnything<>& LevelMulStarted() override;

private:
    Player* Rider() const;
    OnDoAnything<> none_;
};

}  // namespace kl
