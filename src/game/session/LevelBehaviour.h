#pragma once
// The level session: the one controller of the game screen, on the end road that travels from
// level to level. It re-initialises the HUD at every level-scene load, waits for the tap, follows
// the run on the progress bar, offers one revive for a rewarded ad when the train is lost, waits
// for the tap that restarts, and raises the flag that lets the next level in. It also keeps the
// coin balance and the haptics and sounds settings (LevelBehaviourHud.cpp).

#include <cstdint>
#include <functional>
#include <vector>

#include "game/chest_room/ChestRoomLinks.h"
#include "game/effects/Haptic.h"
#include "game/effects/Sound.h"
#include "game/flow/FlowLinks.h"
#include "game/karts/KartLinks.h"
#include "game/road/RoadEndLinks.h"
#include "game/road_end/ProgPercentile.h"
#include "game/session/SessionLinks.h"
#include "game/session/SessionRules.h"
#include "platform/core/Scene.h"
#include "platform/render/ParticleSystem.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {

/// Where the level run stands, for the headless summary and tests.
enum class SessionState : uint8_t {
    WaitingForTap,
    Running,
    FailedReviveOffered,
    WaitingForRestart,
    LevelEnd
};
std::string_view SessionStateName(SessionState state);

class ParticleSequenceRunner;

