// The level session's road end: the finale camera, the level-end sequence (end chest, interstitial,
// chest-room hand-over), the level-complete panels with the coins the level pays, the x-bonus meter
// and its rewarded ad, and the next buttons.
//
// Coins are stored the moment they are earned; the counters only show the count up afterwards, so
// a game killed mid count-up keeps what it was paid, and nothing is paid twice.

#include "game/flow/LevelManagerV2.h"
#include "game/particles/ParticleSequence.h"
#include "game/road/Player.h"
#include "game/session/HudTweens.h"
#include "game/session/LevelBehaviour.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/tween/ComponentTweens.h"
#include "services/ads/AdManager.h"
#include "uif/LongExt.h"

namespace kl {

namespace {
// Apart from the turning speed, the numbers here are tween durations in seconds. At 20 degrees per
// second a full circle round the player takes 18 seconds.
constexpr float kLevelEndFade = 0.4f;
constexpr float kCount = 0.8f;
constexpr float kFinaleTurn = 0.4f;
constexpr float kFinaleDegreesPerSecond = 20;
constexpr float kMarkerLeg = 2;
constexpr float kCameraOverride = 0.3f;
constexpr const char* kLastKeyEatenKey = "_Last_Key_Eaten";

/// Counts a text from `from` to `to`, each value written by `show`; the exact end value when done.
Tween CountText(const Ref<Text>& text, int from, int to, std::function<std::string(int)> show) {
    // Without a text there is nothing to count, and the caller gets an empty tween to store or
    // chain on.
    Text* t = text.Get();
    if (!t) return {};
    // Written at once, so the text does not show its previous content until the tween's first
    // step.
    t->text = show(from);
    // The running value is shared because the getter and the setter both need it, and both are
    // called long after this function has returned.
    auto value = std::make_shared<int>(from);
    return Tweens::To([value] { return *value; },
                      [value, text, show](int v) {
                          *value = v;
                          if (Text* tx = text.Get()) tx->text = show(v);
                      },
                      to, kCount)
        .SetLink(t)
        .OnComplete([text, to, show] {
            if (Text* tx = text.Get()) tx->text = show(to);
        });
}

std::string Plain(int v) {
    return std::to_string(v);
}
std::string CoinString(int v) {
    return LongExt::GetCoinUIString(static_cast<int32_t>(v));
}
}  // namespace

// ---- buttons -----------------------------------------------------------------------------------------

void LevelBehaviour::WireLevelEndButtons() {
    // Like the HUD buttons, each of these gets its old listeners removed before the new one is
    // added, so wiring again does not double a press. The handlers hold a Ref and check it, since
    // a press can come after the session is gone.
    const Ref<LevelBehaviour> self(this);
    const auto wire = [](const Ref<Button>& button, std::function<void()> fn) {
        if (Button* b = button.Get()) {
            b->onClick.RemoveAllListeners();
            b->onClick.AddListener(std::move(fn));
        }
    };
    wire(get3XCoinBtn, [self] {
        if (self) self->OnBonusButton();
    });
    wire(nextLevelBtn, [self] {
        if (self) self->OnNextButton();
    });
    wire(nextLevelBtn_noMeta, [self] {
        if (self) self->OnNextButtonNoMeta();
    });
}

// Stops the tweens held in named members, so that a count or a scale from the last level does not
// write into the new one. The fades kept in fades_ are not covered here.
void LevelBehaviour::KillLevelEndTweens() {
    for (Tween* t : {&cashEarnedTw, &coinHUDTw, &coinToAddTw, &cartForBonusTw, &moverTw, &finaleRotate_,
                     &nextScale_, &bonusScale_, &panelFade_})
        t->Kill();
}

// ---- the finale camera ------------------------------------------------------------------------------

void LevelBehaviour::StartMulParticleAndOrientCamera() {
    // The ring gets an empty callback because nothing waits for it: the camera starts at the same
    // moment and runs beside the particles.
    if (ParticleSequenceRunner* ring = firstRing.Get()) ring->RunSequence({});
    StartRoutine(FinaleCamera());
}

// Has two ways of working. The simple one starts tweens to a fixed pose and field of view and
// ends. The advanced one steers the camera every frame until the camera or the player is gone.
// Without overrideFinalCamera neither runs.
Routine LevelBehaviour::FinaleCamera() {
    Camera* cam = Camera::Main();
    // SmoothDamp carries its speed from frame to frame in this member. Left over from an earlier
    // finale, it would make the camera lurch on the first frame.
    camVelocity_ = Vector3(0);
    if (!cam || !overrideFinalCamera) co_return;
    Transform* ct = cam->GetTransform();
    if (!useAdvancedOverride) {
        Tweens::FieldOfView(cam, targetFOV, kCameraOverride);
        if (Transform* pose = camFinalPosition.Get()) {
            Tweens::Move(ct, pose->Position(), kCameraOverride);
            Tweens::RotateQuaternion(ct, pose->Rotation(), kCameraOverride);
        }
        co_return;
    }
    // Detached from its parent, so that the parent's movement is not added to the position and
    // rotation written below.
    ct->SetParent(nullptr, true);
    const Ref<Camera> camera(cam);
    // Camera and player are looked up again on each pass, because either can disappear between two
    // frames.
    while (Camera* c = camera.Get()) {
        Transform* t = c->GetTransform();
        Player* player = Player::instance.Get();
        if (!player) break;
        const Transform* pt = player->GetTransform();
        // The inner group supplies the up direction when the player has one; otherwise the
        // player's own transform does.
        const Transform* group = player->PlayerInternalGroup() ? player->PlayerInternalGroup() : pt;
        if (willFollow) {
            // The zoom lifts the camera along the player's up direction and the offset is added in
            // world axes. With the player at (0, 0, 10), up (0, 1, 0), zoom 5 and offset (0, 0,
            // -3), the target is (0, 5, 7).
            const Vector3 target = pt->Position() + group->Up() * zoom + positionalOffset;
            t->SetPosition(
                Vec3::SmoothDamp(t->Position(), target, camVelocity_, SmoothTime, Time::DeltaTime()));
        }
        if (willOrient) {
            const Vector3 toPlayer = pt->Position() - t->Position();
            // Mode 0 snaps to the player each frame; other values turn towards it gradually with
            // the road normal as up. The step is a share of the remaining turn: speed 5 at 0.02
            // seconds per frame gives 0.1, a tenth of it. At distance zero there is no direction
            // to look in, so the turn is skipped.
            if (mode == 0) {
                t->LookAt(pt->Position());
            } else if (Vec3::Magnitude(toPlayer) > 0) {
                const Quaternion look = Quat::LookRotation(toPlayer, player->NormalRoad());
                t->SetRotation(Quat::Slerp(t->Rotation(), look, cameraRotateSpeed * Time::DeltaTime()));
            }
            if (useRotationalOffset) t->SetRotation(t->Rotation() * Quat::Euler(rotationalOffset));
        }
        co_await NextFrame();
    }
}

// Turns the camera to face the player, then circles it for as long as both exist. The loop has no
// other end, so it keeps running behind the level-complete panel.
Routine LevelBehaviour::FinaleTurn() {
    Camera* cam = Camera::Main();
    Player* player = Player::instance.Get();
    if (!cam || !player) co_return;
    const Ref<Camera> camera(cam);
    const Ref<Player> rider(player);
    const Vector3 toPlayer = player->GetTransform()->Position() - cam->GetTransform()->Position();
    // Cleared before the tween starts, so a true left by an earlier finale cannot end the wait
    // below at once.
    finaleTurnReady_ = false;
    finaleRotate_.Kill();
    // With the camera exactly on the player there is no direction to face, so the turn is left out
    // and the circling starts directly.
    if (Vec3::Magnitude(toPlayer) > 0) {
        finaleRotate_ =
            Tweens::RotateQuaternion(cam->GetTransform(), Quat::LookRotation(toPlayer), kFinaleTurn)
                .OnComplete([this] { finaleTurnReady_ = true; });
        co_await WaitUntil([this] { return finaleTurnReady_; });
    }
    while (camera && rider) {
        const Transform* pt = rider->GetTransform();
        const Transform* group = rider->PlayerInternalGroup() ? rider->PlayerInternalGroup() : pt;
        // Scaled by the frame time, so the speed does not depend on the frame rate: a frame of
        // 0.02 seconds turns 0.4 degrees.
        camera->GetTransform()->RotateAround(pt->Position(), group->Up(),
                                             kFinaleDegreesPerSecond * Time::DeltaTime());
        co_await NextFrame();
    }
}

// ---- the level-end sequence ---------------------------------------------------------------------------

void LevelBehaviour::StartLevelEndGameplay(bool openChest) {
    // The sequence may start once, because a second run would pay the level's coins again. The
    // flag is set only after the player check, so a call without a player does not use up the one
    // start, though it has already filled the bar and reset the key entry.
    if (started) return;
    if (Image* bar = levelBarImage.Get()) bar->fillAmount = 1;
    Prefs::SetInt(kLastKeyEatenKey, 0);
    if (!player_) return;
    started = true;
    state_ = SessionState::LevelEnd;
    Sound::Play(GameSound::LevelComplete);
    StartRoutine(LevelEndSequence(openChest));
}

// Runs the level end in strict order: particles and chest, ad, chest room, then the panel that
// pays. The coins are stored only when the panel step is reached, through ShowPlainPanel or
// GetXBonusUI_AtLevelEnd.
Routine LevelBehaviour::LevelEndSequence(bool openChest) {
    StartRoutine(FinaleTurn());
    if (openChest) {
        if (ParticleSequenceRunner* runner = endParticleSequenceRunner.Get()) {
            // Must be cleared before the particles run, since their callback sets it and an old
            // true would skip the wait.
            endSequenceDone_ = false;
            runner->RunSequence([self = Ref<LevelBehaviour>(this)] {
                if (self) self->endSequenceDone_ = true;
            });
            const Ref<ParticleSequenceRunner> r(runner);
            // A destroyed runner will not report back, so its disappearance also ends the wait;
            // otherwise the level would hang here.
            co_await WaitUntil([this, r] { return endSequenceDone_ || !r; });
        }
        co_await kl::WaitSeconds(1.0f);
        if (IEndChest* chest = Implementers::Find<IEndChest>()) chest->OpenChest();
    } else {
        co_await kl::WaitSeconds(1.2f);
    }

    AdManager::StopGameTimer();
    AdManager* ads = AdManager::Instance();
    if (ads->IsTimeToShowInterstitial()) ads->ShowInterstitial();
    // A fixed wait that passes whether or not an ad was started; the sequence does not wait for
    // the ad's result. Without a chest the bar therefore goes after 1.2 + 2.2 = 3.4 seconds.
    co_await kl::WaitSeconds(2.2f);

    Show(levelBarUI, false);
    // Read once, so both branches below follow the same answer even though the chest room can hold
    // the routine for a long time in between.
    const bool meta = MetaEnabled();
    if (meta) {
        if (IChestRoom* room = Implementers::Find<IChestRoom>()) {
            room->StartLuckChestWork();
            const Ref<IChestRoom> r(room);
            // Also ends when the room itself goes away, so the panel still appears.
            co_await WaitWhile([r] { return r && r->ChestWorkRunning(); });
        }
    }
    Show(coinUI, true);

    if (meta) {
        Show(levelCompletedUI, true);
        // Starts at nothing here; GetXBonusUI_AtLevelEnd grows it to full size a few lines further
        // on.
        SetScale(TransformOf(nextLevelBtn.Get()), 0);
        SetAlpha(levelCompletedTxt.Get(), 0);
        fades_.push_back(FadeGraphic(levelCompletedTxt.Get(), 1, kLevelEndFade));
    } else {
        ShowPlainPanel();
        SetScale(TransformOf(nextLevelBtn.Get()), 1);
        SetAlpha(levelCompletedTxt_noMeta.Get(), 0);
        fades_.push_back(FadeGraphic(levelCompletedTxt_noMeta.Get(), 1, kLevelEndFade));
    }
    SetAlpha(coinImage.Get(), 0);
    fades_.push_back(FadeGraphic(coinImage.Get(), 1, kLevelEndFade));

    if (meta) {
        // Must come before ShowUnlockOffer. It may lock the bonus button for an offer, and the
        // offer's answer unlocks it again. The other way round, an answer given at once would be
        // undone by the lock.
        GetXBonusUI_AtLevelEnd();
        if (Button* b = openShopButton.Get()) b->GetGameObject()->SetActive(false);
        if (IKeySlots* keys = Implementers::Find<IKeySlots>()) keys->ResetKeySlots();
        ShowUnlockOffer();
    }
}

void LevelBehaviour::ShowUnlockOffer() {
    IUnlockOffer* offer = Implementers::Find<IUnlockOffer>();
    bool isCart = true;
    // The checks run left to right, so the offer is asked for an item only when it exists and the
    // level manager is ready. In all other cases the panel is hidden, in case the last level left
    // it on.
    if (!offer || !LevelManagerV2::IsOk() || !offer->HasOfferItem(isCart)) {
        Show(unlockAsYouPlayUI, false);
        return;
    }
    const char* title = isCart ? "NEW CART!" : "NEW SKIN!";
    if (Text* t = unlockAsYouPlayNewItemText.Get()) t->text = title;
    if (Text* t = unlockAsYouPlayNewItemText2.Get()) t->text = title;
    Show(unlockAsYouPlayUI, true);
    const Ref<LevelBehaviour> self(this);
    const Ref<IUnlockOffer> target(offer);
    // Remembers which load the offer belongs to. If the count was 7 here and is 8 when the ad
    // reports, the two differ and the report is dropped, so it cannot touch the new level's
    // buttons.
    const int loads = levelLoadCount;
    // Reports that come after the level was left belong to no panel.
    offer->ShowOffer(
        nextLevelBtn.Get(),
        [self, target, loads] {
            if (!self) return;
            self->RewardedVideoAdCallAPI([self, target, loads](bool success) {
                if (self && target && self->levelLoadCount == loads) target->OfferAdResult(success);
            });
        },
        [self, loads](ItemState state, const std::string& productID) {
            if (self && self->levelLoadCount == loads) self->OnUnlockOfferDone(state, productID);
        });
}

// Frees the buttons whatever the answer was; only an acquired item is also selected in the shop. A
// bonus already paid keeps its button locked. The flag at the end lets OnBonusButton past its
// offer check, even if the offer still says it will reach.
void LevelBehaviour::OnUnlockOfferDone(ItemState state, const std::string& productID) {
    if (state == ItemState::Acquired)
        if (IShopPage* shop = Implementers::Find<IShopPage>()) shop->SelectWonProduct(productID);
    SetInteractable(nextLevelBtn, true);
    if (!bonusPaid_) SetInteractable(get3XCoinBtn, true);
    unlockedProductAsYouGo = true;
}

// Pays the level's coins without the x-bonus. The balance before and after is kept in from_noMeta
// and to_noMeta, and the counter holds the old one until Next is pressed. With 100 coins and 30
// earned, 130 is stored at once while the text stays at 100, then counts up.
void LevelBehaviour::ShowPlainPanel() {
    Show(levelCompletedUI_noMeta, true);
    Show(levelCompletedUI, false);
    if (Button* b = nextLevelBtn_noMeta.Get()) {
        SetScale(b->GetTransform(), 0);
        nextScale_ = ScaleTo(b->GetTransform(), 1, kLevelEndFade);
    }
    const int cartNum = Train() ? Train()->TrainKartCount() : 0;
    const int base = LevelBaseCoins(thisLevelCoin, GetKartCoins(), endBlockReachBonus, EndBlockReached);
    coinFromLevelGameplay = base;
    from_noMeta = CoinNumber();
    SetCoinNumber(kl::AddCoins(from_noMeta, base));  // stored now; the counter catches up later
    // Read back instead of computed as from_noMeta plus base, so the count up ends on what was
    // really stored.
    to_noMeta = CoinNumber();
    if (Text* t = coinTxt.Get()) {
        t->text = CoinString(from_noMeta);
        t->color = Color::White();
    }
    cartForBonusTw = CountText(cartForBonusTxtNoMeta, 0, cartNum, Plain);
    coinToAddTw = CountText(coinToAddTxtNoMeta, 0, base, Plain);
}

// ---- the x-bonus meter --------------------------------------------------------------------------------

void LevelBehaviour::GetXBonusUI_AtAwakePerLevel() {
    SetInteractable(get3XCoinBtn, true);
    SetInteractable(nextLevelBtn, true);
    SetInteractable(nextLevelBtn_noMeta, true);
    SetScale(TransformOf(nextLevelBtn_noMeta.Get()), 1);
    SetScale(TransformOf(get3XCoinBtn.Get()), 1);
    if (Transform* mover = getxBonusMover.Get())
        if (Transform* left = getxBonusLeft.Get()) mover->SetPosition(left->Position());
    if (Text* t = getxBonusTxt.Get()) t->text = "GET 2X!";
    if (Text* t = getxBonusCountTxt.Get()) t->text = "0";
    KillLevelEndTweens();
    bonusMoving = false;
    bonusPaid_ = false;
    // -1 means no count up is waiting. Zero could not say that, because it is a possible balance
    // to count from.
    countFrom_ = countTo_ = -1;
    ShowCoins();
    // Has to agree with the "GET 2X!" label set above: BonusMultiplier rewrites the label only
    // when the multiplier differs from this value.
    coinBonusMul = 2;
    coinFromLevelGameplay = 0;
    Show(levelCompletedUI, false);
    Show(levelCompletedUI_noMeta, false);
    if (!MetaEnabled()) {
        if (Button* b = get3XCoinBtn.Get()) {
            // The button's parent is hidden as well, so whatever else hangs under it does not stay
            // on screen without its button.
            b->GetGameObject()->SetActive(false);
            if (Transform* parent = b->GetTransform()->Parent()) parent->GetGameObject()->SetActive(false);
        }
        SetInteractable(nextLevelBtn, true);
        SetScale(TransformOf(nextLevelBtn.Get()), 1);
    }
}

// Pays the base coins, then opens the meter that can multiply them. AddCoins also redraws the
// counter, so the balance that fades in already includes the base; only the "+" text counts up.
void LevelBehaviour::GetXBonusUI_AtLevelEnd() {
    if (!MetaEnabled()) return;
    if (Text* t = coinTxt.Get()) {
        SetAlpha(t, 0);
        fades_.push_back(FadeGraphic(t, 1, kLevelEndFade));
    }
    SetInteractable(get3XCoinBtn, true);
    nextScale_.Kill();
    nextScale_ = ScaleTo(TransformOf(nextLevelBtn.Get()), 1, kLevelEndFade);

    const int base = LevelBaseCoins(thisLevelCoin, GetKartCoins(), endBlockReachBonus, EndBlockReached);
    // Kept for later: the meter multiplies it for display, and the ad reward is worked out from
    // it.
    coinFromLevelGameplay = base;
    AddCoins(base);  // stored at once
    coinToAddTw = CountText(coinToAddTxt, 0, base, [](int v) { return "+" + CoinString(v); });

    coinBonusMul = 2;
    // Must be true before the two routines start, because both loop only while it is set.
    bonusMoving = true;
    // A bar that fills this level asks its question first; its answer frees the bonus.
    if (const IUnlockOffer* offer = Implementers::Find<IUnlockOffer>(); offer && offer->OfferWillReach())
        SetInteractable(get3XCoinBtn, false);
    StartRoutine(BonusMarker());
    StartRoutine(BonusMultiplier());
}

// Moves the marker back and forth between the two ends, two seconds per leg, until bonusMoving is
// cleared. It only moves the marker; BonusMultiplier reads its position separately.
Routine LevelBehaviour::BonusMarker() {
    Transform* mover = getxBonusMover.Get();
    Transform* left = getxBonusLeft.Get();
    Transform* right = getxBonusRight.Get();
    if (!mover || !left || !right) co_return;
    const Ref<Transform> m(mover), l(left), r(right);
    mover->SetPosition(left->Position());
    Ref<Transform> target = r;
    while (bonusMoving && m && l && r) {
        markerLegDone_ = false;
        moverTw.Kill();
        moverTw =
            Tweens::Move(m.Get(), target->Position(), kMarkerLeg).SetEase(Ease::InOutSine).OnComplete([this] {
                markerLegDone_ = true;
            });
        // Stopping the meter kills the tween, and then no leg end may be reported. Checking
        // bonusMoving too lets the routine leave instead of waiting on.
        co_await WaitUntil([this] { return markerLegDone_ || !bonusMoving; });
        if (!m || !l || !r) break;
        const Vector3 at = m->Position();
        // Heads for whichever end is farther away. With the ends at 0 and 10 and the marker at 10,
        // the distances are 10 and 0, so it turns back to the left.
        target = Vec3::Distance(at, l->Position()) > Vec3::Distance(at, r->Position()) ? l : r;
    }
}

// Turns the marker's position into the multiplier once per frame. When bonusMoving goes false the
// loop ends and coinBonusMul keeps its last value, which is the one the ad pays.
Routine LevelBehaviour::BonusMultiplier() {
    while (bonusMoving) {
        const Transform* mover = getxBonusMover.Get();
        const Transform* left = getxBonusLeft.Get();
        const Transform* right = getxBonusRight.Get();
        if (!mover || !left || !right) co_return;
        // Only x counts, and both lengths are measured from the left end. With ends at -200 and
        // 200 and the marker at 100, XBonusMultiplier gets 300 out of 400.
        const float totalLen = std::abs(right->Position().x - left->Position().x);
        const float d = std::abs(mover->Position().x - left->Position().x);
        const int multiplier = XBonusMultiplier(d, totalLen);
        if (multiplier != coinBonusMul) {
            coinBonusMul = multiplier;
            if (Text* t = getxBonusTxt.Get()) t->text = "GET " + std::to_string(multiplier) + "X!";
            // Shows the full multiplied amount, including the base that is already stored: 30
            // coins at 3X read as 90. The product is formed in 64 bits.
            if (Text* t = getxBonusCountTxt.Get())
                t->text = std::to_string(int64_t{coinFromLevelGameplay} * multiplier);
        }
        co_await NextFrame();
    }
}

void LevelBehaviour::OnBonusButton() {
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    // A press while the ad is on its way, or after the bonus was paid, asks for nothing more.
    if (Button* b = get3XCoinBtn.Get(); bonusPaid_ || (b && !b->IsInteractable())) return;
    // Nor while the unlock offer waits for its answer.
    if (const IUnlockOffer* offer = Implementers::Find<IUnlockOffer>();
        offer && offer->OfferWillReach() && !unlockedProductAsYouGo)
        return;
    // Freezes the meter before the ad is requested, so the multiplier on show at the press is the
    // one paid afterwards.
    GetXBonusUI_AtBtnPress();
    const Ref<LevelBehaviour> self(this);
    const int loads = levelLoadCount;
    Load3XCoinAd([self, loads](bool success) {
        // A report that comes after the level was left belongs to no panel.
        if (self && self->levelLoadCount == loads) self->GetXBonusUI_AdShowComplete(success);
    });
}

// Clearing bonusMoving ends the routines, but the running leg is a tween of its own and would
// carry the marker on, so it is killed as well.
void LevelBehaviour::GetXBonusUI_AtBtnPress() {
    SetInteractable(get3XCoinBtn, false);
    bonusMoving = false;
    moverTw.Kill();
}

void LevelBehaviour::Load3XCoinAd(std::function<void(bool)> onComplete) {
    RewardedVideoAdCallAPI(std::move(onComplete));
}

void LevelBehaviour::GetXBonusUI_AdShowComplete(bool success) {
    if (!success) {
        // The meter is not restarted after a failed ad. The marker stays where it stopped, so
        // another try plays for the same multiplier.
        if (!bonusPaid_) SetInteractable(get3XCoinBtn, true);
        return;
    }
    if (bonusPaid_) return;  // the bonus is paid once, whatever reports twice
    bonusPaid_ = true;
    SetInteractable(get3XCoinBtn, false);
    // Next is locked too: ClaimThenLoadNext loads the next level itself, and a press in the
    // meantime would start a second load.
    SetInteractable(nextLevelBtn, false);
    nextScale_.Kill();
    nextScale_ = ScaleTo(TransformOf(nextLevelBtn.Get()), 0, 0.2f);
    bonusMoving = false;
    moverTw.Kill();
    bonusScale_ = ScaleTo(TransformOf(get3XCoinBtn.Get()), 0, 0.1f);
    // Stored before the coins fly: the count up on the first arrival only shows it.
    const int old = CoinNumber();
    // The base was stored when the panel opened, so only the rest is added. With a balance of 130
    // that includes a base of 30, a multiplier of 3 adds 30 * 2 = 60 and stores 190; the level has
    // then paid 90 in all.
    SetCoinNumber(kl::AddCoins(old, int64_t{coinFromLevelGameplay} * (coinBonusMul - 1)));
    countFrom_ = old;
    countTo_ = CoinNumber();
    if (Text* t = coinTxt.Get()) t->text = Plain(old);
    ClaimThenLoadNext();
}

// Takes the waiting pair and clears it before counting, so the first coin to arrive starts the
// count and later calls find -1 and return.
void LevelBehaviour::GetXBonusUI_OnStartCoinHUD() {
    if (countFrom_ < 0) return;
    const int from = countFrom_, to = countTo_;
    countFrom_ = countTo_ = -1;
    CountCoinText(from, to);
}

// The last step shows the stored balance instead of the end value, so the text is right even if
// the balance changed during the count.
void LevelBehaviour::CountCoinText(int from, int to) {
    coinHUDTw.Kill();
    const Ref<LevelBehaviour> self(this);
    coinHUDTw = CountText(coinTxt, from, to, CoinString).OnComplete([self] {
        if (self) self->ShowCoins();
    });
}

// The shared ending of the bonus and of Next on the plain panel. The balance must be stored and
// countFrom_ and countTo_ set before the call, because without flying coins the count starts right
// here.
void LevelBehaviour::ClaimThenLoadNext() {
    const Ref<LevelBehaviour> self(this);
    const auto loadNext = [self] {
        if (self)
            self->Wait(0.1f, [self] {
                if (self) self->LoadNextLevelFunc();
            });
    };
    if (ICoinFly* fly = coinFly_.Get()) {
        fly->SetFlyActive(true);
        // The next level is handed over as the claim's callback, so it is not loaded from here
        // while coins are flying.
        fly->Claim(loadNext);
    } else {
        // No coins to fly: the counter counts up at once.
        GetXBonusUI_OnStartCoinHUD();
        loadNext();
    }
}

void LevelBehaviour::OnNextButton() {
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    GetXBonusUI_AtNextBtnPress();
}

// Leaves the bonus unclaimed. The base coins were stored when the panel opened, so nothing is paid
// here and the next level loads directly, with no coins to fly.
void LevelBehaviour::GetXBonusUI_AtNextBtnPress() {
    if (nowLoadNextLevel) return;  // the next level is on its way already
    SetInteractable(get3XCoinBtn, false);
    SetInteractable(nextLevelBtn, false);
    bonusMoving = false;
    moverTw.Kill();
    LoadNextLevelFunc();
}

void LevelBehaviour::OnNextButtonNoMeta() {
    Haptic::UIVive();
    Sound::Play(GameSound::Button);
    // The button is locked on the first press, so this check turns away a second one while the
    // coins fly and the load is pending.
    if (Button* b = nextLevelBtn_noMeta.Get(); !b || !b->IsInteractable()) return;
    if (Text* t = coinTxt.Get()) t->color = Color::White();
    SetInteractable(nextLevelBtn_noMeta, false);
    nextScale_.Kill();
    nextScale_ = ScaleTo(TransformOf(nextLevelBtn_noMeta.Get()), 0, 0.1f);
    // Hands over the balances kept by ShowPlainPanel. The money is already stored; this only lets
    // the counter run from the old balance to the new one.
    countFrom_ = from_noMeta;
    countTo_ = to_noMeta;
    ClaimThenLoadNext();
}

}  // namespace kl
