#pragma once
// The rider's animation follows the finger: it cheers while the screen is pressed and idles when it
// is released, once its kart is in the train; from the road's end on it cheers for good.

#include "platform/core/Events.h"
#include "platform/core/GameObject.h"

namespace kl {

class Animator;
class IKartPlayer;
class Kart;

class KartPlayerAnimationControl final : public Behaviour {
public:
    static constexpr const char* kCheer = "cheer";
    static constexpr const char* kScreem = "screem";
    static constexpr const char* kCycleOffset = "cycleOffset";

    // Authored.
    Ref<Animator> anim;

    bool addedToPlayer = false;
    bool levelMulStarted = false;
    bool subed = false;
    bool loaded = false;

    IKartPlayer* Player() const { return player_.Get(); }

    void LoadRef();
    void SetAddedToPlayer();
    void SetCycleOffset();
    void MakeCheer();
    void MakeIdle();
    void MakeScreem();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine StartAsync();
    Animator* Anim();

    Ref<IKartPlayer> player_;
    Ref<Kart> kart_;
    ListenerId onAddId_ = 0;
    ListenerId mulId_ = 0;
};

}  // namespace kl
