/*
 * Keeps shop tabs, pages and tiles in step: which sub page is current, which tile is Selected, and
 * how the dots and tabs look. The current page is read from the paged view on each call, so there
 * is no second copy to keep up to date. A tap runs through OnPointerClick to Select, which has the
 * master page deselect its other tiles before the tapped one becomes Selected. The registrations
 * bind field names to the members they fill.
 */
#include "shop/ShopPages.h"

#include "game/effects/Haptic.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PagedScrollView.h"
#include "platform/ui/Selectable.h"
#include "shop/BuyItemButton.h"

namespace kl {

KL_REGISTER_TYPE(BuyItemSubPage, "BuyItemSubPage") {
    b.Field("subType", &BuyItemSubPage::subType)
        .Field("freeCoinReward", &BuyItemSubPage::freeCoinReward)
        .Field("unlockCoinCost", &BuyItemSubPage::unlockCoinCost)
        .Field("holderMasterPage", &BuyItemSubPage::holderMasterPage)
        .Field("allProductButtons", &BuyItemSubPage::allProductButtons)
        .Field("allProductSelectables", &BuyItemSubPage::allProductSelectables);
}

KL_REGISTER_TYPE(BuyItemMasterPage, "BuyItemMasterPage") {
    b.Field("isItForCart", &BuyItemMasterPage::isItForCart)
        .Field("paginationRoot", &BuyItemMasterPage::paginationRoot)
        .Field("scrollView", &BuyItemMasterPage::scrollView)
        .Field("subPages", &BuyItemMasterPage::subPages)
        .Field("allProductButtons", &BuyItemMasterPage::allProductButtons)
        .Field("allProductSelectables", &BuyItemMasterPage::allProductSelectables);
}

KL_REGISTER_TYPE(UpperTabButton, "UpperTabButton") {
    b.Field("btn", &UpperTabButton::btn)
        .Field("selectedColor", &UpperTabButton::selectedColor)
        .Field("deselectedColor", &UpperTabButton::deselectedColor)
        .Field("targetGraphic", &UpperTabButton::targetGraphic)
        .Field("targetMasterPage", &UpperTabButton::targetMasterPage);
}

KL_REGISTER_TYPE(shop::Selectable, "Selectable") {
    b.Field("holderPage", &shop::Selectable::holderPage).Field("item", &shop::Selectable::item);
}

std::string_view SubPageInfoText(SubPageType type) {
    switch (type) {
        case SubPageType::Normal:
            return "UNLOCK FOR CASH";
        case SubPageType::UnlockWithKey:
            return "UNLOCK WITH KEY";
        case SubPageType::UnlockAsYouPlay:
            return "UNLOCK AS YOU PLAY";
        case SubPageType::VIP:
            return "VIP";
        case SubPageType::DailyBonus:
            return "Daily Bonus";
    }
    return "";
}

// Without a scroll view the answer is 0, so the first sub page counts as current.
int BuyItemMasterPage::CurrentPage() const {
    const PagedScrollView* view = scrollView.Get();
    return view ? view->CurrentPage() : 0;
}

// The page number and the list come from different objects, hence both bounds: with 3 sub pages,
// page 3 gives null. An empty slot gives null too.
BuyItemSubPage* BuyItemMasterPage::SubPageAtCurrentPage() const {
    const int page = CurrentPage();
    return page >= 0 && page < static_cast<int>(subPages.size()) ? subPages[static_cast<size_t>(page)].Get()
                                                                 : nullptr;
}

int BuyItemMasterPage::IndexOf(const BuyItemSubPage* page) const {
    for (size_t i = 0; i < subPages.size(); ++i)
        if (page && subPages[i].Get() == page) return static_cast<int>(i);
    return -1;
}

BuyItemButton* BuyItemMasterPage::SelectedTile() const {
    for (const auto& t : allProductButtons)
        if (BuyItemButton* b = t.Get(); b && b->State() == UIFState::Selected) return b;
    return nullptr;
}

// Passing null spares no Selected tile. Tiles in other states are left as they are.
void BuyItemMasterPage::DeselectOthers(const BuyItemButton* except) {
    for (const auto& t : allProductButtons)
        if (BuyItemButton* b = t.Get(); b && b != except && b->State() == UIFState::Selected)
            b->SetState(UIFState::Normal);
}

void BuyItemMasterPage::UpdateDots() {
    GameObject* row = paginationRoot.Get();
    if (!row) return;
    const int page = CurrentPage();
    int i = 0;
    for (const auto& child : row->Children()) {
        if (auto* img = child->GetComponent<Image>()) img->color.a = i == page ? 1.0f : 0.35f;
        // Children without an Image are counted too, so a child's position in the row is its page
        // number whatever it holds.
        ++i;
    }
}

void UpperTabButton::SetSelectedLook(bool selected) {
    if (Graphic* g = targetGraphic.Get()) g->color = selected ? selectedColor : deselectedColor;
}

namespace shop {

void Selectable::Awake() {
    // A tile already assigned wins; otherwise the button on the same object is used.
    if (!item) item = GetComponent<BuyItemButton>();
    isInputFrozen = false;
}

void Selectable::OnPointerClick(const PointerEventData&) {
    Select();
}

void Selectable::Select() {
    BuyItemButton* tile = item.Get();
    // Normal is the one state that passes, so tapping a tile that is already Selected gives no
    // haptic and changes nothing.
    if (isInputFrozen || !tile || tile->State() != UIFState::Normal) return;
    Haptic::UIVive();
    BuyItemMasterPage* master = holderPage.Get() ? holderPage.Get() : tile->HolderMasterPage();
    if (master) master->DeselectOthers(tile);
    tile->SetState(UIFState::Selected);
}

}  // namespace shop

}  // namespace kl
