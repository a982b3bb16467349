#pragma once
// One chest of the lucky chest room, and the states of the room's 3D chest that every chest shows
// through the idle and the opening camera's pictures.

#include <functional>
#include <memory>

#include "game/chest_room/ChanceDescription.h"
#include "platform/core/Component.h"
#include "platform/render/Animator.h"
#include "platform/tween/Tween.h"

namespace kl {

class Button;
class Coin2DParticle_ForMeta;
class Image;
class LuckyChestControl;
class RawImage;
class Text;
class Texture;
class Texture2D;

class ChestUI final : public Behaviour {
public:
    Ref<RawImage> image_rt;
    Ref<Image> bestRewardImage, coinOrMoneyImage;
    Ref<Text> coinOrMoneyNumTxt;
    Ref<Button> button;
    Ref<GameObject> coin2DEffObj;
    Ref<Coin2DParticle_ForMeta> eff;

    bool ChestOpened() const { return chestOpened_; }
    bool ChestMarkedAsToOpen() const { return chestMarkedAsToOpen_; }
    bool WorkCompleted() const { return workCompleted_; }

    void DoReset();
    void SetResource(bool hasValidItem, std::shared_ptr<Texture2D> rewardSprite,
                     std::shared_ptr<Texture> idleTexRT, std::shared_ptr<Texture> openTexRT,
                     LuckyChestControl* chestControl);
    /// A chest a room opened before a kill: shown open, not tappable.
    void ShowOpenedBefore();
    void OnTap();
    RoutineHandle WaitSeconds(float seconds, std::function<void()> onComplete);

private:
    Routine Reveal(RewardMode mode, int from, int to, bool wonPrize);
    Routine WaitThen(float seconds, std::function<void()> onComplete);
    void KillTweens();

    bool workCompleted_ = false;
    bool chestOpened_ = false;
    bool chestMarkedAsToOpen_ = false;
    std::shared_ptr<Texture> openTex_;
    Ref<LuckyChestControl> room_;
    Tween prizeTw_, coinImageTw_, coinTextTw_, shrinkTw_, panelTw_;
    ListenerId coinListener_ = 0;
};

/// The idle chest the room shows on closed chests.
class IdleChestState final : public Behaviour {
public:
    Ref<Animator> chestAnim;
    void StartState();
};

/// The opening chest: the key turns in, the lid lifts; its completion comes from the opening
/// animation's state script (ChestCompletionSignal).
class OpenChestState final : public Behaviour {
public:
    Ref<Transform> keyTr, upperOpener;
    Ref<Animator> chestOpenAnim;

    void StartState(std::function<void()> onComplete);
    /// Puts the chest back closed; a pending completion runs first, so a chest that was opening
    /// still reveals its reward.
    void ResetState();
    void SignalChestCompletion();
    bool Pending() const { return static_cast<bool>(onComplete_); }

private:
    std::function<void()> onComplete_;
    Tween tw_;
};

/// On the opening animation's state: signals the chest open at 70 % of the clip.
class ChestCompletionSignal final : public StateMachineBehaviour {
public:
    bool called = false;
    void OnStateEnter(Animator& animator, const AnimatorStateInfo& state) override;
    void OnStateUpdate(Animator& animator, const AnimatorStateInfo& state) override;
};

}  // namespace kl
