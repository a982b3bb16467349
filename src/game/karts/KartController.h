#pragma once
// The kart train: the head kart sits under the player and every other kart follows the one ahead
// along the road, half their two lengths behind. Karts join at the head, are knocked off by kart
// obstacles, and the ones lost to the last obstacle can be revived.

#include <functional>
#include <memory>
#include <vector>

#include "game/karts/Kart.h"
#include "game/karts/KartLinks.h"
#include "game/karts/KartState.h"
#include "game/session/SessionLinks.h"

namespace kl {

class KartObstacle;
class KartCollector;
class PlayerBodyDescription;

/// One kart lost to the most recent obstacle: the kart itself, switched off with its look, and where
/// it was on the road.
struct ReviveCartData {
    Ref<GameObject> cart;
    float travelDistance = 0;
    int path = -1;
};

struct CartExt {
    /// Switches each present object to `active`, touching only those whose state differs.
    static void SetActiveObjects(const std::vector<Ref<GameObject>>& objects, bool active);
};

class KartController final : public Behaviour, public ISessionTrain {
public:
    static constexpr const char* kTag = "g_cart_controller";
    /// The level's train (the most recently enabled one).
    static inline Published<KartController> instance;

    // Authored.
    float dirtyMoveSpeed = 20;
    float dirtyRotationSpeed = 15;
    float speedMultiplierOverTime = 4;
    float speedRaiseWithinIfDirty = 2;
    bool shouldSnapRotation = true;
    AuthoredEvent<> OnKartChange;
    /// The content's train, head first: taken into the train once, when the train fetches its data.
    std::vector<Ref<Kart>> karts;

    bool AddKart(Kart* kart, bool clone);
    void RemoveKart(Kart* kart);
    /// Knocks off the kart at index k; nothing happens outside the list.
    void RemoveKartAt(int k);
    void Revive();
    int GetKartCount() const { return static_cast<int>(train_.size()); }
    Kart* GetFirstKart() const { return KartAt(0); }
    /// The kart at index k (0 is the head), or null outside the train.
    Kart* KartAt(int k) const;
    /// The train's karts, head first (a copy of the list).
    std::vector<Ref<Kart>> Karts() const;
    /// The train: one state per kart, head first; each state holds its kart.
    const std::vector<std::shared_ptr<KartState>>& States() const { return train_; }
    /// The state of a kart of the train, or null.
    KartState* StateOf(const Kart* kart) const;
    float GetLastPathLastPointElevation() const;
    RoutineHandle Wait(float seconds, std::function<void()> onComplete);

    IKartPlayer* Player() const { return player_.Get(); }
    IKartRoad* Road() const { return road_.Get(); }
    /// The start found no room for the train on the road (a content error was logged).
    bool Refused() const { return refused_; }

    // Revive bookkeeping (the karts record themselves; obstacle handlers discard).
    std::vector<ReviveCartData>& ReviveData() { return reviveData_; }
    /// Destroys the karts of the current revive records and starts an empty list (parts of theirs
    /// still in the air go with their clean-up).
    void DiscardReviveData();
    /// The kart is waiting, switched off, in a revive record.
    bool IsReviveRecord(const Kart* kart) const;
    /// Parts thrown off by lost karts (carts, riders, effects): a revive clears what of them could
    /// be picked up or seen again.
    void AddThrownParts(const ThrownParts& parts);
    void SetLastObstacleInteracted(KartObstacle* obstacle);
    KartObstacle* LastObstacleInteracted() const;

    /// Places every kart of the train once.
    void UpdateKarts();

    // The level session's view of the train.
    int TrainKartCount() const override { return GetKartCount(); }
    GameObject* TrainKartObject(int k) const override;
    void ReviveTrain() override { Revive(); }

    void DeclareImplementations(Implementations& out) override {
        out.Add<KartController, ISessionTrain>(this);
    }
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void FetchData();
    Routine StartAsync();
    void Relink();
    void PlaceAt(Kart* kart, int segment, float distance);
    /// Distance carried onto the following segments past a segment's end; at the road's end, its end
    /// point.
    void CarryOver(int& segment, float& distance) const;
    void MakeDirty(const std::shared_ptr<KartState>& state);
    Routine WaitThen(float seconds, std::function<void()> onComplete);

    // Every change to the train is made whole before anyone is told of it (the player's push, the
    // camera, the karts' effects, OnKartChange), so whatever they call finds a consistent train.
    std::vector<std::shared_ptr<KartState>> train_;
    Ref<IKartPlayer> player_;
    Ref<IKartRoad> road_;
    Ref<IKartCamera> camRootCtrl_;
    Ref<KartObstacle> lastObstacleInteracted_;
    std::vector<ReviveCartData> reviveData_;
    std::vector<Ref<GameObject>> thrownParts_;
    // Kept for the revive's look through the thrown parts, so it allocates no list.
    std::vector<KartCollector*> looseCollectors_;
    std::vector<PlayerBodyDescription*> looseRiders_;
    int lastPath_ = -1;
    int lastPathDesc_ = -1;
    Vector3 playerLocalPosition_{0, 0, 0};
    Vector3 playerLocalEularAngle_{0, 0, 0};
    Vector3 playerLocalScale_{1, 1, 1};
    float dt_ = 0;
    bool fetched_ = false;
    bool refused_ = false;
    bool started_ = false;
};

}  // namespace kl
