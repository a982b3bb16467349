#pragma once
// Coins paid out on screen: a burst of 2D coins springs out of a point, then each flies into the
// coin counter, which shakes as every coin lands. The coins are the effect's children, placed in
// content; where each was placed gives the direction it bursts out in.

#include <functional>
#include <vector>

#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"
#include "platform/core/Events.h"
#include "platform/tween/Tween.h"

namespace kl {

class UICoin_ForMeta final : public Behaviour {
public:
    /// Start the burst from the placed position instead of the centre.
    bool overridePos = false;
    /// The burst distance is in pixels; a camera-rendered canvas wants it in its own units.
    bool screenSpaceCamPatch = false;

    void InitCoin();
    void DoReset();
    void StartParticle(float within, float distance, Transform* coinHud, float hudReachTime,
                       std::function<void()> onComplete);

private:
    Routine Fly(float within, float distance, Ref<Transform> coinHud, float hudReachTime,
                std::function<void()> onComplete);
    Ref<Transform> root_;
    Vector3 moveDir_{0, 0, 0};
    Vector3 initPos_{0, 0, 0}, initLocalPos_{0, 0, 0};
    Tween move_;
    bool legDone_ = false;
};

class Coin2DParticle_ForMeta final : public Behaviour, public ICoinFly {
public:
    float spreadMin = 0.15f, spreadMax = 0.2f;
    float particleReachWithMin = 0.4f, particleReachWithMax = 1;
    Ref<Transform> coinHud;
    float hudReachTimeMin = 0.8f, hudReachTimeMax = 1;
    AuthoredEvent<> onCoinStartedToEnterHUD;
    /// Coins arrived so far and the claim's total, at every arrival.
    OnDoAnything<int, int> onCoinReachHUD;

    void Init();
    int CoinCount() const { return static_cast<int>(coin2Ds_.size()); }
    bool Claiming() const { return static_cast<bool>(cb_) || claiming_; }

    // The session's view.
    void DoReset() override;
    void SetFlyActive(bool active) override;
    void Claim(std::function<void()> onComplete) override;
    OnDoAnything<>& CoinReachedHud() override { return reached_; }
    OnDoAnything<>& CoinStartedToEnterHud() override { return startedToEnter_; }

    void DeclareImplementations(Implementations& out) override {
        out.Add<Coin2DParticle_ForMeta, ICoinFly>(this);
    }
    void Awake() override;
    void OnDestroy() override;

private:
    Routine ClaimRoutine();
    void Arrive();
    void KillShakes();

    std::vector<Ref<UICoin_ForMeta>> coin2Ds_;
    std::function<void()> cb_;
    std::vector<Tween> twList_;
    OnDoAnything<> reached_, startedToEnter_;
    int completed_ = 0, total_ = 0;
    bool startedToEnter = false;
    bool claiming_ = false;
    bool inited_ = false;
    Vector3 hudScale_{1, 1, 1};
    Quaternion hudRotation_ = Quat::identity;
};

}  // namespace kl
