/*
 * Flies a group of child coins out from a centre and then to a counter, and reports each arrival.
 * Init gathers the coins once and InitCoin hides them at the centre after noting their spread
 * directions. Claim starts ClaimRoutine, which launches each live coin with its own random times
 * and distance; each coin's Fly routine ends by calling Arrive, which counts it, shakes the
 * counter and raises the events. When the count reaches the total, the claim's callback runs and
 * the counter gets its scale and rotation back.
 */
#include "game/particles/Coin2DParticle_ForMeta.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Random.h"
#include "platform/input/InputState.h"
#include "platform/ui/RectTransform.h"

namespace kl {

namespace {
// Pixels to the units of a camera-rendered canvas.
constexpr float kScreenSpaceCamScale = 0.0027f;

/// Where the coin must go to sit over the counter. UI elements show at their layout plus their
/// transform, so between two of them the move is the difference of where they show.
Vector3 OverCounter(const Transform* coin, const Transform* hud) {
    // Without a RectTransform on both, the counter's own position is the goal.
    const auto* a = coin->GetGameObject()->GetComponent<RectTransform>();
    const auto* b = hud->GetGameObject()->GetComponent<RectTransform>();
    if (!a || !b) return hud->Position();
    const Vector2 d = b->CanvasPosition() - a->CanvasPosition();
    return coin->Position() + Vector3(d.x, d.y, 0);
}
}  // namespace

// ---- one coin ---------------------------------------------------------------------------------------

void UICoin_ForMeta::InitCoin() {
    Transform* t = GetTransform();
    initPos_ = t->Position();
    initLocalPos_ = t->LocalPosition();
    root_ = t->Parent();
    const Vector3 centre = root_ ? root_->Position() : initPos_;
    // The authored place gives the burst direction, so it must be read before the coin moves to
    // the centre.
    moveDir_ = Vec3::Normalize(initPos_ - centre);
    t->SetPosition(centre);
    GetGameObject()->SetActive(false);
}

void UICoin_ForMeta::DoReset() {
    StopAllRoutines();
    move_.Kill();
    GetTransform()->SetPosition(initPos_);
    if (GetGameObject()->ActiveSelf()) GetGameObject()->SetActive(false);
}

void UICoin_ForMeta::StartParticle(float within, float distance, Transform* coinHud, float hudReachTime,
                                   std::function<void()> onComplete) {
    Transform* t = GetTransform();
    // The local position is written last, so it decides where the coin ends up if the parent has
    // moved since InitCoin.
    if (overridePos) {
        t->SetPosition(initPos_);
        t->SetLocalPosition(initLocalPos_);
    } else if (Transform* r = root_.Get()) {
        t->SetPosition(r->Position());
    }
    // A coin still in flight drops its old routine here, and with it the old onComplete, so it
    // cannot count towards a new claim.
    StopAllRoutines();
    move_.Kill();
    GetGameObject()->SetActive(true);
    StartRoutine(Fly(within, distance, Ref<Transform>(coinHud), hudReachTime, std::move(onComplete)));
}

Routine UICoin_ForMeta::Fly(float within, float distance, Ref<Transform> coinHud, float hudReachTime,
                            std::function<void()> onComplete) {
    Transform* t = GetTransform();
    const Vector3 centre = root_ ? root_->Position() : t->Position();
    Vector3 start = overridePos ? t->Position() : centre;
    Vector3 burst = start + moveDir_ * distance;
    if (screenSpaceCamPatch) {
        start = centre;
        // A distance of 200 pixels becomes 200 * 0.0027 = 0.54 units here.
        burst = start + moveDir_ * distance * kScreenSpaceCamScale;
    }
    t->SetPosition(centre);
    // Lowered before the tween starts; a flag left true from the last flight or leg would end the
    // wait at once.
    legDone_ = false;
    move_ = Tweens::Move(t, burst, within).OnComplete([this] { legDone_ = true; });
    co_await WaitUntil([this] { return legDone_; });
    // Worked out after the burst, because OverCounter measures from where the coin is now. With
    // the counter gone the coin stays at its burst point for this leg.
    const Vector3 hud = coinHud ? OverCounter(t, coinHud.Get()) : burst;
    legDone_ = false;
    move_ = Tweens::Move(t, hud, hudReachTime).OnComplete([this] { legDone_ = true; });
    co_await WaitUntil([this] { return legDone_; });
    GetGameObject()->SetActive(false);
    // The coin is hidden and back at the centre before onComplete runs, ready for another start
    // from there.
    if (Transform* r = root_.Get()) t->SetPosition(r->Position());
    if (onComplete) onComplete();
}

// ---- the effect -------------------------------------------------------------------------------------

void Coin2DParticle_ForMeta::Awake() {
    Init();
}

void Coin2DParticle_ForMeta::Init() {
    // A second pass would take the centre the coins now sit at as their authored places.
    if (inited_) return;
    inited_ = true;
    coin2Ds_.clear();
    Transform* t = GetTransform();
    for (int i = 0; i < t->ChildCount(); ++i)
        if (UICoin_ForMeta* coin = t->GetChild(i)->GetGameObject()->GetComponent<UICoin_ForMeta>()) {
            coin2Ds_.emplace_back(coin);
            coin->InitCoin();
        }
}

void Coin2DParticle_ForMeta::DoReset() {
    for (const auto& c : coin2Ds_)
        if (UICoin_ForMeta* coin = c.Get()) coin->DoReset();
    // Drops the waiting callback without calling it, unlike a new Claim.
    cb_ = nullptr;
    startedToEnter = false;
    KillShakes();
}

void Coin2DParticle_ForMeta::SetFlyActive(bool active) {
    GetGameObject()->SetActive(active);
}

void Coin2DParticle_ForMeta::KillShakes() {
    for (const Tween& t : twList_) t.Kill();
    twList_.clear();
}

void Coin2DParticle_ForMeta::Claim(std::function<void()> onComplete) {
    // A claim still running counts as finished: its caller goes on at once.
    if (auto previous = std::move(cb_)) {
        // Emptied before the call, so a callback that starts another claim does not find itself
        // here again.
        cb_ = nullptr;
        previous();
    }
    cb_ = std::move(onComplete);
    StopAllRoutines();
    StartRoutine(ClaimRoutine());
}

Routine Coin2DParticle_ForMeta::ClaimRoutine() {
    claiming_ = true;
    completed_ = 0;
    total_ = 0;
    for (const auto& c : coin2Ds_)
        if (c) ++total_;
    Transform* hud = coinHud.Get();
    if (hud) {
        hudScale_ = hud->LocalScale();
        hudRotation_ = hud->LocalRotation();
    }
    KillShakes();
    const float width = static_cast<float>(Screen::Width());
    const Ref<Coin2DParticle_ForMeta> self(this);
    for (const auto& c : coin2Ds_) {
        UICoin_ForMeta* coin = c.Get();
        if (!coin) continue;
        const float within = Random::Range(particleReachWithMin, particleReachWithMax);
        // Spread is a share of the screen width: 0.1 on 1000 pixels gives 100.
        const float distance = Random::Range(spreadMin * width, spreadMax * width);
        const float reach = Random::Range(hudReachTimeMin, hudReachTimeMax);
        coin->StartParticle(within, distance, hud, reach, [self] {
            if (self) self->Arrive();
        });
    }
    // With no live coins both counts are 0 and the wait is over at once.
    co_await WaitUntil([this] { return completed_ >= total_; });
    claiming_ = false;
    if (auto cb = std::move(cb_)) {
        cb_ = nullptr;
        cb();
    }
    KillShakes();
    // The shakes are killed first, so none can write over the values put back.
    if (Transform* h = coinHud.Get()) {
        h->SetLocalScale(hudScale_);
        h->SetLocalRotation(hudRotation_);
    }
}

void Coin2DParticle_ForMeta::Arrive() {
    if (Transform* hud = coinHud.Get()) {
        twList_.push_back(Tweens::ShakeScale(hud, 0.3f, Vector3(0.1f), 10, 90, true));
        twList_.push_back(Tweens::ShakeRotation(hud, 0.2f, Vector3(0.1f), 10, 90, true));
    }
    ++completed_;
    onCoinReachHUD.Invoke(completed_, total_);
    reached_.Invoke();
    // Raised by the first coin in and lowered by DoReset, so a second claim without a reset does
    // not send these events again.
    if (!startedToEnter) {
        startedToEnter = true;
        onCoinStartedToEnterHUD.Invoke();
        startedToEnter_.Invoke();
    }
}

void Coin2DParticle_ForMeta::OnDestroy() {
    KillShakes();
}

KL_REGISTER_TYPE(UICoin_ForMeta, "UICoin_ForMeta") {
    b.Field("overridePos", &UICoin_ForMeta::overridePos)
        .Field("screenSpaceCamPatch", &UICoin_ForMeta::screenSpaceCamPatch);
}

KL_REGISTER_TYPE(Coin2DParticle_ForMeta, "Coin2DParticle_ForMeta") {
    b.Field("spreadMin", &Coin2DParticle_ForMeta::spreadMin)
        .Field("spreadMax", &Coin2DParticle_ForMeta::spreadMax)
        .Field("particleReachWithMin", &Coin2DParticle_ForMeta::particleReachWithMin)
        .Field("particleReachWithMax", &Coin2DParticle_ForMeta::particleReachWithMax)
        .Field("coinHud", &Coin2DParticle_ForMeta::coinHud)
        .Field("hudReachTimeMin", &Coin2DParticle_ForMeta::hudReachTimeMin)
        .Field("hudReachTimeMax", &Coin2DParticle_ForMeta::hudReachTimeMax)
        .Field("onCoinStartedToEnterHUD", &Coin2DParticle_ForMeta::onCoinStartedToEnterHUD);
}

}  // namespace kl
