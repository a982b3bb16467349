/*
 * Fills a progress bar by one authored step at a level's end and, on the last step, offers the
 * current cart or skin in exchange for an ad. Init loads the item flags, the step index and the
 * shuffled step orders from Prefs. UpdateProgressData has to run before UpdateCurrentItem, which
 * reads willReach_, and both before ShowUnlockAsYouGoUI, which animates from prevProgress_ to
 * progress_. From there the button handlers and AdvertisementCallback carry the offer on, write
 * the item's flags and report an ItemState through onComplete_. OnNextLevelLoad then moves the
 * index on for the next level.
 */
#include "shop/UnlockAsYouGo.h"

#include <cmath>

#include "game/effects/Haptic.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PagedScrollView.h"
#include "platform/ui/Selectable.h"
#include "shop/BuyItemButton.h"
#include "shop/ProductPicture.h"
#include "shop/Products.h"
#include "shop/ShopUIPage.h"
#include "uif/StringExt.h"

namespace kl {

KL_REGISTER_TYPE(UnlockAsYouGoDescription, "UnlockAsYouGoDescription") {
    b.Field("items", &UnlockAsYouGoDescription::items)
        .Field("percentDesc", &UnlockAsYouGoDescription::percentDesc)
        .Field("panel", &UnlockAsYouGoDescription::panel)
        .Field("targetFiller", &UnlockAsYouGoDescription::targetFiller)
        .Field("percentTxt", &UnlockAsYouGoDescription::percentTxt)
        .Field("newItemText", &UnlockAsYouGoDescription::newItemText)
        .Field("fillUpWithin", &UnlockAsYouGoDescription::fillUpWithin)
        .Field("unlockPanel", &UnlockAsYouGoDescription::unlockPanel)
        .Field("acquireBtn", &UnlockAsYouGoDescription::acquireBtn)
        .Field("noThanksBtn", &UnlockAsYouGoDescription::noThanksBtn)
        .Field("toUnlockImage", &UnlockAsYouGoDescription::toUnlockImage)
        .Field("unlockContinuePanel", &UnlockAsYouGoDescription::unlockContinuePanel)
        .Field("unlockedContinueImage", &UnlockAsYouGoDescription::unlockedContinueImage)
        .Field("continueButton", &UnlockAsYouGoDescription::continueButton)
        .Field("previewCamera", &UnlockAsYouGoDescription::previewCamera)
        .Field("UI_List", &UnlockAsYouGoDescription::UI_List)
        .Field("PreviewList", &UnlockAsYouGoDescription::PreviewList)
        .Field("skinAnimators", &UnlockAsYouGoDescription::skinAnimators);
}

// ---- flags ---------------------------------------------------------------------------------------

bool StoredFlag::Read(const std::string& key) {
    // A key that was never written reads as -1 and so as false, which makes a fresh install start
    // with no item acquired or cancelled.
    return Prefs::GetInt(key, -1) >= 0;
}

void StoredFlag::Write(const std::string& key, bool value) {
    Prefs::SetInt(key, value ? 1 : -1);
}

// The cached flag and the stored one change together, so a later ReadFlags gives back the same
// value. productID is part of the key and must be set first.
void UnlockAsYouGoItem::SetAcquired(bool value) {
    acquired_ = value;
    StoredFlag::Write(ProductKeys::Acquisition(productID), value);
}

void UnlockAsYouGoItem::SetCancelledByUser(bool value) {
    cancelled_ = value;
    StoredFlag::Write(ProductKeys::Cancel(productID), value);
}

void UnlockAsYouGoItem::ReadFlags() {
    acquired_ = StoredFlag::Read(ProductKeys::Acquisition(productID));
    cancelled_ = StoredFlag::Read(ProductKeys::Cancel(productID));
}

// The acquired and cancelled flags are not bound here, because they are player state that
// ReadFlags takes from Prefs.
void UnlockAsYouGoItem::Describe(FieldBuilder<UnlockAsYouGoItem>& b) {
    b.Field("productID", &UnlockAsYouGoItem::productID)
        .Field("isItCartType", &UnlockAsYouGoItem::isItCartType)
        .Field("uiObject", &UnlockAsYouGoItem::uiObject)
        .Field("previewObject", &UnlockAsYouGoItem::previewObject)
        .Field("skinAnimatorIfApplicable", &UnlockAsYouGoItem::skinAnimatorIfApplicable);
}

// ---- percent lists -------------------------------------------------------------------------------

void PercentNum::Describe(FieldBuilder<PercentNum>& b) {
    b.Field("percent", &PercentNum::percent);
}

void PercentCollection::Describe(FieldBuilder<PercentCollection>& b) {
    b.Field("randomizeOnUnlockPrompt", &PercentCollection::randomizeOnUnlockPrompt)
        .Field("percents", &PercentCollection::percents);
}

// Stores the percentages in their present order and nothing else, for example
// {"percents":[30.0,20.0,50.0]}. ParseStored reads this same shape back.
std::string PercentCollection::ToJson() const {
    Json values = Json::array();
    for (const PercentNum& p : percents) values.push_back(p.percent);
    return Json{{"percents", values}}.dump();
}

// Returns the stored order only if the whole text fits: an object with a non-empty "percents"
// array of exactly `count` numbers. One bad entry rejects the entire list, so a caller never gets
// a partly filled result.
std::optional<std::vector<float>> PercentCollection::ParseStored(const std::string& text, size_t count) {
    if (!StringExt::IsStringValid(text)) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which the next line turns into
    // "nothing stored".
    const Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto it = j.find("percents");
    if (it == j.end() || !it->is_array() || it->empty() || it->size() != count) return std::nullopt;
    std::vector<float> out;
    for (const Json& v : *it) {
        // A percentage outside 0..100 is no order of the authored list: the store was tampered with.
        if (!v.is_number()) return std::nullopt;
        const double d = v.get<double>();
        // The finite test is needed beside the range test, since NaN compares false with both
        // bounds and would slip through.
        if (!std::isfinite(d) || d < 0 || d > 100) return std::nullopt;
        out.push_back(static_cast<float>(d));
    }
    return out;
}

// Puts the last shuffled order back over the authored one, so the steps stay the same across
// restarts. A list that is not randomized keeps its authored order and never touches the store.
void PercentCollection::Init(const std::string& key) {
    if (!randomizeOnUnlockPrompt) return;
    baseKey = key;
    const std::string stored = Prefs::GetString(JsonKey(), "");
    if (auto values = ParseStored(stored, percents.size())) {
        for (size_t i = 0; i < values->size(); ++i) percents[i].percent = (*values)[i];
        return;
    }
    // An absent entry is normal on the first run and passes without a warning. In both cases the
    // authored order is then written, replacing text that did not fit.
    if (StringExt::IsStringValid(stored))
        Log::Warning("Unlock progress: the stored percent list '{}' does not fit; using the authored one",
                     JsonKey());
    Prefs::SetString(JsonKey(), ToJson());
}

// Draws entries one by one without putting them back, so the percentages and their total stay the
// same and only their order changes. From 20, 30, 50, drawing index 1 takes 30 and leaves 20, 50;
// drawing index 1 again takes 50, and 20 comes last.
void PercentCollection::Reshuffle() {
    if (!randomizeOnUnlockPrompt) return;
    std::vector<PercentNum> rest = percents, order;
    while (!rest.empty()) {
        const size_t i =
            rest.size() == 1 ? 0 : static_cast<size_t>(Random::Range(0, static_cast<int>(rest.size())));
        order.push_back(rest[i]);
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    }
    percents = std::move(order);
    // baseKey is empty until Init has run on a randomized list; before that there is no key to
    // save under, and the new order lives in memory only.
    if (!baseKey.empty()) Prefs::SetString(JsonKey(), ToJson());
}

// The keys are built from a list's position, so moving a collection within firstUnlock or
// nextUnlock makes it pick up the order stored for its new position.
void UnlockPercentDesc::Init() {
    percentIndexer = Prefs::GetInt(kIndexKey, 0);
    for (size_t i = 0; i < firstUnlock.size(); ++i)
        firstUnlock[i].Init("_FirstUnlock_ID_" + std::to_string(i) + "_");
    for (size_t i = 0; i < nextUnlock.size(); ++i)
        nextUnlock[i].Init("_NextUnlock_ID_" + std::to_string(i) + "_");
}

// Flattens the collections into one run of fractions: {20, 30} and {50} become 0.2, 0.3, 0.5. The
// first list still applies at firstUnlockLevelNo itself; with a limit of 5, level 5 uses
// firstUnlock and level 6 uses nextUnlock.
std::vector<float> UnlockPercentDesc::StepsFor(int levelNo) const {
    const auto& list = levelNo > firstUnlockLevelNo ? nextUnlock : firstUnlock;
    std::vector<float> steps;
    for (const PercentCollection& c : list)
        for (const PercentNum& p : c.percents) steps.push_back(p.percent / 100.0f);
    return steps;
}

// Each collection is shuffled within itself, so a percentage never moves into another collection
// and the collections keep their sequence.
void UnlockPercentDesc::Reshuffle() {
    for (auto& c : firstUnlock) c.Reshuffle();
    for (auto& c : nextUnlock) c.Reshuffle();
}

void UnlockPercentDesc::Describe(FieldBuilder<UnlockPercentDesc>& b) {
    b.Field("firstUnlockLevelNo", &UnlockPercentDesc::firstUnlockLevelNo)
        .Field("firstUnlock", &UnlockPercentDesc::firstUnlock)
        .Field("nextUnlock", &UnlockPercentDesc::nextUnlock);
}

// ---- per level -----------------------------------------------------------------------------------

void UnlockAsYouGoDescription::Init() {
    for (auto& item : items) item.ReadFlags();
    percentDesc.Init();
    if (Camera* cam = previewCamera.Get()) cam->SetEnabled(false);
}

void UnlockAsYouGoDescription::UpdateProgressData(int levelNo) {
    const std::vector<float> steps = percentDesc.StepsFor(levelNo);
    const int k = std::max(0, percentDesc.percentIndexer);
    const int v = static_cast<int>(steps.size());
    prevProgress_ = 0;
    // Capping at v keeps the sums inside the list when the index was saved against a longer one;
    // start and end then both equal the full total.
    for (int i = 0; i < std::min(k, v); ++i) prevProgress_ += steps[static_cast<size_t>(i)];
    progress_ = 0;
    for (int i = 0; i < std::min(k + 1, v); ++i) progress_ += steps[static_cast<size_t>(i)];
    // Decided by the index and not by the sum, so rounding in the float additions cannot hide the
    // last step. An empty list also counts as reached.
    willReach_ = k >= v - 1;
}

namespace {
// The product's tile picture: the offer shows what the shop shows for it.
std::string OfferPictureName(const std::string& productID) {
    // A missing shop page, tile or picture ends in an empty name, which OfferPicture turns into a
    // null texture.
    const ShopUIPage* shop = Implementers::Find<ShopUIPage>();
    const BuyItemButton* tile = shop ? shop->FindTile(productID) : nullptr;
    const ProductPicture* pic =
        tile ? tile->GetGameObject()->GetComponentInChildren<ProductPicture>(true) : nullptr;
    return pic ? pic->picture : std::string();
}
}  // namespace

// Needs willReach_ from UpdateProgressData for the same level. The cancelled mark is written
// before the offer is on screen, so it holds even if the player quits there; a failed ad or
// OnContinue clears it again.
void UnlockAsYouGoDescription::UpdateCurrentItem() {
    currentItem_ = FirstAvailable(items);
    // An offer left unanswered counts as declined.
    if (currentItem_ && willReach_) currentItem_->SetCancelledByUser(true);
    // The offer shows its picture at the level's end: read ahead, off this thread.
    if (currentItem_) ProductPicture::Prefetch(OfferPictureName(currentItem_->productID));
}

// Moves one step per call, so it must run once per level.
void UnlockAsYouGoDescription::OnNextLevelLoad(int levelNo) {
    const int v = static_cast<int>(percentDesc.StepsFor(levelNo).size());
    const int k = percentDesc.percentIndexer;
    // Wraps to the start after the last step: with three steps the index runs 0, 1, 2, 0. An empty
    // list gives 0.
    percentDesc.percentIndexer = k + 1 > v - 1 ? 0 : k + 1;
    Prefs::SetInt(UnlockPercentDesc::kIndexKey, percentDesc.percentIndexer);
}

// ---- the level-end offer -------------------------------------------------------------------------

namespace {
void ScaleTo(const Ref<GameObject>& go, float s) {
    if (GameObject* g = go.Get()) g->GetTransform()->SetLocalScale(Vector3(s));
}
// Returns a null tween when the object is absent; AdvertisementCallback relies on that to notice
// that no animation will finish.
Tween ScaleTween(const Ref<GameObject>& go, float to, float seconds) {
    GameObject* g = go.Get();
    return g ? Tweens::Scale(g->GetTransform(), to, seconds).SetLink(g) : Tween();
}
void SetInteractable(const Ref<Button>& b, bool on) {
    if (Button* button = b.Get()) button->SetInteractable(on);
}

std::shared_ptr<Texture2D> OfferPicture(const std::string& productID) {
    const std::string name = OfferPictureName(productID);
    return name.empty() ? nullptr : ProductPicture::Load(name);
}
}  // namespace

// isCart is written only when the result is true.
bool UnlockAsYouGoDescription::HasOfferItem(bool& isCart) const {
    if (!currentItem_) return false;
    isCart = currentItem_->isItCartType;
    return true;
}

// For 0.126 the rounded text is "13%" and the truncated one "12%". The bar's starting label is
// truncated, while the labels during the fill are rounded.
std::string UnlockAsYouGoDescription::PercentText(float value, bool rounded) {
    const float pct = value * 100.0f;
    const int whole = rounded ? static_cast<int>(std::lround(pct)) : static_cast<int>(pct);
    return std::to_string(whole) + "%";
}

void UnlockAsYouGoDescription::SetBar(float value, bool rounded) {
    // The fill tween reads its starting point from barValue_, so it has to follow what is
    // displayed.
    barValue_ = value;
    if (Image* fill = targetFiller.Get()) fill->fillAmount = value;
    if (Text* t = percentTxt.Get()) t->text = PercentText(value, rounded);
}

void UnlockAsYouGoDescription::Report(ItemState state, const std::string& id) {
    if (onComplete_) onComplete_(state, id);
}

void UnlockAsYouGoDescription::OnDestroy() {
    for (Tween* t : {&bar_, &panelTw_, &offerTw_, &declineTw_, &confirmTw_}) t->Kill();
}

// Starts the level-end sequence: the bar fills, then either the step is reported or the offer
// panel replaces the progress panel. onComplete can be called more than once for one offer, as a
// failed ad is reported and the offer stays open.
void UnlockAsYouGoDescription::ShowUnlockAsYouGoUI(Button* claimCoinNextBtn, std::function<void()> adCall,
                                                   OnCompleteFunc onComplete) {
    // Stored before the item check, because the run-out case below already reports through it.
    onComplete_ = std::move(onComplete);
    adCall_ = std::move(adCall);
    claimBtn_ = claimCoinNextBtn;
    UnlockAsYouGoItem* item = currentItem_;
    if (!item) {
        Show(unlockPanel, false);
        Show(panel, false);
        Report(ItemState::Runout, "");
        return;
    }
    // Everything is switched off first, so the item shown on an earlier level does not remain
    // beside the current one.
    for (const auto& o : UI_List) Show(o, false);
    for (const auto& o : PreviewList) Show(o, false);
    for (const auto& a : skinAnimators)
        if (Animator* anim = a.Get()) anim->SetEnabled(false);
    Show(item->uiObject, true);
    Show(item->previewObject, true);
    // When no picture loads, the image keeps the texture it already has.
    if (RawImage* pic = toUnlockImage.Get())
        if (auto texture = OfferPicture(item->productID)) pic->texture = std::move(texture);
    if (!item->isItCartType)
        if (Animator* anim = item->skinAnimatorIfApplicable.Get()) anim->SetEnabled(true);
    if (Text* t = newItemText.Get()) t->text = item->isItCartType ? "New Cart" : "New Skin";
    lastProductID = item->productID;

    Show(unlockPanel, false);
    ScaleTo(unlockPanel, 0);
    SetInteractable(noThanksBtn, false);
    Show(panel, true);
    ScaleTo(panel, 0);
    panelTw_.Kill();
    panelTw_ = ScaleTween(panel, 1, 0.4f);
    // On the last step an offer follows the fill, so the claim button is locked until then to keep
    // the player from leaving early.
    if (willReach_) SetInteractable(claimBtn_, false);

    bar_.Kill();
    // Has to come before the tween is made, since the tween starts from barValue_.
    SetBar(prevProgress_, false);
    // The callbacks hold this reference and test it on use, as the component may be destroyed
    // while a tween is running.
    Ref<UnlockAsYouGoDescription> self(this);
    bar_ = Tweens::To([self] { return self ? self->barValue_ : 0.0f; },
                      [self](float v) {
                          if (UnlockAsYouGoDescription* s = self.Get()) s->SetBar(v, true);
                      },
                      progress_, fillUpWithin)
               .SetEase(Ease::Linear)
               .SetLink(this)
               .OnComplete([self] {
                   UnlockAsYouGoDescription* s = self.Get();
                   if (!s) return;
                   if (!s->willReach_) {
                       s->Report(ItemState::NotYetTimeForAcquisition, s->lastProductID);
                       return;
                   }
                   // The opening animation uses the same tween slot and is stopped first,
                   // otherwise two tweens could drive the panel's scale at once.
                   s->panelTw_.Kill();
                   s->panelTw_ = ScaleTween(s->panel, 0, 0.4f).OnComplete([self] {
                       if (UnlockAsYouGoDescription* d = self.Get()) Show(d->panel, false);
                   });
                   Show(s->unlockPanel, true);
                   ScaleTo(s->unlockPanel, 0.9f);
                   if (Camera* cam = s->previewCamera.Get()) cam->SetEnabled(true);
                   // Shrunk to nothing so that at first only the acquire button is visible;
                   // DeclineAppears brings this one in later.
                   if (Button* no = s->noThanksBtn.Get()) no->GetTransform()->SetLocalScale(Vector3(0));
                   SetInteractable(s->acquireBtn, true);
                   s->offerTw_.Kill();
                   s->offerTw_ = ScaleTween(s->unlockPanel, 1, 0.4f).OnComplete([self] {
                       UnlockAsYouGoDescription* d = self.Get();
                       if (!d) return;
                       if (Button* no = d->noThanksBtn.Get()) {
                           // The offer can open many times in a session. Without clearing, the
                           // listeners would pile up and one tap would run OnDecline repeatedly.
                           no->onClick.RemoveAllListeners();
                           no->onClick.AddListener([self] {
                               if (UnlockAsYouGoDescription* e = self.Get()) e->OnDecline();
                           });
                       }
                       if (d->GetGameObject()->ActiveInHierarchy()) d->StartRoutine(d->DeclineAppears());
                       if (Button* take = d->acquireBtn.Get()) {
                           take->onClick.RemoveAllListeners();
                           take->onClick.AddListener([self] {
                               if (UnlockAsYouGoDescription* e = self.Get()) e->OnTake();
                           });
                       }
                       SetInteractable(d->acquireBtn, true);
                       SetInteractable(d->noThanksBtn, true);
                   });
               });
}

// Brings the decline button in 1.3 s after the offer has finished growing, over a further 0.3 s.
Routine UnlockAsYouGoDescription::DeclineAppears() {
    co_await WaitSeconds(1.3f);
    // Fetched after the wait, because the button may have gone in the meantime.
    Button* no = noThanksBtn.Get();
    if (!no) co_return;
    no->GetGameObject()->SetActive(true);
    no->GetTransform()->SetLocalScale(Vector3(0));
    declineTw_.Kill();
    declineTw_ = Tweens::Scale(no->GetTransform(), 1, 0.3f).SetLink(no);
}

void UnlockAsYouGoDescription::OnTake() {
    Haptic::UIVive();
    // Locked before the ad is requested, so a second tap cannot request another; a failed result
    // unlocks it.
    SetInteractable(acquireBtn, false);
    if (adCall_)
        adCall_();
    else
        AdvertisementCallback(false);
}

// Closes the offer for good: the item is stored as cancelled and not acquired, then the outcome is
// reported.
void UnlockAsYouGoDescription::OnDecline() {
    Haptic::UIVive();
    const std::string id = currentItem_ ? currentItem_->productID : lastProductID;
    if (currentItem_) {
        currentItem_->SetCancelledByUser(true);
        currentItem_->SetAcquired(false);
    }
    SetInteractable(noThanksBtn, false);
    ScaleTo(unlockPanel, 0);
    if (Camera* cam = previewCamera.Get()) cam->SetEnabled(false);
    Report(ItemState::Cancelled, id);
    // Dropped after the report, so a late ad result for this declined offer reaches no receiver.
    onComplete_ = nullptr;
    percentDesc.Reshuffle();
}

// Takes the ad's result. On failure the cancelled mark set by UpdateCurrentItem is undone and the
// acquire button comes back for another try. On success nothing is stored yet: the confirmation
// panel opens and OnContinue records the item.
void UnlockAsYouGoDescription::AdvertisementCallback(bool success) {
    if (!success) {
        if (currentItem_) {
            currentItem_->SetAcquired(false);
            currentItem_->SetCancelledByUser(false);
        }
        Report(ItemState::AdFailure, lastProductID);
        percentDesc.Reshuffle();
        SetInteractable(acquireBtn, true);
        return;
    }
    ScaleTo(unlockPanel, 0);
    if (RawImage* pic = unlockedContinueImage.Get())
        if (const RawImage* offer = toUnlockImage.Get()) pic->texture = offer->texture;
    Show(unlockContinuePanel, true);
    ScaleTo(unlockContinuePanel, 0.9f);
    SetInteractable(continueButton, true);
    Ref<UnlockAsYouGoDescription> self(this);
    confirmTw_.Kill();
    // The continue action is attached once the panel has grown to full size, so taps during the
    // animation do not reach OnContinue through this listener.
    confirmTw_ = ScaleTween(unlockContinuePanel, 1, 0.4f).OnComplete([self] {
        UnlockAsYouGoDescription* d = self.Get();
        if (!d) return;
        if (Button* c = d->continueButton.Get()) {
            c->onClick.RemoveAllListeners();
            c->onClick.AddListener([self] {
                if (UnlockAsYouGoDescription* e = self.Get()) e->OnContinue();
            });
        }
    });
    // Without the panel's tween (no panel authored) the continue action is offered at once.
    if (confirmTw_.IsNull()) OnContinue();
}

// Completes a successful offer. The flags are stored before the report, so a receiver that checks
// the item already finds it acquired and not cancelled.
void UnlockAsYouGoDescription::OnContinue() {
    Haptic::UIVive();
    SetInteractable(continueButton, false);
    if (currentItem_) {
        currentItem_->SetAcquired(true);
        currentItem_->SetCancelledByUser(false);
    }
    ScaleTo(unlockContinuePanel, 0);
    if (Camera* cam = previewCamera.Get()) cam->SetEnabled(false);
    Report(ItemState::Acquired, lastProductID);
    // Changes the order of the steps for the next round; the step index is left to
    // OnNextLevelLoad.
    percentDesc.Reshuffle();
}

}  // namespace kl
