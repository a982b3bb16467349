#pragma once
// The shop's page structure: tabs open master pages (carts or skins), a master page pages its
// sub pages side by side, a sub page holds product tiles. The tiles themselves are BuyItemButton.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

class BuyItemButton;
class BuyItemMasterPage;
class Button;
class Graphic;
class PagedScrollView;

namespace shop {
class Selectable;
}

enum class SubPageType : int { Normal = 0, UnlockWithKey = 1, UnlockAsYouPlay = 2, VIP = 3, DailyBonus = 4 };

/// The info line shown while a sub page of this kind is current.
std::string_view SubPageInfoText(SubPageType type);

class BuyItemSubPage final : public Behaviour {
public:
    SubPageType subType = SubPageType::Normal;
    int64_t freeCoinReward = 1000;
    int64_t unlockCoinCost = 1500;
    Ref<BuyItemMasterPage> holderMasterPage;
    std::vector<Ref<BuyItemButton>> allProductButtons;
    std::vector<Ref<shop::Selectable>> allProductSelectables;
};

class BuyItemMasterPage final : public Behaviour {
public:
    bool isItForCart = true;
    /// The page-dot row, shown only while this master page is current.
    Ref<GameObject> paginationRoot;
    Ref<PagedScrollView> scrollView;
    std::vector<Ref<BuyItemSubPage>> subPages;
    std::vector<Ref<BuyItemButton>> allProductButtons;
    std::vector<Ref<shop::Selectable>> allProductSelectables;

    /// The sub page at the paged view's current page, or null.
    BuyItemSubPage* SubPageAtCurrentPage() const;
    int CurrentPage() const;
    /// The index of a sub page in scroll order, or −1.
    int IndexOf(const BuyItemSubPage* page) const;
    /// The first Selected tile, or null.
    BuyItemButton* SelectedTile() const;
    /// Every Selected tile but `except` becomes Normal.
    void DeselectOthers(const BuyItemButton* except);
    /// Shows the page-dot that matches the current page (dots are the children of the row).
    void UpdateDots();
};

class UpperTabButton final : public Behaviour {
public:
    Ref<Button> btn;
    Color selectedColor = Color::White();
    Color deselectedColor = Color::White();
    Ref<Graphic> targetGraphic;
    Ref<BuyItemMasterPage> targetMasterPage;

    void SetSelectedLook(bool selected);
};

namespace shop {

/// A tile's tap handler: equips an owned tile, unless its input is frozen (during the roulette).
class Selectable final : public Behaviour {
public:
    Ref<BuyItemMasterPage> holderPage;
    Ref<BuyItemButton> item;
    bool isInputFrozen = false;

    void Awake() override;
    void OnPointerClick(const PointerEventData& event) override;
    /// The tap: ignored while frozen or while the tile is not Normal.
    void Select();
};

}  // namespace shop

}  // namespace kl

KL_ENUM(kl::SubPageType, {"Normal", kl::SubPageType::Normal},
        {"UnlockWithKey", kl::SubPageType::UnlockWithKey},
        {"UnlockAsYouPlay", kl::SubPageType::UnlockAsYouPlay}, {"VIP", kl::SubPageType::VIP},
        {"DailyBonus", kl::SubPageType::DailyBonus});
