/*
 * Runs one shop tile: it keeps the product's state in the preference store and turns that state
 * into ownership, the equipped product and the tile's looks. Awake works out the product id and
 * builds the visuals that InitItem then uses when it restores the stored state. Later changes go
 * through SetState, which refreshes the tile and then stores the state. Tiles that unlock
 * themselves get a click handler in InitItem, and their clicks and ad results can end in
 * BecomeTheSelectedOne, which also updates the other tiles.
 */
#include "shop/BuyItemButton.h"

#include "game/effects/Haptic.h"
#include "game/karts/Kart.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/Browser.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "shop/Preview.h"
#include "shop/ShopPages.h"
#include "shop/ShopUIPage.h"

namespace kl {

KL_REGISTER_TYPE(BuyItemButton, "BuyItemButton") {
    b.Field("state", &BuyItemButton::state)
        .Field("isItCart", &BuyItemButton::isItCart)
        .Field("cartIfApplicable", &BuyItemButton::cartIfApplicable)
        .Field("characterIfApplicable", &BuyItemButton::characterIfApplicable)
        .Field("useObjectNameAsProductID", &BuyItemButton::useObjectNameAsProductID)
        .Field("independentInteractible", &BuyItemButton::independentInteractible)
        .Field("isLinkOpenType", &BuyItemButton::isLinkOpenType)
        .Field("redirectLink", &BuyItemButton::redirectLink)
        .Field("isItAdWatchType", &BuyItemButton::isItAdWatchType)
        .Field("adWatchTotalCount", &BuyItemButton::adWatchTotalCount)
        .Field("adCountTxt", &BuyItemButton::adCountTxt)
        .Field("objectsToAppearAfterLinkOpen", &BuyItemButton::objectsToAppearAfterLinkOpen)
        .Field("objectsToDisappearAfterLinkOpen", &BuyItemButton::objectsToDisappearAfterLinkOpen)
        .Field("objectsToAppearAfterAdWatch", &BuyItemButton::objectsToAppearAfterAdWatch)
        .Field("objectsToDisappearAfterAdWatch", &BuyItemButton::objectsToDisappearAfterAdWatch)
        .Field("independentInteractibleTargetImage", &BuyItemButton::independentInteractibleTargetImage)
        .Field("selectedObject", &BuyItemButton::selectedObject)
        .Field("holderSubPage", &BuyItemButton::holderSubPage)
        .Field("preview", &BuyItemButton::preview)
        .Field("shop", &BuyItemButton::shop);
}

namespace {
const Color kDimmed(1, 1, 1, 0.3f);
}  // namespace

// The name must match exactly; with no active scene the answer is false, so tiles refresh as
// usual.
bool InBootScene() {
    const Scene* active = SceneManager::Current().GetActiveScene();
    return active && active->GetName() == "boot";
}

std::string BuyItemButton::GetProductID() const {
    return ProductIdOf(useObjectNameAsProductID, GetGameObject()->name, isItCart, cartIfApplicable,
                       characterIfApplicable);
}

BuyItemSubPage* BuyItemButton::HolderSubPage() const {
    return holderSubPage.Get();
}

BuyItemMasterPage* BuyItemButton::HolderMasterPage() const {
    const BuyItemSubPage* sub = holderSubPage.Get();
    return sub ? sub->holderMasterPage.Get() : nullptr;
}

// The authored reference wins; otherwise the registered IShopPage is looked up, and the cast gives
// null when that page is not a ShopUIPage. Callers must handle null.
ShopUIPage* BuyItemButton::Shop() const {
    if (ShopUIPage* s = shop.Get()) return s;
    return dynamic_cast<ShopUIPage*>(Implementers::Find<IShopPage>());
}

// A tile's own stage takes precedence over the shop's; null when neither is set.
Preview* BuyItemButton::PreviewStage() const {
    if (Preview* p = preview.Get()) return p;
    const ShopUIPage* s = Shop();
    return s ? s->preview.Get() : nullptr;
}

void BuyItemButton::Awake() {
    // Cached once, so renaming the object later does not move the tile to other preference keys.
    productId_ = GetProductID();
    BuildStateVisual();
}

void BuyItemButton::BuildStateVisual() {
    // The marker shows only while Selected; the picture is dimmed only while Locked.
    stateVisual.actionToDo =
        SelectionBit(SelectionAction::ShowHideObject) | SelectionBit(SelectionAction::ModifyColor);
    // The marker and picture references are copied here, so assigning those fields after Awake
    // does not change what the state visual drives.
    stateVisual.objectSelections.objects = {ObjectSelection{.selectedObject = selectedObject}};
    ColoredSelection picture;
    picture.graphic = Ref<Graphic>(independentInteractibleTargetImage.Get());
    picture.selectedColor = Color::White();
    picture.lockedColor = kDimmed;
    picture.hiddenColor = Color::White();
    stateVisual.selectableGraphics.coloredUIs = {picture};
    stateVisual.selectableGraphics.appearTweenDuration = 0;
    stateVisual.Init();
    // Written after Init, so white stands as the original colour even if Init fills that field
    // itself.
    stateVisual.selectableGraphics.coloredUIs[0].originalColor = Color::White();
}

void BuyItemButton::OnDestroy() {
    // The id is empty when neither Awake nor InitItem has run; writing then would put the state
    // under the bare key prefix, which belongs to no product.
    if (!productId_.empty()) Prefs::SetInt(ProductKeys::State(productId_), static_cast<int>(state));
}

// Setting the current state again does nothing at all: no refresh and no write. InitItem therefore
// assigns the field directly and calls ProductRefresh itself.
void BuyItemButton::SetState(UIFState value) {
    if (value == state) return;
    state = value;
    // Only a selection made after the sub page scroll state changed records a sub page, and carts
    // and characters each have their own record.
    if (value == UIFState::Selected && ShopUIPage::WasThereAnyChangeInSubPageScrollState) {
        if (isItCart)
            ShopUIPage::SetSelectedSubPageForCart(ShopUIPage::CurrentCartSubPage);
        else
            ShopUIPage::SetSelectedSubPageForCharacter(ShopUIPage::CurrentCharacterSubPage);
    }
    ProductRefresh();
    // Stored even in the boot scene, where the refresh above returns without doing anything.
    Prefs::SetInt(ProductKeys::State(productId_), static_cast<int>(state));
}

void BuyItemButton::SetPictureColor(const Color& color) {
    if (Image* img = independentInteractibleTargetImage.Get()) img->color = color;
}

void BuyItemButton::SetMarkerShown(bool shown) {
    if (GameObject* m = selectedObject.Get()) m->SetActive(shown);
}

// Applies the state beyond the tile's looks: Selected marks the product owned and passes it to
// Kart, Normal only marks it owned, and other states leave ownership as it is. Calling it
// repeatedly with the same state writes the same values again.
void BuyItemButton::ProductRefresh() {
    if (InBootScene()) return;
    stateVisual.ApplyChangeOnVisual(state);
    if (state == UIFState::Selected) {
        const ShopUIPage* s = Shop();
        // The stage changes only when this tile's master page is the one on display, so refreshing
        // a selected tile of another page does not replace the model in view. The first test
        // matters because two null pages would otherwise compare equal.
        if (s && s->CurrentMasterPage() && s->CurrentMasterPage() == HolderMasterPage())
            if (Preview* p = PreviewStage()) p->SetPreview(cartIfApplicable, characterIfApplicable, isItCart);
        MarkProductOwned(productId_);
        Kart::SetProductItem(productId_);
    } else if (state == UIFState::Normal) {
        MarkProductOwned(productId_);
    }
}

// Puts the product on the stage whatever the tile's state or page. The refresh that follows equips
// the product only if the tile is already Selected.
void BuyItemButton::SetPreview() {
    if (Preview* p = PreviewStage()) p->SetPreview(cartIfApplicable, characterIfApplicable, isItCart);
    ProductRefresh();
}

std::string BuyItemButton::AdCountText() const {
    return "GET " + std::to_string(adWatchCount) + "/" + std::to_string(adWatchTotalCount);
}

// Hiding comes second, so an object named in both lists ends up hidden. Empty references are
// skipped.
void BuyItemButton::ShowUnlockObjects(const std::vector<Ref<GameObject>>& appear,
                                      const std::vector<Ref<GameObject>>& disappear) {
    for (const auto& o : appear)
        if (GameObject* g = o.Get()) g->SetActive(true);
    for (const auto& o : disappear)
        if (GameObject* g = o.Get()) g->SetActive(false);
}

void BuyItemButton::InitItem() {
    // Covers a tile initialised before its Awake, since all the keys below are built from the id.
    if (productId_.empty()) productId_ = GetProductID();
    const int stored = Prefs::GetInt(ProductKeys::State(productId_), static_cast<int>(UIFState::Locked));
    // A stored number outside 0 to 3 is treated as Locked instead of being cast to a state that
    // does not exist.
    UIFState start = (stored >= 0 && stored <= 3) ? static_cast<UIFState>(stored) : UIFState::Locked;
    // Lets a tile authored as Normal or Selected start that way. With nothing stored the read
    // gives Locked, so a tile authored Selected writes Selected to its key and keeps it; a stored
    // Normal or Selected wins over the authored value.
    if (start == UIFState::Locked && (state == UIFState::Normal || state == UIFState::Selected)) {
        Prefs::SetInt(ProductKeys::State(productId_), static_cast<int>(state));
        start = state;
    }
    // The key already holds this state: the refresh at the end shows and applies it.
    state = start;

    if (IsSelfUnlocking()) {
        // The unlock objects' visibility is not stored, so it is rebuilt here from the restored
        // state.
        if (isLinkOpenType && IsOwnedState())
            ShowUnlockObjects(objectsToAppearAfterLinkOpen, objectsToDisappearAfterLinkOpen);
        if (isItAdWatchType) {
            if (IsOwnedState())
                ShowUnlockObjects(objectsToAppearAfterAdWatch, objectsToDisappearAfterAdWatch);
            adWatchCount = Prefs::GetInt(ProductKeys::AdWatchCount(productId_), 0);
            if (Text* t = adCountTxt.Get()) t->text = AdCountText();
        }
        Button* button = GetComponent<Button>();
        if (!button) button = GetGameObject()->AddComponent<Button>();
        button->targetGraphic = nullptr;
        // Clearing first keeps a repeated InitItem from stacking handlers, which would run one
        // click several times.
        button->onClick.RemoveAllListeners();
        Ref<BuyItemButton> self(this);
        // The handler holds a Ref and looks the tile up at click time, so it does nothing once the
        // reference is empty.
        button->onClick.AddListener([self] {
            if (BuyItemButton* t = self.Get()) t->OnSelfUnlockClick();
        });
        ownButton_ = button;
    }
    // Ownership is kept under a separate key from the state, so a product may be owned while its
    // tile still reads Locked or Hidden. Such a tile is raised to Normal, which also stores the
    // new state.
    if (IsProductOwned(productId_) && (state == UIFState::Locked || state == UIFState::Hidden))
        SetState(UIFState::Normal);
    ProductRefresh();
}

// This tile is selected first, then the master page deselects the others, and the shop refreshes
// last so that its tiles are redrawn from their final states.
void BuyItemButton::BecomeTheSelectedOne() {
    SetState(UIFState::Selected);
    if (BuyItemMasterPage* master = HolderMasterPage()) master->DeselectOthers(this);
    if (ShopUIPage* s = Shop()) s->RefreshAllTiles();
}

void BuyItemButton::OnSelfUnlockClick() {
    Haptic::UIVive();
    // Only a Locked tile unlocks itself; clicks in other states give the haptic pulse and nothing
    // more.
    if (state != UIFState::Locked) return;
    if (isLinkOpenType) {
        ShowUnlockObjects(objectsToAppearAfterLinkOpen, objectsToDisappearAfterLinkOpen);
        BecomeTheSelectedOne();
        Browser::OpenURL(redirectLink);
        return;
    }
    if (isItAdWatchType) {
        // Disabled until the result arrives, so a second press cannot request another ad
        // meanwhile. With no shop to ask, the request counts as failed at once and OnAdResult
        // enables the button again.
        if (Button* b = ownButton_.Get()) b->SetInteractable(false);
        if (ShopUIPage* s = Shop())
            s->RequestRewardedAdFor(this);
        else
            OnAdResult(false);
    }
}

// With a total of 2, the first success stores 1, shows "GET 1/2" and enables the button again; the
// second stores 2, unlocks and selects the tile, and leaves the button disabled. A failure changes
// no count and just allows another try.
void BuyItemButton::OnAdResult(bool success) {
    if (success) {
        ++adWatchCount;
        Prefs::SetInt(ProductKeys::AdWatchCount(productId_), adWatchCount);
        if (Text* t = adCountTxt.Get()) t->text = AdCountText();
        if (adWatchCount >= adWatchTotalCount) {
            ShowUnlockObjects(objectsToAppearAfterAdWatch, objectsToDisappearAfterAdWatch);
            BecomeTheSelectedOne();
        }
    }
    if (adWatchCount < adWatchTotalCount)
        if (Button* b = ownButton_.Get()) b->SetInteractable(true);
}

}  // namespace kl
