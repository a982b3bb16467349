/*
 * Fills the shop's products, sets the starting coins and opens the page; its catalogue is served
 * through IKartSession, null while no shop is set.
 */
#include "shop/ShopScene.h"

#include "platform/assets/TypeRegistry.h"
#include "shop/ShopUIPage.h"

namespace kl {

KL_REGISTER_TYPE(ShopScene, "ShopScene") {
    b.Field("shop", &ShopScene::shop).Field("startCoins", &ShopScene::startCoins);
}

const UnlockableProducts* ShopScene::Catalogue() const {
    const ShopUIPage* s = shop.Get();
    return s ? s->Catalogue() : nullptr;
}

void ShopScene::Start() {
    ShopUIPage* s = shop.Get();
    if (!s) return;
    s->InitialiseProducts();
    s->UpdateCoin(startCoins);
    // A Ref instead of the raw pointer lets the listener do nothing once the page is gone.
    Ref<ShopUIPage> page(s);
    s->BackPressed().Add([page] {
        if (ShopUIPage* p = page.Get()) p->ShowPage();  // nothing to go back to: open again
    });
    s->ShowPage();
}

}  // namespace kl
