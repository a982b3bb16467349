#pragma once
// The chest at the end of the road: it opens when the train reaches the last multiplier block and
// throws out its coins as the opening's anticipation ends.

#include <vector>

#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"
#include "platform/render/Animator.h"

namespace kl {

class Rigidbody;

class ChestCoin final : public Behaviour {
public:
    /// In the local space of the coin's parent.
    Vector3 throwDir{0, 1, 0};
    float strengthMin = 8, strengthMax = 15;
    Ref<Transform> thisTr, root;
    Ref<Rigidbody> rgd;

    void Init();
    void ResetCoin();
    void ThrowIt();

private:
    Vector3 initTrLocalPos_{0, 0, 0};
};

class Chest final : public Behaviour, public IEndChest {
public:
    Ref<Animator> chestAnim;

    const std::vector<Ref<ChestCoin>>& Coins() const { return coins_; }

    void DoReset() override;
    void OpenChest() override;
    void CloseChest();
    /// Starts the coin throw (the anticipation state's end, or an animation event).
    void ChestBeganToOpen();

    void DeclareImplementations(Implementations& out) override { out.Add<Chest, IEndChest>(this); }
    void Awake() override;

private:
    Routine ThrowCoins();
    std::vector<Ref<ChestCoin>> coins_;
};

/// On the chest's anticipation state: its end throws the coins.
class ChestAnticipationStateHandler final : public StateMachineBehaviour {
public:
    void OnStateExit(Animator& animator, const AnimatorStateInfo& state) override;
};

}  // namespace kl