class LevelBehaviour final : public Behaviour,
                             public IKartSession,
                             public IRunSession,
                             public IHapticSwitch,
                             public ISoundSwitch,
                             public IEndRoadShop,
                             public IChestCoins {
public:
    static inline Published<LevelBehaviour> instance;

    static constexpr const char* kCoinKey = "_COIN_";

    // ---- authored settings ----
    float levelFailedUIAppearDelay = 0.8f;
    Color completedBlockColor{0, 1, 0, 1};
    Color currentBlockColor{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
    ThemeDefinition theme_UI_Definition;
    std::vector<Ref<Image>> themeBlocks;
    std::vector<Ref<GameObject>> levelStartUIOn, levelStartUIOff;
    int coinPerKart = 2;
    int thisLevelCoin = 15;
    int endBlockReachBonus = 50;
    float playerMoveSpeedAtFinal = 40;
    // The finale camera: off unless content turns it on.
    bool overrideFinalCamera = false;
    bool useAdvancedOverride = true;
    float targetFOV = 85;
    float SmoothTime = 0.3f;
    float zoom = 50;
    Vector3 positionalOffset{0, 0, 0};
    bool useRotationalOffset = false;
    Vector3 rotationalOffset{0, 0, 0};
    int mode = 0;
    float cameraRotateSpeed = 10;
    bool willFollow = true, willOrient = true;
    Ref<Transform> camFinalPosition;
    Ref<ParticleSequenceRunner> firstRing, endParticleSequenceRunner;
    /// The toggle pictures, as the toggle's colour.
    Color settingsToggleOn{0.30f, 0.80f, 0.45f, 1}, settingsToggleOff{0.62f, 0.66f, 0.74f, 1};

    // ---- screen references ----
    Ref<GameObject> gameBoardUI;
    Ref<Transform> tapToStart;
    Ref<Text> tapToStartText;
    Ref<Text> levelNoTxt;
    Ref<GameObject> levelBarUI;
    Ref<Image> levelBarImage;
    Ref<GameObject> themeUI;
    Ref<Image> themeThumb, notificationThumb;
    Ref<GameObject> levelFailedUI, tapToRestart;
    Ref<Text> percentCompletedTxt;
    Ref<GameObject> revivePanel;
    Ref<Image> revivePanelImage;
    Ref<Transform> reviveAdTransform;
    Ref<Image> reviveFillImage;
    Ref<Button> reviveBtn, noThanksReviveBtn;
    Ref<GameObject> coinUI;
    Ref<Text> coinTxt;
    Ref<Image> coinImage;
    Ref<GameObject> settingsPanel, settingsPanelInner;
    Ref<Button> settingsBtn, crossBtnSetting, hapticToggleBtn, soundsToggleBtn;
    Ref<Image> settingBtnImage, hapticToggleImage, soundsToggleImage;
    Ref<Button> openShopButton;
    Ref<Image> openShopBtnImage, openShopNotification;
    Ref<Text> unlockedItemCount;
    Ref<Text> levelCompletedTxt, levelCompletedTxt_noMeta;
    // The level-complete panels and the x-bonus meter.
    Ref<GameObject> levelCompletedUI, levelCompletedUI_noMeta, unlockAsYouPlayUI;
    Ref<Text> unlockAsYouPlayNewItemText, unlockAsYouPlayNewItemText2;
    Ref<Transform> getxBonusLeft, getxBonusRight, getxBonusMover;
    Ref<Text> getxBonusTxt, getxBonusCountTxt, coinToAddTxt;
    Ref<Text> cartForBonusTxtNoMeta, coinToAddTxtNoMeta;
    Ref<Button> get3XCoinBtn, nextLevelBtn, nextLevelBtn_noMeta;
    Ref<GameObject> shopCanvas, previewWorld, shopPreviewRoot;
    Ref<Canvas> gameboardCanvas;

    // ---- run state (reset at every level start unless said) ----
    bool gameStarted = false;
    bool started = false;
    bool EndBlockReached = false;
    bool reviveDoneOneTime = false;
    bool revived = false;
    bool reviveNoThanksPressed = false;
    bool nowLoadNextLevel = false;
    /// Level loads asked for by this controller since it was created; never reset per level.
    int levelLoadCount = 0;
    int lastCountReviveRelated = 0;
    int maxNumOfCarts = 0;
    bool unlockedProductAsYouGo = false;
    int coinCount = 0;
    int coinFromLevelGameplay = 0;
    int coinBonusMul = 1;
    bool bonusMoving = false;
    int from_noMeta = 0, to_noMeta = 0;

    /// The meta features (shop, keys, chest room, x-bonus): the level manager's switch, on without one.
    static bool MetaEnabled();

    // ---- level session ----
    void AwakePerLevel(Scene* scene, LoadSceneMode mode);
    void DoReset();
    void LoadNextLevelFunc();
    bool ShouldLoadNextLevel() const { return nowLoadNextLevel; }
    ISessionPlayer* GetPlayer() const { return player_.Get(); }
    SessionState State() const { return state_; }
    /// Calls onComplete (if set) after the given seconds; the two are the same.
    RoutineHandle Wait(float seconds, std::function<void()> onComplete);
    RoutineHandle WaitSeconds(float seconds, std::function<void()> onComplete) {
        return Wait(seconds, std::move(onComplete));
    }
    /// The button presses of the failure screen.
    void OnReviveButton();
    void OnNoThanksButton();

    // ---- coins and HUD controls (LevelBehaviourHud.cpp) ----
    int CoinNumber() override;
    void SetCoinNumber(int coins);
    /// Adds to the balance, saturating at the ends of its range, and shows it.
    void AddCoins(int64_t amount) override;
    void SetCoins(int coins);
    void ClearCoin();
    int GetKartCoins() const;
    Text* CoinText() const { return coinTxt.Get(); }
    bool IsHapticOn() const override;
    void SetHapticOn(bool on);
    bool IsSoundOn() const override;
    void SetSoundOn(bool on);
    void RefreshShopButtonUI();
    void HideShopThings();
    void RewardedVideoAdCallAPI(std::function<void(bool)> onComplete);
    void OnSettingsButton();
    void OnSettingsClose();
    void OnHapticToggle();
    void OnSoundsToggle();
    void OnOpenShop();
    void OnCloseShop();
    bool ShopOpen() const { return shopOpen_; }

    // ---- what the karts and the road's end ask of the session ----
    const UnlockableProducts* Catalogue() const override;
    GameObject* SessionObject() const override { return GetGameObject(); }
    void StartMulParticleAndOrientCamera() override;
    LevelEndTargetData GetLevelEndTargetPointData() override;
    float PlayerMoveSpeedAtFinal() const override { return playerMoveSpeedAtFinal; }
    void SetEndBlockReached(bool reached) override { EndBlockReached = reached; }
    void StartLevelEndGameplay(bool openChest) override;
    bool NowLoadNextLevel() const override { return nowLoadNextLevel; }
    void SetShopButtonInteractable(bool interactable) override;

    // ---- level end (LevelBehaviourLevelEnd.cpp) ----
    void GetXBonusUI_AtAwakePerLevel();
    void GetXBonusUI_AtLevelEnd();
    void GetXBonusUI_AtBtnPress();
    void GetXBonusUI_AtNextBtnPress();
    void GetXBonusUI_AdShowComplete(bool success);
    void GetXBonusUI_OnStartCoinHUD();
    void Load3XCoinAd(std::function<void(bool)> onComplete);
    /// The presses of the level-complete panels' buttons.
    void OnBonusButton();
    void OnNextButton();
    void OnNextButtonNoMeta();
    void HideShopElements() override { HideShopThings(); }

    void DeclareImplementations(Implementations& out) override {
        out.Add<LevelBehaviour, IKartSession, IRunSession, IHapticSwitch, ISoundSwitch, IEndRoadShop,
                IChestCoins>(this);
    }
    void Awake() override;
    void OnDestroy() override;

private:
    void WireButtons();
    void WireHudButtons();
    void SubscribePlayer();
    void UnsubscribePlayer();
    Routine AwakePerLevelAsync();
    Routine TapToStartPulse();
    Routine RevivePulse();
    Routine LevelFailedWaitForTap();
    Routine LevelFailed();
    void WireLevelEndButtons();
    void LinkCoinFly();
    Routine LevelEndSequence(bool openChest);
    Routine FinaleCamera();
    Routine FinaleTurn();
    Routine BonusMarker();
    Routine BonusMultiplier();
    void ShowPlainPanel();
    void ShowUnlockOffer();
    void OnUnlockOfferDone(ItemState state, const std::string& productID);
    void ClaimThenLoadNext();
    void CountCoinText(int from, int to);
    void KillLevelEndTweens();
    Routine WaitThen(float seconds, std::function<void()> onComplete);
    void OnRunStart();
    void OnDeathStart();
    void OfferRevive();
    void Decline(bool pressed);
    void OnReviveAdClosed();
    void OnReviveAdFailed();
    void ShowTheme(const ThemeInfo& info);
    void SetToggleImages();
    void ShowCoins();
    ISessionTrain* Train();

    Ref<ISessionPlayer> player_;
    Ref<ISessionTrain> con_;
    std::vector<Ref<ParticleSystem>> endParticles_;
    ListenerId sceneLoaded_ = 0;
    ListenerId onStart_ = 0, onDeath_ = 0, onMove_ = 0;
    Ref<ICoinFly> coinFly_;
    // The shop whose back button closes the shop, linked when it is first opened.
    Ref<IShopPage> backLinked_;
    ListenerId backPressed_ = 0;
    ListenerId coinReached_ = 0, coinStarted_ = 0;
    // What the first arriving coin counts the HUD up for: -1 none, else from and to.
    int countFrom_ = -1, countTo_ = -1;
    bool bonusPaid_ = false;
    bool markerLegDone_ = false;
    bool finaleTurnReady_ = false;
    bool endSequenceDone_ = false;
    Vector3 camVelocity_{0, 0, 0};
    Tween cashEarnedTw, coinHUDTw, coinToAddTw, cartForBonusTw, moverTw;
    Tween finaleRotate_, nextScale_, bonusScale_, panelFade_;
    SessionState state_ = SessionState::WaitingForTap;
    bool shopOpen_ = false;
    bool pulseLegDone_ = false, reviveLegDone_ = false;
    Tween pulseUp_, pulseDown_, reviveLeg_, countdown_, panelScale_, reviveBtnScale_, settingsScale_;
    std::vector<Tween> fades_;
};

}  // namespace kl
