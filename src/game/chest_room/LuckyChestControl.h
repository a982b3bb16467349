#pragma once
// The lucky chest room: nine chests, the keys to open them, the room's coin counter and the best
// prize on show. Each tap spends a key; when the keys run out with chests still closed the room
// offers three more keys for a video, then a decline; when every chest is open, OK. Every change
// is written to the store at once (ChestRoomStore.h), so a kill leaves the room where it was.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/chest_room/ChanceDescription.h"
#include "game/chest_room/ChestRoomStore.h"
#include "game/chest_room/ChestUI.h"
#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Selectable.h"

namespace kl {

class Animator;
class Camera;
class Image;
class Text;
class Texture2D;

/// One key of the room's key display.
class KeyUI final : public Behaviour {
public:
    Ref<Image> keyEnable, keyDisable;
    /// The key picture both images show (a content PNG; their colours tell them apart).
    std::string keyPicture;
    void SetActiveKey(bool enable);
    void Awake() override;
};

/// What the hand-over gives a room that opens.
struct ChestRoomOpening {
    bool hasValidItem = false;
    bool isItCart = false;
    std::shared_ptr<Texture2D> rewardSprite;
    int videoAdBonusKeyNumber = 3;
    std::function<void()> videoAdCall;
    std::function<bool()> videoAdAvailability;
    std::function<void()> onUnlock, onHideAcquirePanel;
    /// bestRewardGiven, keys left, hasValidItem.
    std::function<void(bool, int, bool)> onComplete;
};

class LuckyChestControl final : public Behaviour {
public:
    static inline Published<LuckyChestControl> instance;

    static constexpr float buttonDelay = 2.5f;
    static constexpr float UI_Tween_Time = 0.3f;

    bool chestRoomUITween = true;
    Ref<GameObject> UI, canvas, chooseChestUI;
    std::vector<Ref<KeyUI>> key_UI_Set;
    std::vector<Ref<ChestUI>> chest_UI_Set;
    Ref<Button> okBtn, showVideoAdBtn, noThanksBtn;
    Ref<Text> noThanksText, coinOrMoneyTxt, newItemText;
    Ref<Image> coinImage;
    Ref<GameObject> bestPrizePanel, preview2DRoot, rayObject, ray1, ray2, tickObject;
    Ref<GameObject> chestRoomPreviewRoot, unlockAsYouPlayRoot;
    Ref<GameObject> continuePanel;
    Ref<Button> continueButton;
    Ref<Camera> idleCam, openCam;
    Ref<IdleChestState> idleState;
    Ref<OpenChestState> openState;
    Ref<Animator> openStateAnim;
    ChanceDescription chanceDescription;

    static int GetChestKeyCount() { return ChestKeyStore::GetChestKeyCount(); }
    static void SetChestKeyCount(int keyNum) { ChestKeyStore::SetChestKeyCount(keyNum); }

    /// Opens the room on a stored record: a fresh one (keys just spent into it) or one a kill left.
    void OpenChestRoom(ChestRoomOpening opening, const ChestRoomRecord& record);
    void SignalVideoAdCompletion(bool adPlaySuccess);
    void DoReset();
    bool IsOpen() const { return open_; }

    // ---- what the chests use ----
    int KeyNumber() const { return record_.keys; }
    int VideoAdBonusKeyNumber() const { return videoAdBonusKeyNum_; }
    bool BestRewardGiven() const { return record_.bestGiven; }
    bool HasValidItem() const { return opening_.hasValidItem; }
    ChanceDescription& Chance() { return chanceDescription; }
    IdleChestState* IdleState() const { return idleState.Get(); }
    OpenChestState* OpenState() const { return openState.Get(); }
    Transform* CoinHUD() const;
    Text* CoinOrMoneyText() const { return coinOrMoneyTxt.Get(); }
    GameObject* PreviewPanel() const { return continuePanel.Get(); }
    Button* ContinueButton() const { return continueButton.Get(); }
    /// A chest was tapped open: its key, its reward and the prize decision land in one batch.
    /// Returns the reward; `from` and `to` are the balance before and after.
    RewardMode SpendKeyOn(const ChestUI& chest, int& amount, int& from, int& to);
    void UpdateKeyUI();
    void SetKeyUI(bool active);
    void AppearOkButton();
    void AppearVideoAdButton();
    void AppearNoThanksButton(std::function<void()> onDone);
    void StartVideoAdAvailabilityCheck();
    void BestRewardJustObtained();
    /// The prize panel's two moments, each run once per room.
    void RunOnUnlock();
    void RunOnHideAcquirePanel();
    int GetNumberOfClosedChest() const;
    int GetNumberOfClosedChestFutureProofed() const;
    int IndexOf(const ChestUI& chest) const;
    void NoThanksButtonIdleBlinkingAnimation();
    /// OK or decline: the room closes and reports.
    void CloseRoom();

    void Awake() override;

private:
    void PreFetch();
    void KillTweens();
    void OnVideoButton();
    Routine AvailabilityCheck();
    Routine Blink();

    ChestRoomRecord record_;
    ChestRoomOpening opening_;
    int videoAdBonusKeyNum_ = 0;
    bool open_ = false;
    bool videoPending_ = false;
    RoutineHandle availability_, blink_;
    Tween appearTw_, videoTw_, noThanksTw_, blinkTw_, okTw_, keyCaptionTw_;
    float blinkValue_ = 0;
};

}  // namespace kl
