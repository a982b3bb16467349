#pragma once
// One product tile of the shop: its product, its state (owned, equipped, locked) kept under the
// product's keys and shown through a UIFStateRenderDesc, and the self-unlocking kinds (a link to
// open, a number of rewarded ads to watch).

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "shop/Products.h"
#include "uif/UIFStateRenderDesc.h"

namespace kl {

class BuyItemSubPage;
class BuyItemMasterPage;
class Button;
class Image;
class Text;
class Preview;
class ShopUIPage;

class BuyItemButton final : public Behaviour, public IProductTile {
public:
    // Authored.
    UIFState state = UIFState::Locked;
    bool isItCart = true;
    Cart cartIfApplicable = CartKind(1);
    Character characterIfApplicable = SkinKind(1);
    bool useObjectNameAsProductID = false;
    bool independentInteractible = false;
    bool isLinkOpenType = false;
    std::string redirectLink;
    bool isItAdWatchType = false;
    int adWatchTotalCount = 2;
    int adWatchCount = 0;
    Ref<Text> adCountTxt;
    std::vector<Ref<GameObject>> objectsToAppearAfterLinkOpen, objectsToDisappearAfterLinkOpen;
    std::vector<Ref<GameObject>> objectsToAppearAfterAdWatch, objectsToDisappearAfterAdWatch;
    Ref<Image> independentInteractibleTargetImage;
    Ref<GameObject> selectedObject;
    Ref<BuyItemSubPage> holderSubPage;
    Ref<Preview> preview;
    Ref<ShopUIPage> shop;

    /// How the state shows: the marker while Selected, the picture dimmed while Locked.
    UIFStateRenderDesc stateVisual;

    // ---- the product ----
    std::string GetProductID() const override;
    const std::string& ProductID() const { return productId_; }
    bool IsItCart() const override { return isItCart; }
    Cart CartIfApplicable() const override { return cartIfApplicable; }
    Character CharacterIfApplicable() const override { return characterIfApplicable; }
    BuyItemSubPage* HolderSubPage() const;
    BuyItemMasterPage* HolderMasterPage() const;
    bool IsOwnedState() const { return state == UIFState::Normal || state == UIFState::Selected; }
    bool IsSelfUnlocking() const { return independentInteractible || isLinkOpenType || isItAdWatchType; }

    // ---- state ----
    UIFState State() const { return state; }
    /// A new state is stored under "_PROD_KEY_" + id and the tile refreshed; Selected also
    /// remembers the sub page the player scrolled to.
    void SetState(UIFState value);
    /// Restores the tile at game start (after the catalogue exists).
    void InitItem();
    /// Looks from the state; a Selected tile applies (equips) its product, a Normal one owns it.
    void ProductRefresh();
    /// Shows this tile's product on the preview stage and refreshes the tile.
    void SetPreview();
    /// The picture's colour (the roulette dims and lights pictures directly).
    void SetPictureColor(const Color& color);
    void SetMarkerShown(bool shown);

    // ---- self-unlocking tiles ----
    void OnSelfUnlockClick();
    /// The result of the rewarded ad this tile asked for.
    void OnAdResult(bool success);
    std::string AdCountText() const;

    void Awake() override;
    void OnDestroy() override;

private:
    void BuildStateVisual();
    void ShowUnlockObjects(const std::vector<Ref<GameObject>>& appear,
                           const std::vector<Ref<GameObject>>& disappear);
    /// Selected, every other Selected tile of the master page Normal, every tile refreshed.
    void BecomeTheSelectedOne();
    ShopUIPage* Shop() const;
    Preview* PreviewStage() const;

    std::string productId_;
    Ref<Button> ownButton_;
};

/// The boot scene shows no shop.
bool InBootScene();

}  // namespace kl
