/*
 * Runs a chest room from its opening to its closing. OpenChestRoom lays out the screen, takes over
 * the opening's callbacks and the saved record, and hands the chests their pictures. SpendKeyOn
 * then settles the reward of one chest and stores it together with the spent key, the video button
 * can add keys, and CloseRoom returns unspent keys and clears the record. record_ is the state
 * these steps share, and it is saved with each change so that an interrupted room can resume.
 * open_ and videoPending_ turn away calls that come twice or too late.
 */
#include "game/chest_room/LuckyChestControl.h"

#include <algorithm>

#include "game/chest_room/ChestRoomLinks.h"
#include "game/chest_room/ChestRoomUi.h"
#include "game/chest_room/ChestUI.h"
#include "game/effects/Haptic.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "uif/LongExt.h"

namespace kl {

KL_REGISTER_TYPE(KeyUI, "KeyUI") {
    b.Field("keyEnable", &KeyUI::keyEnable)
        .Field("keyDisable", &KeyUI::keyDisable)
        .Field("keyPicture", &KeyUI::keyPicture);
}

KL_REGISTER_TYPE(LuckyChestControl, "LuckyChestControl") {
    b.Field("chestRoomUITween", &LuckyChestControl::chestRoomUITween)
        .Field("UI", &LuckyChestControl::UI)
        .Field("canvas", &LuckyChestControl::canvas)
        .Field("chooseChestUI", &LuckyChestControl::chooseChestUI)
        .Field("key_UI_Set", &LuckyChestControl::key_UI_Set)
        .Field("chest_UI_Set", &LuckyChestControl::chest_UI_Set)
        .Field("okBtn", &LuckyChestControl::okBtn)
        .Field("showVideoAdBtn", &LuckyChestControl::showVideoAdBtn)
        .Field("noThanksBtn", &LuckyChestControl::noThanksBtn)
        .Field("noThanksText", &LuckyChestControl::noThanksText)
        .Field("coinOrMoneyTxt", &LuckyChestControl::coinOrMoneyTxt)
        .Field("coinImage", &LuckyChestControl::coinImage)
        .Field("newItemText", &LuckyChestControl::newItemText)
        .Field("bestPrizePanel", &LuckyChestControl::bestPrizePanel)
        .Field("preview2DRoot", &LuckyChestControl::preview2DRoot)
        .Field("rayObject", &LuckyChestControl::rayObject)
        .Field("ray1", &LuckyChestControl::ray1)
        .Field("ray2", &LuckyChestControl::ray2)
        .Field("tickObject", &LuckyChestControl::tickObject)
        .Field("chestRoomPreviewRoot", &LuckyChestControl::chestRoomPreviewRoot)
        .Field("unlockAsYouPlayRoot", &LuckyChestControl::unlockAsYouPlayRoot)
        .Field("continuePanel", &LuckyChestControl::continuePanel)
        .Field("continueButton", &LuckyChestControl::continueButton)
        .Field("idleCam", &LuckyChestControl::idleCam)
        .Field("openCam", &LuckyChestControl::openCam)
        .Field("idleState", &LuckyChestControl::idleState)
        .Field("openState", &LuckyChestControl::openState)
        .Field("openStateAnim", &LuckyChestControl::openStateAnim)
        .Field("chanceDescription", &LuckyChestControl::chanceDescription)
        .Method("NoThanksButtonIdleBlinkingAnimation",
                &LuckyChestControl::NoThanksButtonIdleBlinkingAnimation);
}

namespace {
constexpr int kChestPictureSize = 256;

template <typename T>
void ShowOf(const Ref<T>& c, bool on) {
    if (T* t = c.Get()) t->GetGameObject()->SetActive(on);
}
template <typename T>
Transform* TransformOf(const Ref<T>& c) {
    T* t = c.Get();
    return t ? t->GetTransform() : nullptr;
}
// Earlier listeners are removed first because the buttons are wired again for each room; otherwise
// one tap would run the handler once per opening.
void Listen(const Ref<Button>& button, std::function<void()> fn) {
    if (Button* b = button.Get()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener(std::move(fn));
    }
}
std::shared_ptr<Texture> TextureOf(const Ref<Camera>& cam) {
    Camera* c = cam.Get();
    return c ? c->targetTexture : nullptr;
}
}  // namespace

// One picture serves both images. If it cannot be loaded they keep the sprites they have.
void KeyUI::Awake() {
    const auto picture = LoadChestPicture(keyPicture);
    if (!picture) return;
    for (const Ref<Image>& img : {keyEnable, keyDisable})
        if (Image* i = img.Get()) i->sprite = picture;
}

void KeyUI::SetActiveKey(bool enable) {
    if (Image* on = keyEnable.Get()) on->SetEnabled(enable);
    if (Image* off = keyDisable.Get()) off->SetEnabled(!enable);
}

void LuckyChestControl::Awake() {
    // The chests show the 3D chest through these cameras' pictures.
    for (const Ref<Camera>& cam : {idleCam, openCam})
        if (Camera* c = cam.Get(); c && !c->targetTexture)
            c->targetTexture = std::make_shared<RenderTexture>(kChestPictureSize, kChestPictureSize);
    Show(canvas, false);
    Show(continuePanel, false);
}

Transform* LuckyChestControl::CoinHUD() const {
    return TransformOf(coinImage);
}

// Resets what is shown: this method itself changes neither record_ nor open_ and stores nothing.
void LuckyChestControl::DoReset() {
    for (const auto& chest : chest_UI_Set)
        if (ChestUI* c = chest.Get()) c->DoReset();
    Show(canvas, false);
    Show(continuePanel, false);
    if (Animator* anim = openStateAnim.Get()) {
        anim->Play("init");
        anim->SetEnabled(false);
    }
    Show(chestRoomPreviewRoot, false);
    Show(tickObject, false);
    Show(ray1, true);
    Show(ray2, true);
    Show(preview2DRoot, true);
    // PreFetch activates the object again, which StartVideoAdAvailabilityCheck relies on to start
    // its routine.
    GetGameObject()->SetActive(false);
}

// Lists the room's tweens in one place for PreFetch and CloseRoom. A tween left out of the list
// would run on into the next room.
void LuckyChestControl::KillTweens() {
    for (Tween* t : {&appearTw_, &videoTw_, &noThanksTw_, &blinkTw_, &okTw_, &keyCaptionTw_}) t->Kill();
}

void LuckyChestControl::PreFetch() {
    KillTweens();
    Show(UI, true);
    GetGameObject()->SetActive(true);
    if (Transform* icon = CoinHUD()) {
        icon->SetLocalRotation(Quat::identity);
        SetScale(icon, 1);
    }
    SetScale(chooseChestUI ? chooseChestUI->GetTransform() : nullptr, 1);
    SetScale(TransformOf(okBtn), 1);
    ShowOf(showVideoAdBtn, false);
    ShowOf(noThanksBtn, false);
    ShowOf(okBtn, false);
    Show(chooseChestUI, true);
    // The handlers hold a Ref and test it, so a tap that arrives after the control is gone does
    // nothing.
    const Ref<LuckyChestControl> self(this);
    const auto close = [self] {
        if (self) self->CloseRoom();
    };
    Listen(okBtn, close);
    Listen(noThanksBtn, close);
}

// The record may be new or may come from an interrupted room; its keys, opened chests and counters
// decide how the room starts.
void LuckyChestControl::OpenChestRoom(ChestRoomOpening opening, const ChestRoomRecord& record) {
    if (Text* t = newItemText.Get()) t->text = opening.isItCart ? "NEW CART!" : "NEW SKIN!";
    Show(rayObject, opening.isItCart);
    Show(bestPrizePanel, opening.hasValidItem);
    Show(unlockAsYouPlayRoot, false);
    Show(chestRoomPreviewRoot, true);
    Show(canvas, true);
    ShowCamera(idleCam, true);
    ShowCamera(openCam, true);
    Show(tickObject, false);
    Show(ray1, true);
    Show(ray2, true);
    Show(preview2DRoot, true);
    if (Image* picture = preview2DRoot ? preview2DRoot->GetComponent<Image>() : nullptr;
        picture && opening.rewardSprite)
        picture->sprite = opening.rewardSprite;

    PreFetch();
    for (const auto& chest : chest_UI_Set) {
        ChestUI* c = chest.Get();
        if (!c || !c->image_rt) continue;
        c->image_rt->texture = TextureOf(idleCam);
        SetScale(c->image_rt->GetTransform(), 1);
    }
    // Comes after PreFetch, which kills appearTw_ and would end this pop before it began.
    if (Transform* ui = UI ? UI->GetTransform() : nullptr) {
        if (chestRoomUITween) {
            SetScale(ui, 0.9f);
            appearTw_ = Tweens::Scale(ui, 1, 0.8f * UI_Tween_Time);
        } else {
            SetScale(ui, 1);
        }
    }

    // Routines of an earlier room end here, before the availability check further down may start a
    // new one that must survive.
    StopAllRoutines();
    // The code above reads the parameter and the code below reads the member, because the
    // parameter is moved from here.
    opening_ = std::move(opening);
    record_ = record;
    // The reward rule carries on where a resumed room left it.
    chanceDescription.ResetData();
    chanceDescription.clickCount = record_.clicks;
    chanceDescription.specialCoinCount = record_.specials;
    videoAdBonusKeyNum_ = opening_.videoAdBonusKeyNumber;
    // An ad still pending from an earlier room no longer counts.
    videoPending_ = false;
    open_ = true;

    if (IChestCoins* coins = Implementers::Find<IChestCoins>(); coins && coinOrMoneyTxt)
        coinOrMoneyTxt->text = LongExt::GetCoinUIString(static_cast<int32_t>(coins->CoinNumber()));

    if (Button* video = showVideoAdBtn.Get()) video->SetEnabled(true);
    const Ref<LuckyChestControl> self(this);
    Listen(showVideoAdBtn, [self] {
        if (self) self->OnVideoButton();
    });
    ShowOf(okBtn, false);
    ShowOf(showVideoAdBtn, false);
    ShowOf(noThanksBtn, false);
    Show(chooseChestUI, true);
    UpdateKeyUI();
    if (IdleChestState* idle = idleState.Get()) idle->StartState();

    const std::shared_ptr<Texture> idleTex = TextureOf(idleCam), openTex = TextureOf(openCam);
    for (size_t i = 0; i < chest_UI_Set.size(); ++i) {
        ChestUI* c = chest_UI_Set[i].Get();
        if (!c) continue;
        // Each chest gets its resources first, and only then are those the record lists as opened
        // switched to their opened look.
        c->SetResource(opening_.hasValidItem, opening_.rewardSprite, idleTex, openTex, this);
        if (record_.IsOpened(static_cast<int>(i))) c->ShowOpenedBefore();
    }
    // A room resumed with no keys and closed chests offers the video at once.
    if (record_.keys <= 0) {
        // With every chest already marked, more keys would have nothing to open, so only the OK
        // button is offered.
        if (GetNumberOfClosedChestFutureProofed() == 0) {
            AppearOkButton();
        } else {
            SetKeyUI(false);
            AppearVideoAdButton();
            StartVideoAdAvailabilityCheck();
            AppearNoThanksButton(nullptr);
        }
    }
}

// Returns the kind of reward and fills in the amount and the coin count before and after. A payout
// of 50 on 250 coins gives from 250 and to 300; for the best reward the two stay equal.
RewardMode LuckyChestControl::SpendKeyOn(const ChestUI& chest, int& amount, int& from, int& to) {
    RewardMode mode = RewardMode::CoinOrMoney;
    amount = 0;
    // The reward is decided before anything is written, because the mode selects which writes join
    // the batch.
    chanceDescription.Calculate(opening_.hasValidItem, record_.bestGiven, mode, amount);
    IChestCoins* coins = Implementers::Find<IChestCoins>();
    IChestPrize* prize = Implementers::Find<IChestPrize>();
    from = to = coins ? coins->CoinNumber() : 0;

    // The key, the chest, the rule's counters and what the chest pays: one transaction.
    Prefs::Batch batch;
    record_.keys = std::max(0, record_.keys - 1);
    const int index = IndexOf(chest);
    // Each chest has one bit: with chest 0 open, opening chest 3 turns 1 into 9. The range check
    // skips the -1 of an unknown chest and keeps the shift within 32 bits.
    if (index >= 0 && index < 32) record_.opened |= 1u << index;
    record_.clicks = chanceDescription.clickCount;
    record_.specials = chanceDescription.specialCoinCount;
    // The flag lets a room grant its best prize only once, also after it is resumed.
    if (mode == RewardMode::BestReward && !record_.bestGiven) {
        record_.bestGiven = true;
        if (prize) prize->DecideChestPrize(true);
    }
    if (mode == RewardMode::CoinOrMoney && coins) {
        coins->AddCoins(amount);
        to = coins->CoinNumber();
    }
    // Comes after the winning branch, so the chest that has just won does not overwrite its own
    // decision with false.
    if (!record_.bestGiven && prize && opening_.hasValidItem) prize->DecideChestPrize(false);
    record_.Save();
    // A failed commit is logged and the method still returns the reward it decided.
    if (!batch.Commit()) Log::Error("Chest room: the opened chest could not be stored");
    return mode;
}

// The counter advances only for icons that exist, so an empty entry takes no key's place. With 2
// keys and three icons, the first two light up.
void LuckyChestControl::UpdateKeyUI() {
    int i = 0;
    for (const auto& key : key_UI_Set) {
        KeyUI* k = key.Get();
        if (!k) continue;
        k->SetActiveKey(i < record_.keys);
        ++i;
    }
}

void LuckyChestControl::SetKeyUI(bool active) {
    Show(chooseChestUI, active);
}

void LuckyChestControl::AppearVideoAdButton() {
    videoTw_.Kill();
    if (Transform* t = TransformOf(showVideoAdBtn)) {
        t->GetGameObject()->SetActive(true);
        SetScale(t, 0);
        videoTw_ = Tweens::Scale(t, 1, UI_Tween_Time);
    }
}

// The callback also runs when there is no button, at once, so a caller waiting on it is not left
// hanging.
void LuckyChestControl::AppearNoThanksButton(std::function<void()> onDone) {
    noThanksTw_.Kill();
    Transform* t = TransformOf(noThanksBtn);
    if (!t) {
        if (onDone) onDone();
        return;
    }
    t->GetGameObject()->SetActive(true);
    SetScale(t, 0);
    noThanksTw_ = Tweens::Scale(t, 1, UI_Tween_Time).OnComplete([onDone = std::move(onDone)] {
        if (onDone) onDone();
    });
}

// The caption shrinks away first and the OK button grows in when that tween completes. Without a
// caption the button appears directly.
void LuckyChestControl::AppearOkButton() {
    ShowOf(showVideoAdBtn, false);
    ShowOf(noThanksBtn, false);
    keyCaptionTw_.Kill();
    okTw_.Kill();
    const Ref<LuckyChestControl> self(this);
    const auto showOk = [self] {
        if (!self) return;
        if (Transform* ok = TransformOf(self->okBtn)) {
            ok->GetGameObject()->SetActive(true);
            SetScale(ok, 0);
            self->okTw_ = Tweens::Scale(ok, 1, UI_Tween_Time);
        }
    };
    Transform* caption = chooseChestUI ? chooseChestUI->GetTransform() : nullptr;
    if (!caption) {
        showOk();
        return;
    }
    // SetKeyUI may have hidden the caption and an earlier call may have shrunk it, so both are put
    // back before the tween.
    chooseChestUI->SetActive(true);
    SetScale(caption, 1);
    keyCaptionTw_ = Tweens::Scale(caption, 0, UI_Tween_Time).OnComplete(showOk);
}

// Replaces a check that is still running, so at most one waits at a time. An opening without an
// availability function counts as available.
void LuckyChestControl::StartVideoAdAvailabilityCheck() {
    StopRoutine(availability_);
    availability_ = {};
    Button* video = showVideoAdBtn.Get();
    const auto available = [this] { return !opening_.videoAdAvailability || opening_.videoAdAvailability(); };
    if (available()) {
        if (video) video->SetEnabled(true);
        return;
    }
    // The routine is started only while the object is active in the hierarchy; otherwise the
    // button keeps its present state.
    if (GetGameObject()->ActiveInHierarchy()) availability_ = StartRoutine(AvailabilityCheck());
}

Routine LuckyChestControl::AvailabilityCheck() {
    if (Button* video = showVideoAdBtn.Get()) video->SetEnabled(false);
    // This wait ends at the first success and does not disable the button again later, which is
    // why OnVideoButton repeats the question.
    co_await WaitUntil([this] { return !opening_.videoAdAvailability || opening_.videoAdAvailability(); });
    if (Button* video = showVideoAdBtn.Get()) video->SetEnabled(true);
}

void LuckyChestControl::OnVideoButton() {
    Haptic::UIVive();
    if (opening_.videoAdAvailability && !opening_.videoAdAvailability()) return;
    if (videoPending_) return;  // one ad at a time
    if (Button* video = showVideoAdBtn.Get()) video->SetEnabled(false);
    // Set before the call, since the ad may report back from inside it and SignalVideoAdCompletion
    // ignores a report nobody asked for.
    videoPending_ = true;
    if (opening_.videoAdCall) {
        opening_.videoAdCall();
    } else {
        // With no ad to play, this counts as a failure: the button comes back and no keys are
        // added.
        SignalVideoAdCompletion(false);
    }
}

void LuckyChestControl::SignalVideoAdCompletion(bool adPlaySuccess) {
    // Done for every outcome, so that the player can try again after a failed ad.
    if (Button* video = showVideoAdBtn.Get()) video->SetEnabled(true);
    // Only the ad the button asked for pays, and only once however often it reports.
    const bool asked = videoPending_;
    // Cleared ahead of the early return, so a failed ad does not block the next request.
    videoPending_ = false;
    if (!adPlaySuccess || !asked || !open_) return;
    {
        // The batch has its own scope, so the keys are committed before the buttons change.
        Prefs::Batch batch;
        record_.keys += videoAdBonusKeyNum_;
        record_.Save();
        if (!batch.Commit()) Log::Error("Chest room: the video's keys could not be stored");
    }
    ShowOf(showVideoAdBtn, false);
    ShowOf(noThanksBtn, false);
    const int closed = GetNumberOfClosedChest();
    ShowOf(okBtn, closed == 0);
    Show(chooseChestUI, closed > 0);
    // AppearOkButton may have shrunk the caption to 0, and activating it alone would leave it
    // invisible.
    if (closed > 0) SetScale(chooseChestUI ? chooseChestUI->GetTransform() : nullptr, 1);
    // Only chests not yet marked become tappable again; the others are open or on their way.
    for (const auto& chest : chest_UI_Set)
        if (ChestUI* c = chest.Get(); c && !c->ChestMarkedAsToOpen() && c->button)
            c->button->SetEnabled(true);
    UpdateKeyUI();
}

void LuckyChestControl::CloseRoom() {
    Haptic::UIVive();
    // A second tap on either closing button stops here, so the leftover keys are returned only
    // once.
    if (!open_) return;
    KillTweens();
    StopAllRoutines();
    open_ = false;
    const int keysLeft = record_.keys;
    {
        // Keys the room did not spend go back to the player's keys.
        Prefs::Batch batch;
        // A player with 1 key who leaves 2 in the room ends up with 3. Clearing the record belongs
        // in the same batch: stored apart, an interruption between the two could return the keys
        // twice.
        if (keysLeft > 0) SetChestKeyCount(GetChestKeyCount() + keysLeft);
        ChestRoomRecord::Clear();
        if (!batch.Commit()) Log::Error("Chest room: its closing could not be stored");
    }
    if (opening_.onComplete) {
        // The call goes through a copy, so the function stays alive even if it replaces opening_
        // while running.
        auto done = opening_.onComplete;
        done(record_.bestGiven, keysLeft, opening_.hasValidItem);
    }
    Show(unlockAsYouPlayRoot, true);
    Show(chestRoomPreviewRoot, false);
    if (GameObject* ui = UI.Get()) {
        ui->SetActive(false);
        // The opening pop may have been killed halfway, so the full scale is restored for the next
        // time.
        SetScale(ui->GetTransform(), 1);
    }
    if (Transform* icon = CoinHUD()) {
        icon->SetLocalRotation(Quat::identity);
        SetScale(icon, 1);
    }
    Show(canvas, false);
    // The cameras are needed only while the chests show their pictures, and OpenChestRoom turns
    // them on again.
    ShowCamera(idleCam, false);
    ShowCamera(openCam, false);
}

// Stops the running blink first, or two loops would drive the same alpha.
void LuckyChestControl::NoThanksButtonIdleBlinkingAnimation() {
    StopRoutine(blink_);
    blink_ = StartRoutine(Blink());
}

// Fades the text to 1 and back to 0 without end, each way taking 1.5 times UI_Tween_Time. It runs
// until the routine is stopped.
Routine LuckyChestControl::Blink() {
    const Ref<LuckyChestControl> self(this);
    for (;;) {
        for (const float target : {1.0f, 0.0f}) {
            auto done = std::make_shared<bool>(false);
            blinkTw_.Kill();
            // Starts from blinkValue_, so each fade continues from where the last one left the
            // alpha.
            blinkTw_ = Tweens::To([self] { return self ? self->blinkValue_ : 0.0f; },
                                  [self](float v) {
                                      if (!self) return;
                                      self->blinkValue_ = v;
                                      if (Text* t = self->noThanksText.Get()) t->color.a = v;
                                  },
                                  target, 1.5f * UI_Tween_Time)
                           .SetLink(this)
                           .OnComplete([done] { *done = true; });
            // The raw pointer stays valid because done lives in the routine's frame while it is
            // suspended here.
            co_await WaitUntil([flag = done.get()] { return *flag; });
        }
    }
}

// Changes only what is shown; SpendKeyOn has the win in the record. OpenChestRoom and DoReset put
// these objects back.
void LuckyChestControl::BestRewardJustObtained() {
    Show(tickObject, true);
    Show(chestRoomPreviewRoot, false);
    Show(ray1, false);
    Show(ray2, false);
    Show(preview2DRoot, false);
}

// The callback is taken out and cleared before it runs, so it fires at most once per opening even
// if it leads back here. The explicit clear is needed because a moved-from std::function has no
// guaranteed state.
void LuckyChestControl::RunOnUnlock() {
    auto fn = std::move(opening_.onUnlock);
    opening_.onUnlock = nullptr;
    if (fn) fn();
}

// Fires once per opening, in the same way as RunOnUnlock.
void LuckyChestControl::RunOnHideAcquirePanel() {
    auto fn = std::move(opening_.onHideAcquirePanel);
    opening_.onHideAcquirePanel = nullptr;
    if (fn) fn();
}

// A chest marked to open but not yet opened still counts as closed here, unlike in the next
// method. With three chests, one opened and marked and one only marked, this gives 2 and the other
// gives 1.
int LuckyChestControl::GetNumberOfClosedChest() const {
    return static_cast<int>(std::count_if(chest_UI_Set.begin(), chest_UI_Set.end(),
                                          [](const Ref<ChestUI>& c) { return c && !c->ChestOpened(); }));
}

int LuckyChestControl::GetNumberOfClosedChestFutureProofed() const {
    return static_cast<int>(
        std::count_if(chest_UI_Set.begin(), chest_UI_Set.end(),
                      [](const Ref<ChestUI>& c) { return c && !c->ChestMarkedAsToOpen(); }));
}

// Compares addresses, so the chest must be the very object in the set. The index is also its bit
// in record_.opened, so reordering chest_UI_Set would make a resumed room show the wrong chests
// open.
int LuckyChestControl::IndexOf(const ChestUI& chest) const {
    for (size_t i = 0; i < chest_UI_Set.size(); ++i)
        if (chest_UI_Set[i].Get() == &chest) return static_cast<int>(i);
    return -1;
}

}  // namespace kl
