/*
 * Runs the shop page from opening to closing: it switches tabs, follows paging, and changes the
 * coin balance by a random unlock or an ad reward. ClickOnTab and OnPageEvent set the current
 * master and sub page, then raise change events whose listeners redraw the info text, preview and
 * buttons. coinNumber is the balance that decides what can be bought, while the coin text may run
 * behind or ahead of it during an animation. The roulette and the coin flight are routines that
 * lock controls while they run and release them at their end. InitialiseProducts belongs before
 * the first ShowPage.
 */
#include "shop/ShopUIPage.h"

#include <algorithm>

#include "game/effects/Haptic.h"
#include "game/effects/ScaleTweener.h"
#include "game/karts/Kart.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Light.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PagedScrollView.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "services/ads/AdManager.h"
#include "shop/BuyItemButton.h"
#include "shop/Preview.h"
#include "shop/ShopPages.h"
#include "shop/UnlockAsYouGo.h"
#include "shop/UnlockWithKey.h"
#include "uif/BackButton.h"
#include "uif/LongExt.h"

namespace kl {

KL_REGISTER_TYPE(UnlockRandomButton, "UnlockRandomButton") {
    b.Field("btn", &UnlockRandomButton::btn)
        .Field("coinNumTxt", &UnlockRandomButton::coinNumTxt)
        .Field("pulse", &UnlockRandomButton::pulse);
}
KL_REGISTER_TYPE(FreeCoinButton, "FreeCoinButton") {
    b.Field("btn", &FreeCoinButton::btn).Field("coinNumTxt", &FreeCoinButton::coinNumTxt);
}
KL_REGISTER_TYPE(MiddleLeftButton, "MiddleLeftButton") {
    b.Field("btn", &MiddleLeftButton::btn);
}
KL_REGISTER_TYPE(MiddleRightButton, "MiddleRightButton") {
    b.Field("btn", &MiddleRightButton::btn);
}

KL_REGISTER_TYPE(ShopUIPage, "ShopUIPage") {
    b.Field("backBtn", &ShopUIPage::backBtn)
        .Field("tabButton", &ShopUIPage::tabButton)
        .Field("unlockBtn", &ShopUIPage::unlockBtn)
        .Field("unlockRandomTxt", &ShopUIPage::unlockRandomTxt)
        .Field("unlockRandomCoinNumTxt", &ShopUIPage::unlockRandomCoinNumTxt)
        .Field("unlockRandomBtnImage", &ShopUIPage::unlockRandomBtnImage)
        .Field("unlockRandomBtnCoinImage", &ShopUIPage::unlockRandomBtnCoinImage)
        .Field("freeCoinBtn", &ShopUIPage::freeCoinBtn)
        .Field("leftBtn", &ShopUIPage::leftBtn)
        .Field("rightBtn", &ShopUIPage::rightBtn)
        .Field("coinNumText", &ShopUIPage::coinNumText)
        .Field("subPageInfoText", &ShopUIPage::subPageInfoText)
        .Field("coinHUD", &ShopUIPage::coinHUD)
        .Field("coinEffect", &ShopUIPage::coinEffect)
        .Field("shopLight", &ShopUIPage::shopLight)
        .Field("allProductButtons", &ShopUIPage::allProductButtons)
        .Field("pageRoot", &ShopUIPage::pageRoot)
        .Field("previewStage", &ShopUIPage::previewStage)
        .Field("preview", &ShopUIPage::preview)
        .Field("unlockWithKey", &ShopUIPage::unlockWithKey)
        .Field("unlockAsYouGo", &ShopUIPage::unlockAsYouGo)
        .Field("onOpened", &ShopUIPage::onOpened);
}

namespace {
// White at 0.3 alpha, used for the candidates the roulette has not picked and for tiles still
// Locked when it ends.
const Color kDimmedControl(1, 1, 1, 0.3f);

// Works for any holder type with a btn member. A missing holder or button is skipped, so callers
// need no checks of their own.
template <typename T>
void SetButtonInteractable(const Ref<T>& holder, bool on) {
    if (T* h = holder.Get())
        if (Button* b = h->btn.Get()) b->SetInteractable(on);
}
template <typename T>
void ShowHolder(const Ref<T>& holder, bool on) {
    if (T* h = holder.Get()) h->GetGameObject()->SetActive(on);
}
}  // namespace

// The roulette's length in seconds, 0.6 for each candidate: 5 candidates spin for about 3 seconds.
float RouletteEffectTime(int candidates) {
    return static_cast<float>(candidates) * 0.6666667f * 0.9f;
}

int ShopUIPage::SelectedSubPageForCart() {
    return Prefs::GetInt(kSubPageCartKey, 0);
}
void ShopUIPage::SetSelectedSubPageForCart(int page) {
    Prefs::SetInt(kSubPageCartKey, page);
}
int ShopUIPage::SelectedSubPageForCharacter() {
    return Prefs::GetInt(kSubPageSkinKey, 0);
}
void ShopUIPage::SetSelectedSubPageForCharacter(int page) {
    Prefs::SetInt(kSubPageSkinKey, page);
}

// ---- set-up --------------------------------------------------------------------------------------

void ShopUIPage::Awake() {
    // Root and stage start switched off whatever state the scene was saved in; ShowPage switches
    // them on.
    if (GameObject* root = pageRoot.Get(); root && root->ActiveSelf()) root->SetActive(false);
    if (GameObject* stage = previewStage.Get(); stage && stage->ActiveSelf()) stage->SetActive(false);
    WireControls();
}

// Both tweens call back into this page through raw pointers, so they must not outlive it.
void ShopUIPage::OnDestroy() {
    speedUp_.Kill();
    countUp_.Kill();
}

void ShopUIPage::WireControls() {
    // Listeners hold a Ref and look the page up on each call, because the buttons and views that
    // keep them are separate objects and may still fire when the page is gone.
    Ref<ShopUIPage> self(this);
    // Wraps a parameterless member function as a listener, so each button below needs just the
    // method's address.
    auto on = [self](void (ShopUIPage::*fn)()) {
        return [self, fn] {
            if (ShopUIPage* s = self.Get()) (s->*fn)();
        };
    };
    if (UnlockRandomButton* u = unlockBtn.Get(); u && u->btn) {
        // Earlier listeners are cleared first, so one tap leads to one call of the handler.
        u->btn->onClick.RemoveAllListeners();
        u->btn->onClick.AddListener(on(&ShopUIPage::OnUnlockRandomClick));
    }
    if (FreeCoinButton* f = freeCoinBtn.Get(); f && f->btn) {
        f->btn->onClick.RemoveAllListeners();
        f->btn->onClick.AddListener(on(&ShopUIPage::OnFreeCoinClick));
    }
    if (MiddleLeftButton* l = leftBtn.Get(); l && l->btn) {
        l->btn->onClick.RemoveAllListeners();
        l->btn->onClick.AddListener(on(&ShopUIPage::OnLeftClick));
    }
    if (MiddleRightButton* r = rightBtn.Get(); r && r->btn) {
        r->btn->onClick.RemoveAllListeners();
        r->btn->onClick.AddListener(on(&ShopUIPage::OnRightClick));
    }
    // The back button switches the page off itself; the session is told so it closes the shop.
    if (BackButton* back = backBtn.Get(); back && back->btn)
        back->btn->onClick.AddListener([self] {
            // Closed comes before the event because a listener may open the page again at once; in
            // the other order, Closed would shut what was just opened.
            if (ShopUIPage* s = self.Get()) {
                s->Closed();
                s->backPressed_.Invoke();
            }
        });
    for (const auto& t : tabButton) {
        UpperTabButton* tab = t.Get();
        if (!tab || !tab->btn) continue;
        Ref<UpperTabButton> tabRef(tab);
        tab->btn->onClick.RemoveAllListeners();
        tab->btn->onClick.AddListener([self, tabRef] {
            if (ShopUIPage* s = self.Get()) s->ClickOnTab(tabRef.Get(), true);
        });
        BuyItemMasterPage* master = tab->targetMasterPage.Get();
        PagedScrollView* view = master ? master->scrollView.Get() : nullptr;
        // A tab without a paged view still answers taps; it only goes without the paging listeners
        // below.
        if (!view) continue;
        Ref<BuyItemMasterPage> masterRef(master);
        // The three view events share one handler. Only this one passes landed as true, so only a
        // page change is recorded as the page reached; the start of a scroll passes −1 because it
        // has no page to report.
        view->onPageChanged.AddListener([self, masterRef](int page) {
            if (ShopUIPage* s = self.Get()) s->OnPageEvent(masterRef.Get(), true, page);
        });
        view->onChangeStarted.AddListener([self, masterRef] {
            if (ShopUIPage* s = self.Get()) s->OnPageEvent(masterRef.Get(), false, -1);
        });
        view->onChangeEnded.AddListener([self, masterRef](int page) {
            if (ShopUIPage* s = self.Get()) s->OnPageEvent(masterRef.Get(), false, page);
        });
    }
    // Runs on each sub page event, even when old and new are the same page. With no current sub
    // page the info text keeps its last wording.
    onChangeSubPage.Add([self](BuyItemSubPage*, BuyItemSubPage* now) {
        ShopUIPage* s = self.Get();
        if (!s) return;
        if (Text* info = s->subPageInfoText.Get(); info && now)
            info->text = std::string(SubPageInfoText(now->subType));
        s->RefreshButtons();
    });
    // Reads the current master page from the field, not from the arguments, so the field must be
    // set before the event is raised.
    onChangeMasterPage.Add([self](BuyItemMasterPage*, BuyItemMasterPage*) {
        ShopUIPage* s = self.Get();
        if (!s) return;
        s->ShowSelectedInPreview();
        s->RefreshButtons();
    });
}

// ---- the session's calls -------------------------------------------------------------------------

void ShopUIPage::InitialiseProducts() {
    std::vector<IProductTile*> tiles;
    // Empty slots go in as null instead of being skipped, so positions in this list match those in
    // allProductButtons.
    for (const auto& t : allProductButtons) tiles.push_back(t.Get());
    catalogue_.Init(tiles);
    if (UnlockWithKeyDescription* keys = unlockWithKey.Get()) keys->Init();
    if (UnlockAsYouGoDescription* play = unlockAsYouGo.Get()) play->Init();
    for (const auto& t : allProductButtons)
        if (BuyItemButton* b = t.Get()) b->InitItem();
}

void ShopUIPage::RefreshProducts() {
    RefreshAllTiles();
}

// An index out of range or an empty slot returns the default status. A tile without a sub page
// reports its ownership and leaves the cost and page kind at their defaults.
ShopButtonStatus ShopUIPage::ProductButton(int index) const {
    ShopButtonStatus status;
    if (index < 0 || index >= ProductButtonCount()) return status;
    const BuyItemButton* tile = allProductButtons[static_cast<size_t>(index)].Get();
    if (!tile) return status;
    status.unlockedOrSelected = tile->IsOwnedState();
    if (const BuyItemSubPage* sub = tile->HolderSubPage()) {
        status.onNormalSubPage = sub->subType == SubPageType::Normal;
        status.unlockCoinCost = sub->unlockCoinCost;
    }
    return status;
}

// Sets the balance and the text together, with no counting animation. The unlock and free-coin
// buttons are not re-evaluated here; that takes RefreshButtons.
void ShopUIPage::UpdateCoin(int64_t coins) {
    coinNumber = coins;
    ShowCoinText(coins);
}

void ShopUIPage::SetAdvertisement(std::function<void()> call, std::function<bool()> availability) {
    videoAdCall = std::move(call);
    adAvailability = std::move(availability);
}

// Asks for an ad on behalf of a tile, or for the free coins when tile is null. The session's call
// is tried first, then the ads facade; with neither, the request fails at once through
// VideoAdCompletion, so the result takes the same path in each case.
void ShopUIPage::RequestRewardedAdFor(BuyItemButton* tile) {
    // Stored before any call goes out, since VideoAdCompletion reads it to decide whom the result
    // belongs to.
    adTile_ = tile;
    if (videoAdCall) {
        videoAdCall();
        return;
    }
    // No session to ask: the ads facade directly.
    if (AdManager* ads = AdManager::Instance()) {
        Ref<ShopUIPage> self(this);
        ads->ShowRewardedWithCallback()
            .OnRewardedAdHidden([self](auto&, auto&) {
                if (ShopUIPage* s = self.Get()) s->VideoAdCompletion(true);
            })
            .OnRewardedAdDisplayFailed([self](auto&, auto&, auto&) {
                if (ShopUIPage* s = self.Get()) s->VideoAdCompletion(false);
            });
        return;
    }
    VideoAdCompletion(false);
}

void ShopUIPage::VideoAdCompletion(bool success) {
    // An ad tile's ad: the result is the tile's.
    if (adTile_) {
        BuyItemButton* tile = adTile_.Get();
        // Cleared before the tile is told, so a new request the tile makes from OnAdResult is not
        // wiped out afterwards.
        adTile_ = nullptr;
        tile->OnAdResult(success);
        return;
    }
    if (success) {
        const BuyItemSubPage* sub = CurrentSubPage();
        // The reward is that of the sub page current when the ad ends, or 0 when there is none.
        const int64_t reward = sub ? sub->freeCoinReward : 0;
        if (IsRoutineRunning(coinFlight_)) StopRoutine(coinFlight_);
        coinFlight_ = StartRoutine(CoinFlight(reward));
    }
    RefreshButtons();
    // Tabs and arrows come back whether or not the ad succeeded, but the back button stays off
    // while a roulette or coin flight is running.
    SetControlsInteractable(true, true, !RouletteRunning() && !CoinFlightRunning());
    UpdateLeftRightButtons();
}

// Stage and root are switched on before Opened, which selects a tab and shows the selected product
// in the preview.
void ShopUIPage::ShowPage() {
    if (GameObject* stage = previewStage.Get()) stage->SetActive(true);
    if (GameObject* root = pageRoot.Get()) root->SetActive(true);
    Opened();
}

// Closed goes first, so routines are stopped and lights restored before the objects are switched
// off.
void ShopUIPage::HidePage() {
    Closed();
    if (GameObject* root = pageRoot.Get()) root->SetActive(false);
    if (GameObject* stage = previewStage.Get()) stage->SetActive(false);
}

// ---- opening and closing -------------------------------------------------------------------------

void ShopUIPage::Opened() {
    if (InBootScene()) return;
    // Routines left from an earlier opening would go on changing buttons and pages under the fresh
    // state set below.
    StopAllRoutines();
    open_ = true;
    if (BackButton* back = backBtn.Get(); back && back->btn) back->btn->SetInteractable(true);
    // Looked up once and then kept, so Closed can switch the same light back on.
    if (!gameLight)
        if (GameObject* g = GameObject::FindWithTag("g_light")) gameLight = g->GetComponent<Light>();
    // The comparison covers the case where the tagged light is the shop's own, which must stay
    // lit.
    if (Light* l = gameLight.Get(); l && l != shopLight.Get()) {
        l->SetEnabled(false);
        l->GetGameObject()->SetActive(false);
    }
    if (Light* l = shopLight.Get()) {
        l->GetGameObject()->SetActive(true);
        l->SetEnabled(true);
    }
    ResetCoinHud();
    RefreshAllTiles();
    SetControlsInteractable(true, true, true);
    ShowHolder(leftBtn, false);
    ShowHolder(rightBtn, true);
    for (const auto& t : tabButton)
        if (UpperTabButton* tab = t.Get()) tab->GetGameObject()->SetActive(true);
    // Passed as not tapped: opening the page gives no tab haptic, and the scroll to the remembered
    // pages is started once, further down, instead of here as well.
    if (!tabButton.empty()) ClickOnTab(tabButton.front().Get(), false);
    RefreshButtons();
    ShowSelectedInPreview();
    scrollLater_ = StartRoutine(ScrollToRememberedLater());
    onOpened.Invoke();
}

void ShopUIPage::Closed() {
    // Makes a second call harmless: the back button already runs Closed, and HidePage may follow
    // it.
    if (!open_) return;
    open_ = false;
    StopAllRoutines();
    // Tried again because no light may have been found when the page opened.
    if (!gameLight)
        if (GameObject* g = GameObject::FindWithTag("g_light")) gameLight = g->GetComponent<Light>();
    if (Light* l = gameLight.Get()) {
        l->GetGameObject()->SetActive(true);
        l->SetEnabled(true);
        // When both names point to one light it is left on, or the level would lose the light just
        // restored.
        if (Light* s = shopLight.Get(); s && s != l) s->SetEnabled(false);
    }
    // A coin flight stopped above never reaches its own clean-up, so its clone is destroyed here.
    for (const auto& c : disposableCoins)
        if (GameObject* go = c.Get()) Destroy(go);
    disposableCoins.clear();
}

// Waits one frame, then moves each tab's view to its remembered page, not just the current one, so
// cart and skin tabs are both in place. The resulting page events may arrive for a master page
// that is not current, a case OnPageEvent handles.
Routine ShopUIPage::ScrollToRememberedLater() {
    co_await NextFrame();
    for (const auto& t : tabButton) {
        UpperTabButton* tab = t.Get();
        BuyItemMasterPage* master = tab ? tab->targetMasterPage.Get() : nullptr;
        PagedScrollView* view = master ? master->scrollView.Get() : nullptr;
        if (!view) continue;
        view->GoToPage(master->isItForCart ? SelectedSubPageForCart() : SelectedSubPageForCharacter());
    }
    UpdateLeftRightButtons();
}

// ---- tabs and paging -----------------------------------------------------------------------------

BuyItemMasterPage* ShopUIPage::CurrentMasterPage() const {
    return currentMasterPage.Get();
}

BuyItemSubPage* ShopUIPage::CurrentSubPage() const {
    return currentSubPage.Get();
}

// Makes tab the current one and shows its master page. A null tab is ignored. When tapped is true,
// a change of tab gives a haptic and the views return to their remembered pages.
void ShopUIPage::ClickOnTab(UpperTabButton* tab, bool tapped) {
    if (!tab) return;
    if (tapped && tab != currentTab.Get()) Haptic::UIVive();
    for (const auto& t : tabButton) {
        UpperTabButton* other = t.Get();
        // The chosen tab is left out, so its page is not switched off and on again when it is
        // tapped twice.
        if (!other || other == tab) continue;
        other->SetSelectedLook(false);
        if (BuyItemMasterPage* m = other->targetMasterPage.Get()) {
            m->GetGameObject()->SetActive(false);
            if (GameObject* dots = m->paginationRoot.Get()) dots->SetActive(false);
        }
    }
    // Read before the field is overwritten, since the change event reports both the old and the
    // new page.
    BuyItemMasterPage* previous = currentMasterPage.Get();
    BuyItemMasterPage* master = tab->targetMasterPage.Get();
    currentTab = tab;
    if (master) {
        master->GetGameObject()->SetActive(true);
        // The sub pages lie side by side in one scroller, so all of them must be active, not just
        // the one in view.
        for (const auto& s : master->subPages)
            if (BuyItemSubPage* sub = s.Get()) sub->GetGameObject()->SetActive(true);
        if (GameObject* dots = master->paginationRoot.Get()) dots->SetActive(true);
        master->UpdateDots();
    }
    currentMasterPage = master;
    // At this point currentSubPage still belongs to the old tab. Buttons refreshed by this event
    // use the old sub page and are corrected by the sub page event and the refresh below.
    onChangeMasterPage.Invoke(previous, master);
    tab->SetSelectedLook(true);
    BuyItemSubPage* previousSub = currentSubPage.Get();
    // Read from the view as it stands now. If the remembered page differs, the later scroll brings
    // the correction through OnPageEvent.
    currentSubPage = master ? master->SubPageAtCurrentPage() : nullptr;
    onChangeSubPage.Invoke(previousSub, currentSubPage.Get());
    UpdateLeftRightButtons();
    ShowSelectedInPreview();
    RefreshButtons();
    if (master)
        for (const auto& t : master->allProductButtons)
            if (BuyItemButton* b = t.Get()) b->ProductRefresh();
    if (tapped) scrollLater_ = StartRoutine(ScrollToRememberedLater());
}

// Handles the start, the end and the page change of a scroll. Only the current master page may
// change the current sub page and dots; a landed page is recorded for either kind of master page.
void ShopUIPage::OnPageEvent(BuyItemMasterPage* master, bool landed, int page) {
    if (!master) return;
    if (master == currentMasterPage.Get()) {
        BuyItemSubPage* previous = currentSubPage.Get();
        currentSubPage = master->SubPageAtCurrentPage();
        onChangeSubPage.Invoke(previous, currentSubPage.Get());
        master->UpdateDots();
    }
    if (landed && page >= 0) {
        (master->isItForCart ? CurrentCartSubPage : CurrentCharacterSubPage) = page;
        WasThereAnyChangeInSubPageScrollState = true;
    }
    UpdateLeftRightButtons();
}

// Shows the arrows that fit the position. With 3 pages, page 0 shows right only, page 1 shows
// both, and page 2 shows left only.
void ShopUIPage::UpdateLeftRightButtons() {
    const BuyItemMasterPage* master = currentMasterPage.Get();
    const PagedScrollView* view = master ? master->scrollView.Get() : nullptr;
    const int p = view ? view->CurrentPage() : 0;
    const int last = view ? view->PageCount() - 1 : 0;
    if (p != 0 && p == last) {
        ShowHolder(rightBtn, false);
        ShowHolder(leftBtn, true);
    } else {
        ShowHolder(leftBtn, p != 0);
        ShowHolder(rightBtn, true);
    }
}

void ShopUIPage::OnLeftClick() {
    Haptic::UIVive();
    if (BuyItemMasterPage* m = currentMasterPage.Get())
        if (PagedScrollView* v = m->scrollView.Get()) v->PreviousPage();
    // The arrows are updated straight from the view here, and again by each paging event that
    // follows.
    UpdateLeftRightButtons();
}

void ShopUIPage::OnRightClick() {
    Haptic::UIVive();
    if (BuyItemMasterPage* m = currentMasterPage.Get())
        if (PagedScrollView* v = m->scrollView.Get()) v->NextPage();
    UpdateLeftRightButtons();
}

// ---- tiles ---------------------------------------------------------------------------------------

void ShopUIPage::RefreshAllTiles() {
    for (const auto& t : allProductButtons)
        if (BuyItemButton* b = t.Get()) b->ProductRefresh();
}

// With nothing Selected on the current master page, the preview keeps what it was showing.
void ShopUIPage::ShowSelectedInPreview() {
    const BuyItemMasterPage* master = currentMasterPage.Get();
    if (!master) return;
    if (BuyItemButton* selected = master->SelectedTile()) selected->SetPreview();
}

// The first tile with this ID wins if several share it; null means the shop has no tile for the
// product.
BuyItemButton* ShopUIPage::FindTile(const std::string& productID) const {
    for (const auto& t : allProductButtons)
        if (BuyItemButton* b = t.Get(); b && b->ProductID() == productID) return b;
    return nullptr;
}

// Equips a product won outside the normal tap. Its tile becomes the Selected one on its master
// page, and its sub page is stored so the next scroll to the remembered page lands on it.
void ShopUIPage::SelectWonProduct(const std::string& productID) {
    BuyItemButton* tile = FindTile(productID);
    if (!tile) {
        // A product without a tile can still be equipped; there is just nothing to redraw.
        Kart::SetProductItem(productID);
        return;
    }
    tile->SetState(UIFState::Selected);
    RefreshAllTiles();
    if (BuyItemMasterPage* master = tile->HolderMasterPage()) {
        // IndexOf gives −1 for a sub page that is not listed; clamping stores page 0 instead of an
        // invalid one.
        const int index = std::max(0, master->IndexOf(tile->HolderSubPage()));
        if (tile->IsItCart())
            SetSelectedSubPageForCart(index);
        else
            SetSelectedSubPageForCharacter(index);
        // The tile was selected before the others were cleared, so two tiles can be Selected until
        // this line; the second refresh redraws them afterwards.
        master->DeselectOthers(tile);
    }
    RefreshAllTiles();
    Kart::SetProductItem(productID);
}

// ---- the unlock-random and free-coin buttons -----------------------------------------------------

void ShopUIPage::SetUnlockRandomLooks(bool usable) {
    // Plain-colour pictures keep their colour and only fade: white (or half-clear white) times it.
    for (Graphic* g :
         {static_cast<Graphic*>(unlockRandomTxt.Get()), static_cast<Graphic*>(unlockRandomCoinNumTxt.Get()),
          static_cast<Graphic*>(unlockRandomBtnImage.Get()),
          static_cast<Graphic*>(unlockRandomBtnCoinImage.Get())})
        if (g) g->color.a = usable ? 1.0f : 0.5f;
    if (UnlockRandomButton* u = unlockBtn.Get())
        if (ScaleTweener* pulse = u->pulse.Get()) {
            // Started only when idle, since this runs on each refresh and a pulse already under
            // way should carry on undisturbed.
            if (usable && !pulse->IsPulsing())
                pulse->StartEffect();
            else if (!usable)
                pulse->StopEffect();
        }
}

void ShopUIPage::DimUnlockRandom() {
    SetButtonInteractable(unlockBtn, false);
    SetUnlockRandomLooks(false);
}

// Updates the price, visibility and state of the unlock button, and returns whether an unlock can
// be bought now. Without a current sub page the button is left as it is and the answer is false.
bool ShopUIPage::RefreshUnlockRandomButton() {
    const BuyItemSubPage* sub = currentSubPage.Get();
    UnlockRandomButton* u = unlockBtn.Get();
    if (sub && u)
        if (Text* t = u->coinNumTxt.Get()) t->text = std::to_string(sub->unlockCoinCost);
    if (!sub) return false;
    // Random unlocks exist on Normal sub pages only, so elsewhere the whole button disappears
    // instead of being dimmed.
    if (sub->subType != SubPageType::Normal) {
        ShowHolder(unlockBtn, false);
        return false;
    }
    ShowHolder(unlockBtn, true);
    const bool anyLocked = std::any_of(sub->allProductButtons.begin(), sub->allProductButtons.end(),
                                       [](const auto& t) { return t && t->State() == UIFState::Locked; });
    // An exact balance is enough: at a cost of 1500, 1500 coins enable the button and 1499 do not.
    const bool usable = anyLocked && coinNumber >= sub->unlockCoinCost;
    SetButtonInteractable(unlockBtn, usable);
    SetUnlockRandomLooks(usable);
    return usable;
}

// Returns whether the free-coin button can be used. Unlike the unlock button, it is shown even
// without a current sub page, and is hidden only on sub pages that are not Normal.
bool ShopUIPage::RefreshFreeCoinButton() {
    const BuyItemSubPage* sub = currentSubPage.Get();
    FreeCoinButton* f = freeCoinBtn.Get();
    if (sub && f)
        if (Text* t = f->coinNumTxt.Get()) t->text = "+" + std::to_string(sub->freeCoinReward);
    if (sub && sub->subType != SubPageType::Normal) {
        ShowHolder(freeCoinBtn, false);
        return false;
    }
    ShowHolder(freeCoinBtn, true);
    // With no availability check set, an ad is assumed to be available.
    const bool usable = !adAvailability || adAvailability();
    SetButtonInteractable(freeCoinBtn, usable);
    return usable;
}

// Switches the page's controls in one call, except the unlock button, which has its own refresh
// and DimUnlockRandom.
void ShopUIPage::SetControlsInteractable(bool tabsAndArrows, bool freeCoin, bool back) {
    SetButtonInteractable(leftBtn, tabsAndArrows);
    SetButtonInteractable(rightBtn, tabsAndArrows);
    for (const auto& t : tabButton)
        if (UpperTabButton* tab = t.Get(); tab && tab->btn) tab->btn->SetInteractable(tabsAndArrows);
    // True does not force the button on; it lets the refresh decide, so the ad check still counts.
    // False switches it off outright.
    if (freeCoin)
        RefreshFreeCoinButton();
    else
        SetButtonInteractable(freeCoinBtn, false);
    if (BackButton* b = backBtn.Get(); b && b->btn) b->btn->SetInteractable(back);
}

void ShopUIPage::OnUnlockRandomClick() {
    Haptic::UIVive();
    RefreshFreeCoinButton();
    // Checked again at the tap, because the balance or the tiles may have changed since the button
    // was last drawn.
    const bool usable = RefreshUnlockRandomButton();
    BuyItemSubPage* sub = currentSubPage.Get();
    if (!usable || !sub || RouletteRunning()) {
        DimUnlockRandom();
        return;
    }
    const int64_t oldBalance = coinNumber;
    // Both balances are fixed here and used when the winner is known. With 2000 coins and a cost
    // of 1500, the counter later runs from 2000 down to 500.
    const int64_t newBalance = coinNumber - sub->unlockCoinCost;
    std::vector<BuyItemButton*> candidates, owned;
    for (const auto& t : sub->allProductButtons) {
        BuyItemButton* b = t.Get();
        if (!b) continue;
        // Stricter than the button's own test, which counts any Locked tile: link tiles and those
        // that unlock by themselves are not given away by the roulette.
        if (b->State() == UIFState::Locked && !b->isLinkOpenType && !b->IsSelfUnlocking())
            candidates.push_back(b);
        if (b->IsOwnedState()) owned.push_back(b);
    }
    // Can happen with a usable button, when the Locked tiles left are all of the kinds excluded
    // above. Nothing is charged.
    if (candidates.empty()) {
        DimUnlockRandom();
        return;
    }
    BuyItemMasterPage* master = currentMasterPage.Get();
    PagedScrollView* view = master ? master->scrollView.Get() : nullptr;
    // Snapping stays suspended for the whole roulette; the callback below switches it back on.
    if (view) view->SetSnappingSuspended(true);
    auto freeze = [](const std::vector<BuyItemButton*>& tiles, bool frozen) {
        for (BuyItemButton* b : tiles)
            if (auto* s = b->GetComponent<shop::Selectable>()) s->isInputFrozen = frozen;
    };
    // Owned tiles would otherwise take a tap and change the selection during the spin. The
    // candidates are frozen in ChoseSelectableRandom.
    freeze(owned, true);
    // The callback runs many frames later, so it keeps Refs, which can be tested, and not the raw
    // pointers gathered above.
    std::vector<Ref<BuyItemButton>> ownedRefs(owned.begin(), owned.end());
    Ref<PagedScrollView> viewRef(view);
    Ref<ShopUIPage> self(this);
    // The price is taken once, when the winner is known.
    ChoseSelectableRandom(master, candidates,
                          [self, oldBalance, newBalance, viewRef, ownedRefs](BuyItemButton*) {
                              ShopUIPage* s = self.Get();
                              if (!s) return;
                              // The balance drops at once, while coinNumForUINow starts at the old
                              // value and counts down over 0.3 seconds for show.
                              s->coinNumber = newBalance;
                              s->coinNumForUINow = oldBalance;
                              // An earlier count still running would write to the same counter and
                              // make the text jump between two values.
                              s->countUp_.Kill();
                              s->countUp_ = Tweens::To([s] { return s->coinNumForUINow; },
                                                       [s](int64_t v) {
                                                           s->coinNumForUINow = v;
                                                           s->ShowCoinText(v);
                                                       },
                                                       newBalance, 0.3f)
                                                .OnComplete([s] { s->ResetCoinHud(); })
                                                .SetLink(s);
                              if (PagedScrollView* v = viewRef.Get()) v->SetSnappingSuspended(false);
                              for (const auto& o : ownedRefs)
                                  if (BuyItemButton* b = o.Get())
                                      if (auto* sel = b->GetComponent<shop::Selectable>())
                                          sel->isInputFrozen = false;
                              // Roulette refreshed the buttons while coinNumber was still the old
                              // balance. This refresh judges by the new one: 500 coins left
                              // against a cost of 1500 dims the unlock button.
                              s->RefreshButtons();
                          });
}

// Prepares the tiles and controls, then starts the roulette. An empty list returns without calling
// onFinallySelected, so a caller that set something up for the spin must rule that case out first,
// as OnUnlockRandomClick does.
void ShopUIPage::ChoseSelectableRandom(BuyItemMasterPage* master, std::vector<BuyItemButton*> candidates,
                                       std::function<void(BuyItemButton*)> onFinallySelected) {
    std::erase(candidates, nullptr);
    if (candidates.empty()) return;
    if (master)
        for (const auto& t : master->allProductButtons)
            if (BuyItemButton* b = t.Get(); b && b->State() == UIFState::Selected) b->SetMarkerShown(false);
    std::vector<Ref<BuyItemButton>> refs;
    for (BuyItemButton* b : candidates) {
        if (auto* s = b->GetComponent<shop::Selectable>()) s->isInputFrozen = true;
        refs.emplace_back(b);
    }
    DimUnlockRandom();
    // The back button is locked too, so the page can't be left by it before the winner is settled.
    SetControlsInteractable(false, false, false);
    roulette_ =
        StartRoutine(Roulette(Ref<BuyItemMasterPage>(master), std::move(refs), std::move(onFinallySelected)));
}

// Moves a marker at random over the candidates, faster and faster, until the time is up; the last
// one marked wins. It then settles the other tiles, releases the controls and reports the winner.
// A single candidate wins without a spin.
Routine ShopUIPage::Roulette(Ref<BuyItemMasterPage> master, std::vector<Ref<BuyItemButton>> candidates,
                             std::function<void(BuyItemButton*)> onFinallySelected) {
    const float effectTime = RouletteEffectTime(static_cast<int>(candidates.size()));
    // The pause between steps, shrunk by the tween from 0.3 to 0.02 seconds within 2.5 seconds. It
    // is a member because the tween changes it while this routine is suspended.
    stepDelay_ = 0.3f;
    float stepTimer = 0, totalTimer = 0;
    speedUp_.Kill();
    ShopUIPage* self = this;
    speedUp_ = Tweens::To([self] { return self->stepDelay_; }, [self](float v) { self->stepDelay_ = v; },
                          0.02f, 2.5f)
                   .SetLink(this);
    BuyItemButton* winner = nullptr;
    for (;;) {
        if (candidates.size() == 1) {
            winner = candidates.front().Get();
            break;
        }
        stepTimer += Time::DeltaTime();
        totalTimer += Time::DeltaTime();
        if (stepTimer >= stepDelay_) {
            stepTimer = 0;
            // Each step draws from all candidates, so the same tile may come up twice in a row.
            const int pick = Random::Range(0, static_cast<int>(candidates.size()));
            for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
                BuyItemButton* b = candidates[static_cast<size_t>(i)].Get();
                if (!b) continue;
                // All candidates are rewritten on each step, which also clears the marker and
                // colour of the previous pick.
                b->SetMarkerShown(i == pick);
                b->SetPictureColor(i == pick ? Color::White() : kDimmedControl);
            }
            winner = candidates[static_cast<size_t>(pick)].Get();
            Haptic::UIVive();
        }
        // Tested after the step, so a pick made in the final frame still counts.
        if (totalTimer < effectTime) {
            co_await NextFrame();
            continue;
        }
        break;
    }
    // Needed when the picked tile has since been destroyed. The last candidate still alive then
    // wins.
    if (!winner)
        for (const auto& c : candidates)
            if (BuyItemButton* b = c.Get()) winner = b;
    if (winner) {
        if (BuyItemMasterPage* m = master.Get())
            for (const auto& t : m->allProductButtons) {
                BuyItemButton* b = t.Get();
                if (!b || b == winner) continue;
                // Puts the other tiles into their final look: the old selection becomes Normal,
                // owned tiles get full colour back, and Locked ones are dimmed, including the
                // candidates that lost.
                switch (b->State()) {
                    case UIFState::Selected:
                        b->SetState(UIFState::Normal);
                        b->SetPictureColor(Color::White());
                        break;
                    case UIFState::Normal:
                        b->SetPictureColor(Color::White());
                        break;
                    case UIFState::Locked:
                        b->SetPictureColor(kDimmedControl);
                        break;
                    case UIFState::Hidden:
                        break;
                }
            }
        // Set after the loop has cleared the old selection, so the page never holds two Selected
        // tiles.
        winner->SetState(UIFState::Selected);
        winner->SetPictureColor(Color::White());
    }
    // The winner is among these, and the losers must be released as well. Owned tiles are released
    // by the caller's callback.
    for (const auto& c : candidates)
        if (BuyItemButton* b = c.Get())
            if (auto* s = b->GetComponent<shop::Selectable>()) s->isInputFrozen = false;
    co_await NextFrame();
    Haptic::UIVive();
    RefreshButtons();
    SetControlsInteractable(true, true, true);
    UpdateLeftRightButtons();
    // Reported last, so the callback's price and button refresh are not overwritten by the ones
    // above.
    if (onFinallySelected && winner) onFinallySelected(winner);
}

