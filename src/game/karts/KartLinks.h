#pragma once
// What the kart train needs of the road, the rider at its head, the cameras and the level session.
// Each side implements these on its own component and declares them to the engine's registry
// (platform/core/Implementers.h); the train finds them there and keeps Refs, so a side that is gone
// reads as null. Segments are named by their index on the road, −1 for none.

#include "platform/core/Events.h"
#include "platform/math/Math.h"

namespace kl {

class GameObject;
class Transform;
class UnlockableProducts;
class CartAndSkinLoader;

class IKartRoad {
public:
    virtual ~IKartRoad() = default;
    virtual int SegmentCount() const = 0;
    virtual float SegmentLength(int segment) const = 0;
    virtual Vector3 PointAt(int segment, float distance) const = 0;
    /// The rider's orientation at a distance, or `fallback` where the road gives none.
    virtual Quaternion RotationAt(int segment, float distance, const Quaternion& fallback) const = 0;
    virtual Vector3 NormalAt(int segment, float distance) const = 0;
    virtual float ClosestDistance(int segment, const Vector3& point) const = 0;
    /// The first segment whose road piece is this object, or −1.
    virtual int SegmentOfPiece(const GameObject* piece) const = 0;
    /// The first segment (in road order) whose road surface on a piece of the `layers` lies within
    /// `radius` of `point`, and the distance along it nearest the point; segment −1 when none.
    struct Spot {
        int segment = -1;
        float distance = 0;
    };
    virtual Spot SurfaceNear(const Vector3& point, float radius, uint32_t layers) const = 0;
    /// The look-ahead step of a segment's road piece, used to orient a snapped kart.
    virtual float NormalIncrement(int segment) const = 0;
    /// The very last vertex of the last segment.
    virtual Vector3 LastVertex() const = 0;
    virtual float LastPointElevation() const = 0;
};

class IKartPlayer {
public:
    virtual ~IKartPlayer() = default;
    virtual Transform* KartPlayerTransform() const = 0;
    /// The visual group that the road orients; its rotation is the head kart's.
    virtual Transform* VisualGroup() const = 0;
    virtual bool KartGameStarted() const = 0;
    virtual int CurrentSegment() const = 0;
    virtual float PathTravelled() const = 0;
    virtual bool HasLeftRoad() const = 0;
    virtual float PerFramePathIncrement() const = 0;
    virtual bool IsDying() const = 0;
    virtual void MovePlayerIncrementallyCustom(float increment) = 0;
    virtual void SetDataInitForKart(int segment, int pID, float curProgress, float curTravelledDistance) = 0;
    /// The train's kill when its last kart is lost, and the revive after a rewarded ad.
    virtual void KillByTrain() = 0;
    virtual void ReviveByTrain() = 0;
    /// Raised when the player leaves the road for the multiplier blocks.
    virtual OnDoAnything<>& LevelMulStarted() = 0;
};

class IKartCamera {
public:
    virtual ~IKartCamera() = default;
    virtual void FollowNewHead(Transform* head) = 0;
    /// The last kart is lost: the camera manager and the root freeze.
    virtual void StopForDeath() = 0;
    /// Revive: lift the freeze and point at the head again.
    virtual void ReviveAt(Transform* head) = 0;
};

class IKartSession {
public:
    virtual ~IKartSession() = default;
    /// The product catalogue, or null while the session has none.
    virtual const UnlockableProducts* Catalogue() const = 0;
    /// An object that outlives the level's karts, to run their clean-up on.
    virtual GameObject* SessionObject() const = 0;
};

/// The game's flow as the karts see it: the meta switch and the cart-and-skin catalogue loaded at
/// boot. Without one (a level opened alone) the meta features are on.
class IKartFlow {
public:
    virtual ~IKartFlow() = default;
    virtual bool IsMetaEnabled() const = 0;
    /// The catalogue the level manager keeps, or null.
    virtual const CartAndSkinLoader* KartLooks() const = 0;
};

}  // namespace kl
