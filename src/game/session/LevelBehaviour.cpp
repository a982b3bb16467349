/*
 * Runs the game screen from one level load to the next, as a chain of player events, routines and
 * tweens. Awake wires buttons and scene loads; each accepted load runs AwakePerLevel, which stops
 * leftovers, resets the HUD and subscribes to the player. A death leads through LevelFailed either
 * to OfferRevive or straight to LevelFailedWaitForTap, and a declined, expired or failed offer
 * joins that same wait through Decline. Late callbacks are told apart by shared flags and by
 * levelLoadCount, which is stamped into lastCountReviveRelated. New routines must start after
 * StopAllRoutines, and player_ must be set before AwakePerLevelAsync waits on it.
 */
#include "game/session/LevelBehaviour.h"

#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/GameStarter.h"
#include "game/flow/LevelManagerV2.h"
#include "game/karts/Kart.h"
#include "game/road/Player.h"
#include "game/session/HudTweens.h"
#include "platform/core/Engine.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Selectable.h"
#include "services/ads/AdManager.h"

namespace kl {

namespace {
constexpr float kFade = 0.4f;
// One leg only: growing and shrinking together take 1.6 seconds.
constexpr float kPulseLeg = 0.8f;
constexpr float kReviveLeg = 0.6f;
// With the share below, the decline button appears just after one second, since 0.2 of 5 seconds
// is 1.
constexpr float kReviveCountdown = 5.0f;
// The decline button shows once this share of the countdown has passed.
constexpr float kDeclineAfter = 0.2f;
}  // namespace

bool LevelBehaviour::MetaEnabled() {
    const IKartFlow* flow = Implementers::Find<IKartFlow>();
    return !flow || flow->IsMetaEnabled();
}

// The switch has no default, so a value outside the enumerators falls through to "unknown".
std::string_view SessionStateName(SessionState state) {
    switch (state) {
        case SessionState::WaitingForTap:
            return "waitingForTap";
        case SessionState::Running:
            return "running";
        case SessionState::FailedReviveOffered:
            return "reviveOffered";
        case SessionState::WaitingForRestart:
            return "waitingForRestart";
        case SessionState::LevelEnd:
            return "levelEnd";
    }
    return "unknown";
}

// ---- creation -------------------------------------------------------------------------------------

void LevelBehaviour::Awake() {
    // Collected once here; DoReset stops these same systems at every level start.
    for (ParticleSystem* p : GetGameObject()->GetComponentsInChildren<ParticleSystem>(false))
        endParticles_.emplace_back(p);
    levelLoadCount = 0;
    // The listener holds a Ref and tests it before use, because the scene manager can report a
    // load after this session has gone. OnDestroy needs the returned id to remove it.
    sceneLoaded_ = SceneManager::Current().sceneLoaded.Add(
        [self = Ref<LevelBehaviour>(this)](Scene* s, LoadSceneMode m) {
            if (self) self->AwakePerLevel(s, m);
        });
    if (IShopPage* shop = Implementers::Find<IShopPage>()) shop->InitialiseProducts();
    WireButtons();
    WireHudButtons();
    LinkCoinFly();
    WireLevelEndButtons();
}

// Links at most once: the early return on an existing link keeps repeated calls from adding the
// two coin listeners again, which would double the sound and haptic for each coin.
void LevelBehaviour::LinkCoinFly() {
    // The effect may sit below the session and wake after it: looked for again at each level start.
    if (coinFly_) return;
    ICoinFly* fly = Implementers::Find<ICoinFly>();
    if (!fly) return;
    coinFly_ = Ref<ICoinFly>(fly);
    // The effect is left switched off here; AwakePerLevel switches it on after its own reset.
    fly->SetFlyActive(true);
    fly->DoReset();
    fly->SetFlyActive(false);
    coinReached_ = fly->CoinReachedHud().Add([] {
        Haptic::Coin2DVive();
        Sound::Play(GameSound::Coin);
    });
    const Ref<LevelBehaviour> self(this);
    coinStarted_ = fly->CoinStartedToEnterHud().Add([self] {
        if (self) self->GetXBonusUI_OnStartCoinHUD();
    });
}

// Undoes what Awake and the level starts set up: listeners on objects that may outlive this one
// are removed by id, then the tweens are killed so that none goes on driving the HUD.
void LevelBehaviour::OnDestroy() {
    // SceneManager::Current() is reached only while an engine exists, because destruction can also
    // happen during shutdown.
    if (sceneLoaded_ && Engine::HasCurrent()) SceneManager::Current().sceneLoaded.Remove(sceneLoaded_);
    sceneLoaded_ = 0;
    if (IShopPage* shop = backLinked_.Get()) shop->BackPressed().Remove(backPressed_);
    if (ICoinFly* fly = coinFly_.Get()) {
        if (coinReached_) fly->CoinReachedHud().Remove(coinReached_);
        if (coinStarted_) fly->CoinStartedToEnterHud().Remove(coinStarted_);
    }
    UnsubscribePlayer();
    KillLevelEndTweens();
    for (Tween* t :
         {&pulseUp_, &pulseDown_, &reviveLeg_, &countdown_, &panelScale_, &reviveBtnScale_, &settingsScale_})
        t->Kill();
    for (const Tween& t : fades_) t.Kill();
}

void LevelBehaviour::WireButtons() {
    const Ref<LevelBehaviour> self(this);
    if (Button* b = reviveBtn.Get()) {
        // Clearing first leaves one handler per button, so a press cannot run the revive or
        // decline path twice.
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([self] {
            if (self) self->OnReviveButton();
        });
    }
    if (Button* b = noThanksReviveBtn.Get()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([self] {
            if (self) self->OnNoThanksButton();
        });
    }
}

// ---- level start ------------------------------------------------------------------------------------

void LevelBehaviour::AwakePerLevel(Scene* /*scene*/, LoadSceneMode /*mode*/) {
    const Scene* active = SceneManager::Current().GetActiveScene();
    if (!active || active->GetName() == "boot") return;
    if (instance.Get() != this) return;  // a spare copy of the end road never drives the HUD

    // Ends the waits of the previous level, such as a pending run start or restart tap. It has to
    // come before the StartRoutine calls below, or it would stop the new routines as well.
    StopAllRoutines();
    // The HUD travels between levels, so a tween left running would fight the values set below on
    // the same elements.
    for (Tween* t :
         {&pulseUp_, &pulseDown_, &reviveLeg_, &countdown_, &panelScale_, &reviveBtnScale_, &settingsScale_})
        t->Kill();
    for (const Tween& t : fades_) t.Kill();
    // Dropping the old handles keeps the list from growing beyond one level's fades.
    fades_.clear();
    const bool meta = MetaEnabled();
    SetInteractable(settingsBtn, true);
    SetInteractable(openShopButton, meta);

    unlockedProductAsYouGo = false;
    // Comes before DoReset, which resets the coin effect only through the link made here.
    LinkCoinFly();
    if (IEndChest* chest = Implementers::Find<IEndChest>()) chest->DoReset();
    DoReset();

    Show(gameBoardUI, true);
    // levelLoadCount is left out on purpose of this reset: callbacks from an earlier level are
    // recognised by its having moved on.
    gameStarted = started = EndBlockReached = reviveDoneOneTime = revived = reviveNoThanksPressed =
        nowLoadNextLevel = false;
    state_ = SessionState::WaitingForTap;

    if (IKeySlots* keys = Implementers::Find<IKeySlots>()) keys->ResetKeySlots();
    if (IUnlockPreviews* previews = Implementers::Find<IUnlockPreviews>()) previews->HidePreviews();

    con_ = Ref<ISessionTrain>(Implementers::Find<ISessionTrain>());
    // Counted at level start and kept, so that GetLevelEndTargetPointData can compare the train's
    // length at the end with this total.
    maxNumOfCarts = static_cast<int>(Implementers::Count<Kart>());

    if (Text* t = tapToStartText.Get()) {
        t->SetEnabled(true);
        t->color = Color(1, 1, 1, 1);
    }
    if (Transform* t = tapToStart.Get()) {
        t->SetLocalScale(Vector3(1));
        t->GetGameObject()->SetActive(true);
    }
    Show(coinUI, true);
    StartRoutine(TapToStartPulse());

    if (LevelManagerV2::IsOk())
        if (Text* t = levelNoTxt.Get()) t->text = "Level " + std::to_string(LevelManagerV2::CurLevelNum());
    ShowCoins();
    if (LevelManagerV2::IsOk()) {
        const std::string title = "LEVEL " + std::to_string(LevelManagerV2::CurLevelNum());
        if (Text* t = levelCompletedTxt.Get()) t->text = title;
        if (Text* t = levelCompletedTxt_noMeta.Get()) t->text = title;
    }

    if (Image* bar = levelBarImage.Get()) bar->fillAmount = 0;
    if (ICoinFly* fly = coinFly_.Get()) fly->SetFlyActive(true);
    Show(settingsPanel, false);
    for (const auto& go : levelStartUIOn) Show(go, true);
    for (const auto& go : levelStartUIOff) Show(go, false);

    // With the meta features on, the picture starts transparent and fades in; with them off it is
    // hidden but left at full alpha.
    if (Image* img = openShopBtnImage.Get()) {
        if (meta) {
            ShowComponent(img, true);
            SetAlpha(img, 0);
            fades_.push_back(FadeGraphic(img, 1, kFade));
        } else {
            SetAlpha(img, 1);
            ShowComponent(img, false);
        }
    }
    if (Text* t = unlockedItemCount.Get()) {
        ShowComponent(t, true);
        SetAlpha(t, 0);
        fades_.push_back(FadeGraphic(t, 1, kFade));
    }
    if (Image* dot = openShopNotification.Get()) {
        SetAlpha(dot, 0);
        fades_.push_back(FadeGraphic(dot, 1, kFade));
    }
    if (Image* img = settingBtnImage.Get()) {
        ShowComponent(img, true);
        SetAlpha(img, 0);
        fades_.push_back(FadeGraphic(img, 1, kFade));
    }
    SetToggleImages();

    if (IChestRoom* room = Implementers::Find<IChestRoom>()) room->HideRoom();
    if (IShopPage* shop = Implementers::Find<IShopPage>()) shop->RefreshProducts();
    HideShopThings();
    RefreshShopButtonUI();

    // Must precede AwakePerLevelAsync, whose wait for the run reads player_.
    SubscribePlayer();
    StartRoutine(AwakePerLevelAsync());
    GetXBonusUI_AtAwakePerLevel();
}

void LevelBehaviour::DoReset() {
    if (IMultiplierBlocks* blocks = Implementers::Find<IMultiplierBlocks>()) blocks->DoReset();
    if (ICoinFly* fly = coinFly_.Get()) fly->DoReset();
    if (IChestRoom* room = Implementers::Find<IChestRoom>()) room->DoReset();
    for (const auto& p : endParticles_)
        if (ParticleSystem* ps = p.Get()) ps->Stop();
}

void LevelBehaviour::SubscribePlayer() {
    // The old player's listeners are removed through player_, so this has to happen before player_
    // is overwritten.
    UnsubscribePlayer();
    ISessionPlayer* player = Implementers::Find<ISessionPlayer>();
    player_ = Ref<ISessionPlayer>(player);
    // Without a player there is nothing to follow: the ids stay 0 and the level waits at the tap
    // prompt.
    if (!player) return;
    const Ref<LevelBehaviour> self(this);
    onStart_ = player->RunStarted().AddListener([self] {
        if (self) self->OnRunStart();
    });
    onDeath_ = player->DeathStarted().AddListener([self] {
        if (self) self->OnDeathStart();
    });
    onMove_ = player->Moved().AddListener([self] {
        // The bar follows the run only while `started` is false; this is a separate flag from
        // gameStarted, which OnRunStart sets.
        if (!self || self->started) return;
        if (Image* bar = self->levelBarImage.Get())
            if (ISessionPlayer* p = self->player_.Get()) bar->fillAmount = p->RunProgress();
    });
}

void LevelBehaviour::UnsubscribePlayer() {
    if (ISessionPlayer* old = player_.Get()) {
        old->RunStarted().RemoveListener(onStart_);
        old->DeathStarted().RemoveListener(onDeath_);
        old->Moved().RemoveListener(onMove_);
    }
    // Cleared even when the old player has gone, so stale ids are never used on the next one.
    onStart_ = onDeath_ = onMove_ = 0;
}

// Shows the theme strip until the run is going, then swaps it for the progress bar and fades out
// the shop button and its badges. AwakePerLevel's StopAllRoutines ends it if another level loads
// first.
Routine LevelBehaviour::AwakePerLevelAsync() {
    Show(levelBarUI, false);
    Show(themeUI, true);
    const Scene* active = SceneManager::Current().GetActiveScene();
    // Theme indices count from zero, so real level 1 gives 0. Without a level manager the scene's
    // build index is used, and -1 when there is no active scene either.
    const int levelIndex =
        LevelManagerV2::IsOk() ? LevelManagerV2::CurRealLevelNum() - 1 : (active ? active->BuildIndex() : -1);
    ShowTheme(theme_UI_Definition.GetThemeInfo(levelIndex, static_cast<int>(themeBlocks.size())));

    // player_ is read afresh on each check, so a missing or destroyed player just keeps the
    // routine waiting.
    co_await WaitUntil([this] {
        const ISessionPlayer* p = player_.Get();
        return p && p->RunGoing();
    });
    AdManager::StartGameTimer();
    AdManager::LogPlaySession();
    Show(levelBarUI, true);
    Show(themeUI, false);

    if (MetaEnabled()) {
        if (Button* b = openShopButton.Get()) {
            // The object is hidden only when its fade completes; the callback holds its own Ref
            // because it runs after this scope has ended.
            const Ref<GameObject> go(b->GetGameObject());
            if (Graphic* g = b->GetComponent<Graphic>())
                fades_.push_back(FadeGraphic(g, 0, kFade, [go] { Show(go, false); }));
            else
                Show(go, false);
            if (Text* label = b->GetComponentInChildren<Text>())
                fades_.push_back(FadeGraphic(label, 0, kFade));
        }
    } else if (Button* b = openShopButton.Get()) {
        b->GetGameObject()->SetActive(false);
    }
    // Either element may be missing: FadeGraphic then does nothing and hands back a null tween.
    fades_.push_back(FadeGraphic(unlockedItemCount.Get(), 0, kFade));
    fades_.push_back(FadeGraphic(openShopNotification.Get(), 0, kFade));
}

void LevelBehaviour::ShowTheme(const ThemeInfo& info) {
    // A negative block means there is no theme to show, so the progress bar takes the strip's
    // place at once.
    if (info.block < 0) {
        Show(levelBarUI, true);
        Show(themeUI, false);
        return;
    }
    if (Image* img = themeThumb.Get()) img->color = info.thumb;
    if (Image* img = notificationThumb.Get()) img->color = info.notificationThumb;
    for (size_t i = 0; i < themeBlocks.size(); ++i) {
        Image* block = themeBlocks[i].Get();
        if (!block) continue;
        // Blocks are numbered from 1. With info.block at 3 of 5, blocks 1 and 2 get the completed
        // colour, block 3 the current one, and blocks 4 and 5 are disabled and set to white.
        const int n = static_cast<int>(i) + 1;
        block->SetEnabled(n <= info.block);
        block->color = n == info.block  ? currentBlockColor
                       : n < info.block ? completedBlockColor
                                        : Color::White();
    }
}

// Swings the prompt between 1.04 and 0.96 of its size for as long as it exists; only the first leg
// starts from the scale of 1 set at level start.
Routine LevelBehaviour::TapToStartPulse() {
    pulseUp_.Kill();
    pulseDown_.Kill();
    // Flags on the controller, not in the routine: a tween may outlive a stopped routine.
    while (Transform* t = tapToStart.Get()) {
        // Cleared before the tween is created, so the end of the previous leg cannot be taken for
        // the end of this one.
        pulseLegDone_ = false;
        pulseUp_ =
            ScaleTo(t, 1.04f, kPulseLeg).SetEase(Ease::Linear).OnComplete([this] { pulseLegDone_ = true; });
        co_await WaitUntil([this] { return pulseLegDone_; });
        pulseLegDone_ = false;
        pulseDown_ = ScaleTo(tapToStart.Get(), 0.96f, kPulseLeg).SetEase(Ease::Linear).OnComplete([this] {
            pulseLegDone_ = true;
        });
        co_await WaitUntil([this] { return pulseLegDone_; });
    }
}

// ---- the run --------------------------------------------------------------------------------------

void LevelBehaviour::OnRunStart() {
    // Stops the prompt's pulse before its text fades out.
    pulseUp_.Kill();
    pulseDown_.Kill();
    Sound::Play(GameSound::Tap);
    // A copy of the Ref goes into the callback, so completion touches the text only if it still
    // exists and does not depend on this session.
    const Ref<Text> tapText = tapToStartText;
    fades_.push_back(FadeGraphic(tapText.Get(), 0, kFade, [tapText] {
        if (Text* t = tapText.Get()) t->SetEnabled(false);
    }));
    const Ref<GameObject> coins = coinUI;
    fades_.push_back(FadeGraphic(coinTxt.Get(), 0, kFade, [coins] { Show(coins, false); }));
    fades_.push_back(FadeGraphic(coinImage.Get(), 0, kFade));
    gameStarted = true;
    state_ = SessionState::Running;
    Show(settingsPanel, false);
    // Settings stay locked from here on; AwakePerLevel unlocks the button at the next level start.
    SetInteractable(settingsBtn, false);
    if (Image* img = settingBtnImage.Get()) {
        const Ref<GameObject> go(img->GetGameObject());
        fades_.push_back(FadeGraphic(img, 0, kFade, [go] { Show(go, false); }));
    }
    if (IKeySlots* keys = Implementers::Find<IKeySlots>()) keys->SetActiveKeySlotUI(true, true);
}

void LevelBehaviour::OnDeathStart() {
    StartRoutine(LevelFailed());
}

Routine LevelBehaviour::LevelFailed() {
    // The kl:: prefix is needed: the class has its own WaitSeconds, which takes a callback and
    // would hide the awaitable one.
    co_await kl::WaitSeconds(levelFailedUIAppearDelay);
    AdManager::StopGameTimer();
    Show(levelFailedUI, true);
    Show(levelBarUI, false);
    reviveNoThanksPressed = false;
    revived = false;
    // Read once after the delay, so the revive decision and the percentage on screen use the same
    // figure; a missing player counts as 0.
    const float progress = player_ ? player_->RunProgress() : 0.0f;
    // reviveDoneOneTime is cleared only at level start, which is what carries the earlier revive
    // into this decision.
    if (ShouldOfferRevive(progress, reviveDoneOneTime, AdManager::Instance()->IsRewardedAdReady())) {
        OfferRevive();
    } else {
        Show(revivePanel, false);
        StartRoutine(LevelFailedWaitForTap());
    }
    if (Text* t = percentCompletedTxt.Get()) t->text = PercentCompletedText(progress);
}

// Opens the offer with the restart prompt and the decline button hidden, then starts the
// countdown. The offer ends through the revive button, the decline button or the countdown running
// out.
void LevelBehaviour::OfferRevive() {
    state_ = SessionState::FailedReviveOffered;
    Show(revivePanel, true);
    if (Image* img = revivePanelImage.Get()) img->SetEnabled(false);
    Show(tapToRestart, false);
    if (Button* b = noThanksReviveBtn.Get()) b->GetGameObject()->SetActive(false);
    SetScale(TransformOf(revivePanel), 0);
    panelScale_ = ScaleTo(TransformOf(revivePanel), 1, 0.3f);
    if (Button* b = reviveBtn.Get()) {
        b->GetGameObject()->SetActive(true);
        b->SetInteractable(true);
        SetScale(b->GetTransform(), 0.5f);
        reviveBtnScale_ = ScaleTo(b->GetTransform(), 1, 0.4f);
    }
    StartRoutine(RevivePulse());
    // Remembers which level the offer belongs to; the countdown's end is ignored once
    // levelLoadCount differs.
    lastCountReviveRelated = levelLoadCount;

    bool declineShown = false;
    const Ref<LevelBehaviour> self(this);
    countdown_.Kill();
    float value = 0;
    // The tween runs from 0 to 1, and its linear ease makes v the share of the five seconds that
    // has passed. declineShown is the lambda's own mutable copy, so the button is switched on once
    // and not at every step.
    countdown_ = Tweens::To([value]() mutable { return value; },
                            [self, declineShown](float v) mutable {
                                if (!self) return;
                                if (Image* fill = self->reviveFillImage.Get()) fill->fillAmount = v;
                                if (!declineShown && v > kDeclineAfter) {
                                    declineShown = true;
                                    if (Button* b = self->noThanksReviveBtn.Get()) {
                                        b->GetGameObject()->SetActive(true);
                                        b->SetInteractable(true);
                                    }
                                }
                            },
                            1.0f, kReviveCountdown)
                     .SetEase(Ease::Linear)
                     .SetLink(this)
                     .OnComplete([self] {
                         // The countdown is not killed by either button, so its end must check
                         // that no choice was made and no other level was loaded. Otherwise
                         // declining after two seconds would bring a second Decline at five.
                         if (!self || self->reviveNoThanksPressed || self->revived ||
                             self->levelLoadCount != self->lastCountReviveRelated)
                             return;
                         self->Decline(false);
                     });
}

Routine LevelBehaviour::RevivePulse() {
    Transform* t = reviveAdTransform.Get();
    if (!t) co_return;
    // The resting size is read once, so the 10% swings are measured from it and do not build up
    // leg after leg.
    const float base = t->LocalScale().x;
    float target = base;
    while (reviveAdTransform) {
        // The farther extreme from the current target: the legs alternate.
        const float up = base * 1.1f, down = base * 0.9f;
        // With a base of 1 and a target of 1.1, up is 0 away and down is 0.2 away, so 0.9 comes
        // next; from 0.9, up is the farther one again.
        target = std::abs(up - target) >= std::abs(down - target) ? up : down;
        reviveLegDone_ = false;
        reviveLeg_ = ScaleTo(reviveAdTransform.Get(), target, kReviveLeg).OnComplete([this] {
            reviveLegDone_ = true;
        });
        co_await WaitUntil([this] { return reviveLegDone_; });
    }
}

void LevelBehaviour::OnReviveButton() {
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    // Set before the ad is requested, so the countdown running out behind the ad does not decline
    // the offer.
    revived = true;
    // Stamped again at the press, for OnReviveAdFailed to compare against.
    lastCountReviveRelated = levelLoadCount;
    const Ref<LevelBehaviour> self(this);
    AdManager::Instance()
        ->ShowRewardedWithCallback()
        .OnRewardedAdHidden([self](const std::string&, const std::optional<AdInfo>&) {
            if (self) self->OnReviveAdClosed();
        })
        .OnRewardedAdDisplayFailed(
            [self](const std::string&, const std::optional<AdErrorInfo>&, const std::optional<AdInfo>&) {
                if (self) self->OnReviveAdFailed();
            });
}

// Resumes the same run: the train is revived, the failure screen gives way to the bar, and the
// game timer that LevelFailed stopped starts again.
void LevelBehaviour::OnReviveAdClosed() {
    // The train puts its riders back in the ride itself.
    if (ISessionTrain* train = Train()) train->ReviveTrain();
    Show(levelBarUI, true);
    Show(levelFailedUI, false);
    // Set here rather than at the press, so an ad that failed to display does not count as a
    // revive.
    reviveDoneOneTime = true;
    state_ = SessionState::Running;
    AdManager::StartGameTimer();
}

void LevelBehaviour::OnReviveAdFailed() {
    // A failure reported after another level load belongs to an offer that is gone, and must not
    // open a restart wait in the new level.
    if (levelLoadCount != lastCountReviveRelated) return;
    Decline(false);
}

void LevelBehaviour::OnNoThanksButton() {
    Decline(true);
}

// The shared way out of the offer for the button, the countdown and a failed ad. `pressed` affects
// only the click feedback; the rest is the same for all three.
void LevelBehaviour::Decline(bool pressed) {
    if (pressed) {
        Haptic::UIVive();
        Sound::Play(GameSound::Button);
    }
    if (Image* img = revivePanelImage.Get()) img->SetEnabled(false);
    // The opening tween may still be running; it is killed so that two tweens do not drive the
    // panel's scale at once.
    panelScale_.Kill();
    panelScale_ = ScaleTo(TransformOf(revivePanel), 0, 0.3f);
    SetInteractable(noThanksReviveBtn, false);
    // Left on screen it would read as a second choice beside the restart prompt.
    if (Button* b = noThanksReviveBtn.Get()) b->GetGameObject()->SetActive(false);
    // Tells the countdown, which may still be running, that the offer has been settled.
    reviveNoThanksPressed = true;
    StartRoutine(LevelFailedWaitForTap());
}

ISessionTrain* LevelBehaviour::Train() {
    // Looked up again while the link is empty, so a train that appears after level start is still
    // found.
    if (!con_) con_ = Ref<ISessionTrain>(Implementers::Find<ISessionTrain>());
    return con_.Get();
}

// The last step of a failed run: chest room work first when meta is on, then a due interstitial,
// then the tap that reloads the level.
Routine LevelBehaviour::LevelFailedWaitForTap() {
    state_ = SessionState::WaitingForRestart;
    if (MetaEnabled()) {
        if (IChestRoom* room = Implementers::Find<IChestRoom>()) {
            room->StartLuckChestWork();
            const Ref<IChestRoom> r(room);
            // Testing the Ref inside the condition also ends the wait if the room is destroyed
            // while it works.
            co_await WaitWhile([r] { return r && r->ChestWorkRunning(); });
        }
    }
    AdManager::StopGameTimer();
    AdManager* ads = AdManager::Instance();
    if (ads->IsTimeToShowInterstitial()) ads->ShowInterstitial();
    Show(tapToRestart, true);
    // Cleared just before waiting, so a tap made earlier, during the chest work for instance,
    // cannot restart the level unseen.
    GameStarter::clicked = false;
    co_await WaitUntil([] { return GameStarter::clicked; });
    Sound::Play(GameSound::Tap);
    EndRoadContentLoader::OnLoadNextLevel();
    // Raised before the reload is requested, so leftover revive callbacks already see a different
    // count.
    ++levelLoadCount;
    if (LevelManagerV2::IsOk()) LevelManagerV2::ReloadThisLevel();
    GameStarter::clicked = false;
}

// Does not load anything itself: it raises the flag that ShouldLoadNextLevel and NowLoadNextLevel
// report. Without a level manager the call changes nothing.
void LevelBehaviour::LoadNextLevelFunc() {
    if (!LevelManagerV2::IsOk()) return;
    EndRoadContentLoader::OnLoadNextLevel();
    nowLoadNextLevel = true;
    ++levelLoadCount;
}

// The callback belongs to a routine of this session, so a level load that stops all routines also
// drops a callback still waiting.
RoutineHandle LevelBehaviour::Wait(float seconds, std::function<void()> onComplete) {
    return StartRoutine(WaitThen(seconds, std::move(onComplete)));
}

Routine LevelBehaviour::WaitThen(float seconds, std::function<void()> onComplete) {
    co_await kl::WaitSeconds(seconds);
    if (onComplete) onComplete();
}

// ---- the road's end -----------------------------------------------------------------------------------

LevelEndTargetData LevelBehaviour::GetLevelEndTargetPointData() {
    if (IMultiplierBlocks* blocks = Implementers::Find<IMultiplierBlocks>()) {
        const ISessionTrain* train = Train();
        // With no train the count passed is 0, and the blocks still get to choose a target.
        LevelEndTargetData target = blocks->TargetFor(train ? train->TrainKartCount() : 0, maxNumOfCarts);
        // A result without a target point counts as no answer and falls through to the player's
        // own target.
        if (target.targetPoint) return target;
    }
    // No blocks at this road's end (or a table without them): the glide goes straight on.
    Player* player = Player::instance.Get();
    // With no player either, the caller gets default data and has to cope with an unset target
    // point.
    return player ? player->FallbackTarget() : LevelEndTargetData{};
}

void LevelBehaviour::SetShopButtonInteractable(bool interactable) {
    SetInteractable(openShopButton, interactable);
}

}  // namespace kl
