/*
 * Plays one chest of the room from the tap to the shown reward, together with the 3D chest whose
 * opening it waits for. SetResource must come first, then ShowOpenedBefore for a chest that is
 * already open. OnTap spends a key through the room and starts Reveal, which starts OpenChestState
 * and waits for its callback; ChestCompletionSignal fires that from the animation. Reveal then
 * shrinks the chest, grows the reward and flies coins to the HUD or, on a win, shows the prize
 * panel.
 */
#include "game/chest_room/ChestUI.h"

#include <cmath>

#include "game/chest_room/ChestRoomUi.h"
#include "game/chest_room/LuckyChestControl.h"
#include "game/effects/Haptic.h"
#include "game/effects/Sound.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "uif/LongExt.h"

namespace kl {

KL_REGISTER_TYPE(ChestUI, "ChestUI") {
    b.Field("image_rt", &ChestUI::image_rt)
        .Field("bestRewardImage", &ChestUI::bestRewardImage)
        .Field("coinOrMoneyImage", &ChestUI::coinOrMoneyImage)
        .Field("coinOrMoneyNumTxt", &ChestUI::coinOrMoneyNumTxt)
        .Field("button", &ChestUI::button)
        .Field("coin2DEffObj", &ChestUI::coin2DEffObj);
}

KL_REGISTER_TYPE(IdleChestState, "IdleChestState") {
    b.Field("chestAnim", &IdleChestState::chestAnim);
}

KL_REGISTER_TYPE(OpenChestState, "OpenChestState") {
    b.Field("keyTr", &OpenChestState::keyTr)
        .Field("upperOpener", &OpenChestState::upperOpener)
        .Field("chestOpenAnim", &OpenChestState::chestOpenAnim)
        .Method("SignalChestCompletion", &OpenChestState::SignalChestCompletion);
}

namespace {
// The initialiser runs at program start for its side effect, the registration; the bool just gives
// it something to initialise.
const bool kSignalRegistered = [] {
    RegisterStateMachineBehaviour<ChestCompletionSignal>("ChestCompletionSignal");
    return true;
}();

// Times are in seconds. Coin n starts after 0.06 * n, so the sixth leaves at 0.30 and lands at
// 0.85.
constexpr float kShrinkTime = 0.4f;
constexpr float kRevealTime = 0.3f;
constexpr float kPanelTime = 0.4f;
constexpr int kFlyingCoins = 6;
constexpr float kCoinFlyTime = 0.55f;
constexpr float kCoinStagger = 0.06f;
constexpr float kSecondButtonDelay = 1.3f;

Transform* TransformOf(const Component* c) {
    return c ? c->GetTransform() : nullptr;
}
}  // namespace

void ChestUI::KillTweens() {
    for (Tween* t : {&prizeTw_, &coinImageTw_, &coinTextTw_, &shrinkTw_, &panelTw_}) t->Kill();
}

// Stopping the routines ends a running Reveal and also cancels the delayed buttons of OnTap,
// because those wait as routines on this chest.
void ChestUI::DoReset() {
    // The coins that flew are copies; the template stays hidden until a reward throws them.
    StopAllRoutines();
    Show(coin2DEffObj.Get(), false);
}

void ChestUI::SetResource(bool hasValidItem, std::shared_ptr<Texture2D> rewardSprite,
                          std::shared_ptr<Texture> idleTexRT, std::shared_ptr<Texture> openTexRT,
                          LuckyChestControl* chestControl) {
    (void)hasValidItem;  // the room answers it at the tap, so a resumed room reads the same
    // The tweens and routines of the previous use go first; a leftover Reveal would otherwise go
    // on changing the flags and scales set below.
    KillTweens();
    StopAllRoutines();
    chestMarkedAsToOpen_ = workCompleted_ = chestOpened_ = false;
    if (Image* img = bestRewardImage.Get()) {
        img->GetGameObject()->SetActive(false);
        SetScale(img->GetTransform(), 1);
        img->sprite = std::move(rewardSprite);
    }
    for (Graphic* g :
         {static_cast<Graphic*>(coinOrMoneyImage.Get()), static_cast<Graphic*>(coinOrMoneyNumTxt.Get())}) {
        if (!g) continue;
        g->GetGameObject()->SetActive(false);
        SetScale(g->GetTransform(), 1);
    }
    if (RawImage* raw = image_rt.Get()) {
        raw->GetGameObject()->SetActive(true);
        raw->SetEnabled(true);
        // Without a new idle texture the image keeps the one it has.
        if (idleTexRT) raw->texture = std::move(idleTexRT);
        SetScale(raw->GetTransform(), 1);
    }
    openTex_ = std::move(openTexRT);
    room_ = Ref<LuckyChestControl>(chestControl);
    if (Button* b = button.Get()) {
        b->interactable = true;
        b->SetEnabled(chestControl && chestControl->KeyNumber() > 0);
        const Ref<ChestUI> self(this);
        // If SetResource runs again on the same chest, a listener left in place would make one tap
        // call OnTap twice.
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([self] {
            if (self) self->OnTap();
        });
    }
}

// Has to follow SetResource, which clears these flags and restores the scale. Scale 0 is also
// where Reveal's shrink leaves an opened chest.
void ChestUI::ShowOpenedBefore() {
    chestMarkedAsToOpen_ = chestOpened_ = workCompleted_ = true;
    if (Button* b = button.Get()) {
        b->interactable = false;
        b->SetEnabled(false);
    }
    if (RawImage* raw = image_rt.Get()) SetScale(raw->GetTransform(), 0);
}

void ChestUI::OnTap() {
    Haptic::UIVive();
    LuckyChestControl* room = room_.Get();
    // The mark is set below before the key is spent, so a second tap on the same chest stops here
    // and costs nothing.
    if (!room || room->KeyNumber() <= 0 || chestMarkedAsToOpen_) return;
    Sound::Play(GameSound::Button);
    if (Button* b = button.Get()) b->interactable = false;
    chestMarkedAsToOpen_ = true;

    int amount = 0, from = 0, to = 0;
    // Read before the key is spent and compared afterwards, so wonPrize is true just for the tap
    // that turns BestRewardGiven from false to true. Chests opened later show no prize panel.
    const bool hadPrize = room->BestRewardGiven();
    const RewardMode mode = room->SpendKeyOn(*this, amount, from, to);
    const bool wonPrize = !hadPrize && room->BestRewardGiven();
    room->UpdateKeyUI();
    if (Text* t = coinOrMoneyNumTxt.Get()) t->text = LongExt::GetCoinUIString(static_cast<int32_t>(amount));

    const Ref<LuckyChestControl> r(room);
    // Closed chests are tested before keys: when the last key opens the last chest, the ok button
    // comes and no video is offered. With both keys and closed chests left, no button is
    // scheduled.
    if (room->GetNumberOfClosedChestFutureProofed() == 0) {
        WaitSeconds(LuckyChestControl::buttonDelay, [r] {
            if (r) r->AppearOkButton();
        });
    } else if (room->KeyNumber() <= 0) {
        room->SetKeyUI(false);
        WaitSeconds(LuckyChestControl::buttonDelay, [r] {
            if (!r) return;
            r->AppearVideoAdButton();
            r->StartVideoAdAvailabilityCheck();
        });
        WaitSeconds(LuckyChestControl::buttonDelay + kSecondButtonDelay, [r] {
            // Keys bought with the video in between leave no decline behind.
            if (r && r->IsOpen() && r->KeyNumber() <= 0) r->AppearNoThanksButton(nullptr);
        });
    }
    if (Button* b = button.Get()) b->SetEnabled(false);
    workCompleted_ = false;
    StartRoutine(Reveal(mode, from, to, wonPrize));
}

RoutineHandle ChestUI::WaitSeconds(float seconds, std::function<void()> onComplete) {
    return StartRoutine(WaitThen(seconds, std::move(onComplete)));
}

Routine ChestUI::WaitThen(float seconds, std::function<void()> onComplete) {
    // Qualified with kl:: because the member WaitSeconds hides the awaitable of that name. The
    // callback is a by-value parameter, so the coroutine's frame owns it across the wait.
    co_await kl::WaitSeconds(seconds);
    if (onComplete) onComplete();
}

Routine ChestUI::Reveal(RewardMode mode, int from, int to, bool wonPrize) {
    const Ref<ChestUI> self(this);
    if (RawImage* raw = image_rt.Get(); raw && openTex_) raw->texture = openTex_;
    OpenChestState* opening = room_ ? room_->OpenState() : nullptr;
    if (opening) {
        // StartState first completes the opening it replaces. If another chest is still waiting on
        // the same state, its Reveal moves on instead of hanging.
        opening->StartState([self] {
            if (self) self->chestOpened_ = true;
        });
    } else {
        chestOpened_ = true;  // no 3D chest: nothing to wait for
    }
    co_await WaitUntil([this] { return chestOpened_; });
    if (RawImage* raw = image_rt.Get()) shrinkTw_ = Tweens::Scale(raw->GetTransform(), 0, kShrinkTime);

    // Shared with the tweens: a stopped reveal must leave them nothing dangling.
    auto pending = std::make_shared<int>(0);
    // Counts just the components that exist. Coin image and text make 2, and each finished tween
    // takes one off; with neither present the count stays 0 and the wait below ends at once.
    const auto grow = [pending](Component* c) {
        Transform* t = TransformOf(c);
        if (!t) return Tween{};
        ++*pending;
        c->GetGameObject()->SetActive(true);
        SetScale(t, 0);
        return Tweens::Scale(t, 1, kRevealTime).SetEase(Ease::OutBack).OnComplete([pending] { --*pending; });
    };
    if (mode == RewardMode::CoinOrMoney) {
        coinImageTw_ = grow(coinOrMoneyImage.Get());
        coinTextTw_ = grow(coinOrMoneyNumTxt.Get());
    } else {
        prizeTw_ = grow(bestRewardImage.Get());
        if (room_) room_->BestRewardJustObtained();
    }
    // The coroutine's frame keeps pending alive across the wait, so a plain pointer to its number
    // is enough.
    const int* left = pending.get();
    co_await WaitUntil([left] { return *left <= 0; });

    if (mode == RewardMode::CoinOrMoney) {
        Text* counter = room_ ? room_->CoinOrMoneyText() : nullptr;
        Transform* hud = room_ ? room_->CoinHUD() : nullptr;
        GameObject* coin = coin2DEffObj.Get();
        const auto show = [counter](int value) {
            if (counter) counter->text = LongExt::GetCoinUIString(static_cast<int32_t>(value));
        };
        // Without a coin template or a place to fly to, the counter jumps straight to its end
        // value.
        if (!coin || !hud) {
            show(to);
        } else {
            auto arrived = std::make_shared<int>(0);
            std::vector<Ref<GameObject>> copies;
            for (int n = 0; n < kFlyingCoins; ++n) {
                GameObject* copy = Instantiate(coin, coin->GetTransform()->Parent(), false);
                copy->SetActive(true);
                Transform* t = copy->GetTransform();
                // The copy shares the template's parent and layout, so it has to be moved over
                // this chest before it flies.
                PlaceOver(t, GetTransform());
                t->SetLocalRotation(Quat::identity);
                SetScale(t, 1);
                copies.emplace_back(copy);
                Tweens::Move(t, PositionOver(t, hud), kCoinFlyTime)
                    .SetDelay(kCoinStagger * static_cast<float>(n))
                    .SetEase(Ease::InQuad)
                    .SetLink(copy)
                    .OnComplete([room = room_, from, to, arrived, c = Ref<GameObject>(copy)] {
                        ++*arrived;
                        // From 100 to 160, the third landing gives share 0.5 and shows 130. The
                        // sixth takes the end value itself, so truncation cannot leave the counter
                        // short. The subtraction is done in double so that it cannot overflow an
                        // int.
                        const double share = static_cast<double>(*arrived) / kFlyingCoins;
                        const int value =
                            share > 0.99 ? to
                                         : static_cast<int>(from + share * (static_cast<double>(to) - from));
                        // Looked up at each landing through the handle, since the room may be gone
                        // while a coin is in flight.
                        if (Text* t = room ? room->CoinOrMoneyText() : nullptr)
                            t->text = LongExt::GetCoinUIString(static_cast<int32_t>(value));
                        Haptic::Coin2DVive();
                        // Just hidden here; the copies are destroyed together once all six have
                        // landed.
                        if (c) c->SetActive(false);
                    });
            }
            const int* count = arrived.get();
            co_await WaitUntil([count] { return *count >= kFlyingCoins; });
            for (const auto& c : copies)
                if (c) Destroy(c.Get());
        }
        if (room_) {
            if (Transform* icon = room_->CoinHUD()) {
                icon->SetLocalRotation(Quat::identity);
                SetScale(icon, 1);
            }
        }
    }

    // Set before the panel appears, so the chest's work counts as done while the player still
    // looks at the prize.
    workCompleted_ = true;
    if (!wonPrize || !room_) co_return;
    room_->RunOnUnlock();
    GameObject* panel = room_->PreviewPanel();
    if (!panel) co_return;
    panel->SetActive(true);
    SetScale(panel->GetTransform(), 0.9f);
    if (Button* cont = room_->ContinueButton()) cont->interactable = true;
    const Ref<LuckyChestControl> r = room_;
    // The listener goes on when the panel has reached full size, and replaces that of an earlier
    // win. A press turns the button off and hides the panel by scale 0 while its object stays
    // active, which is why scale and button are set anew above.
    panelTw_ = Tweens::Scale(panel->GetTransform(), 1, kPanelTime).OnComplete([r] {
        Button* cont = r ? r->ContinueButton() : nullptr;
        if (!cont) return;
        cont->onClick.RemoveAllListeners();
        cont->onClick.AddListener([r] {
            Haptic::UIVive();
            if (!r) return;
            r->RunOnHideAcquirePanel();
            if (Button* c = r->ContinueButton()) c->interactable = false;
            if (GameObject* p = r->PreviewPanel()) SetScale(p->GetTransform(), 0);
        });
    });
}

// ---- the room's 3D chest ------------------------------------------------------------------------

void IdleChestState::StartState() {
    // The animator is turned to the same 180 degrees that OpenChestState uses, and its routines
    // are stopped before the idle clip starts.
    Animator* anim = chestAnim.Get();
    if (!anim) return;
    anim->GetTransform()->SetLocalEulerAngles({0, 180, 0});
    anim->StopAllRoutines();
    anim->Play("chestIdle");
}

// Puts chest, key and lid back to their starting pose, with the animator off so that it does not
// write over them. The signal at the end completes an opening still under way; with its tween
// killed, its waiter could otherwise wait forever.
void OpenChestState::ResetState() {
    tw_.Kill();
    if (Animator* anim = chestOpenAnim.Get()) {
        anim->SetEnabled(false);
        Transform* t = anim->GetTransform();
        t->SetLocalPosition({0, 0, 0});
        t->SetLocalEulerAngles({0, 180, 0});
        t->SetLocalScale(Vector3(1));
    }
    if (Transform* k = keyTr.Get()) {
        k->SetLocalPosition({-2.65f, -1.01f, 2.69f});
        k->SetLocalEulerAngles({0, 0, -65.006f});
        k->SetLocalScale(Vector3(0.7f));
    }
    if (Transform* lid = upperOpener.Get()) {
        lid->SetLocalPosition({0, 2.503263f, -1.772227f});
        lid->SetLocalRotation(Quat::identity);
    }
    SignalChestCompletion();
}

void OpenChestState::StartState(std::function<void()> onComplete) {
    ResetState();
    // Stored after ResetState, which calls and clears the callback held until then. Stored
    // earlier, the new one would fire before the chest had opened.
    onComplete_ = std::move(onComplete);
    Animator* anim = chestOpenAnim.Get();
    if (!anim) {
        SignalChestCompletion();  // nothing to animate: the chest counts as open
        return;
    }
    const Ref<Animator> a(anim);
    // ResetState has already turned the chest to 180 degrees, so this amounts to a pause of 0.15 s
    // before the moveKey clip.
    tw_ = Tweens::LocalRotate(anim->GetTransform(), {0, 180, 0}, 0.15f).OnComplete([a] {
        if (!a) return;
        a->SetEnabled(true);
        a->GetTransform()->SetLocalEulerAngles({0, 180, 0});
        a->GetTransform()->SetLocalScale(Vector3(1));
        a->Play("moveKey");
    });
}

void OpenChestState::SignalChestCompletion() {
    // Taken out before the call, so a callback runs at most once, and one that starts the next
    // opening can store its own without losing it. The explicit nullptr is needed because a
    // moved-from std::function is left in an unspecified state.
    auto done = std::move(onComplete_);
    onComplete_ = nullptr;
    if (done) done();
}

// Arms the signal again, so that each entry into the state can complete one opening.
void ChestCompletionSignal::OnStateEnter(Animator&, const AnimatorStateInfo&) {
    called = false;
}

void ChestCompletionSignal::OnStateUpdate(Animator& animator, const AnimatorStateInfo& state) {
    // normalizedTime counts the clip's length as 1. At 0.65 nothing happens; the first update past
    // 0.7, say at 0.72, completes the opening, and the flag holds back later updates until the
    // state is entered again.
    if (called || state.normalizedTime <= 0.7f) return;
    called = true;
    if (auto* open = animator.GetComponentInParent<OpenChestState>(true)) open->SignalChestCompletion();
}

}  // namespace kl
