#pragma once
// The game's flow as a test sets it: the meta switch, and no cart-and-skin catalogue.

#include "game/karts/KartLinks.h"
#include "platform/core/Component.h"

namespace kl::test {

class FakeFlow final : public Behaviour, public IKartFlow {
public:
    bool meta = true;
    bool IsMetaEnabled() const override { return meta; }
    const CartAndSkinLoader* KartLooks() const override { return nullptr; }
    void DeclareImplementations(Implementations& out) override { out.Add<IKartFlow>(this); }
};

}  // namespace kl::test