// ---- free coins ----------------------------------------------------------------------------------

void ShopUIPage::OnFreeCoinClick() {
    Haptic::UIVive();
    RefreshUnlockRandomButton();
    if (!RefreshFreeCoinButton()) return;
    // A tile left from an earlier request would receive this ad's result in place of the coin
    // reward.
    adTile_ = nullptr;
    if (!adAvailability || adAvailability()) {
        if (videoAdCall)
            videoAdCall();
        else
            RequestRewardedAdFor(nullptr);
    }
    DimUnlockRandom();
    // Tabs, arrows and both coin buttons are locked while the ad is pending, but the back button
    // stays usable. VideoAdCompletion turns tabs and arrows on again.
    SetControlsInteractable(false, false, true);
}

// Flies a copy of the coin effect to the counter while the text counts up, and adds the reward to
// coinNumber at the end. Without the effect or its RectTransform the counting goes on unchanged.
Routine ShopUIPage::CoinFlight(int64_t reward) {
    if (BackButton* b = backBtn.Get(); b && b->btn) b->btn->SetInteractable(false);
    const int64_t start = coinNumber;
    const int64_t target = start + reward;
    GameObject* clone = nullptr;
    if (GameObject* effect = coinEffect.Get()) {
        Transform* parent = effect->GetTransform()->Parent();
        clone = Instantiate(effect, parent);
        // The identity rotation, with w given first.
        clone->GetTransform()->SetLocalRotation(Quaternion(1, 0, 0, 0));
        clone->GetTransform()->SetLocalScale(Vector3(1));
        clone->SetActive(true);
        // Listed so that Closed can destroy the clone if the routine is stopped halfway.
        disposableCoins.emplace_back(clone);
    }
    ResetCoinHud();
    // The coins arrive one after another over the flight; the counter follows their share.
    constexpr int kCoins = 10;
    // Ten steps in 0.8 seconds make one step every 0.08 seconds.
    constexpr float kFlight = 0.8f;
    RectTransform* flyer = clone ? clone->GetComponent<RectTransform>() : nullptr;
    const RectTransform* button = freeCoinBtn ? freeCoinBtn->GetComponent<RectTransform>() : nullptr;
    const RectTransform* counter =
        coinHUD ? coinHUD->GetGameObject()->GetComponent<RectTransform>() : nullptr;
    const Vector2 from = button ? button->CanvasPosition() : Vector2(0);
    // With no counter to aim at, the clone stays at its starting point.
    const Vector2 to = counter ? counter->CanvasPosition() : from;
    float t = 0;
    int arrived = 0;
    while (arrived < kCoins) {
        co_await NextFrame();
        t += Time::DeltaTime();
        if (flyer) flyer->SetCanvasPosition(glm::mix(from, to, std::min(1.0f, t / kFlight)));
        // A slow frame may jump several steps at once, which then share one haptic and one text
        // update. The cap at 10 is what ends the loop after a very long frame.
        const int now = std::min(kCoins, static_cast<int>(t / kFlight * kCoins));
        if (now == arrived) continue;
        arrived = now;
        Haptic::Coin2DVive();
        const double share = static_cast<double>(arrived) / kCoins;
        // From 600 coins with a reward of 1000, half the flight gives 5 steps and shows 1100. The
        // last step uses target itself, so rounding in the fraction can't leave the text short.
        ShowCoinText(share > 0.99
                         ? target
                         : start + static_cast<int64_t>(share * static_cast<double>(target - start)));
    }
    ResetCoinHud();
    // Until here the balance was unchanged and only the text ran ahead, so the refresh below is
    // the first to count the reward.
    coinNumber = target;
    ShowCoinText(coinNumber);
    if (clone) {
        // Taken off the list before it is destroyed, so the list holds only clones that Closed
        // still has to deal with.
        std::erase_if(disposableCoins, [clone](const Ref<GameObject>& r) { return r.Get() == clone; });
        Destroy(clone);
    }
    RefreshButtons();
    SetControlsInteractable(true, true, true);
    UpdateLeftRightButtons();
}

// ---- coin text -----------------------------------------------------------------------------------

void ShopUIPage::ShowCoinText(int64_t coins) {
    if (Text* t = coinNumText.Get()) t->text = LongExt::GetCoinUIString(coins);
}

// Puts the counter back to no rotation and full size, so a scale or turn left by an interrupted
// effect does not stay. Its position is not touched.
void ShopUIPage::ResetCoinHud() {
    if (Transform* hud = coinHUD.Get()) {
        hud->SetLocalRotation(Quaternion(1, 0, 0, 0));
        hud->SetLocalScale(Vector3(1));
    }
}

}  // namespace kl
