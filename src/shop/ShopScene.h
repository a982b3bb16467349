#pragma once
// The shop on its own (the shop test scene): stands in for the level session, so the shop can be
// opened, tried and looked at without a level. It hands the shop's catalogue to the karts.

#include <cstdint>

#include "game/karts/KartLinks.h"
#include "platform/core/Component.h"

namespace kl {

class ShopUIPage;

class ShopScene final : public Behaviour, public IKartSession {
public:
    Ref<ShopUIPage> shop;
    int64_t startCoins = 600;

    const UnlockableProducts* Catalogue() const override;
    GameObject* SessionObject() const override { return GetGameObject(); }
    void DeclareImplementations(Implementations& out) override { out.Add<ShopScene, IKartSession>(this); }
    void Start() override;
};

}  // namespace kl
