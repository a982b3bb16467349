#pragma once
// Every kart builds its own look from data: the chosen cart model in its cart holder and a rider of
// the chosen character in its character holder, with the cart's offsets applied to its attachment
// points. A kart waiting on the road snaps onto the nearest road piece at start.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "shop/Products.h"

namespace kl {

class CartAndSkinLoader;

/// On each cart model: its front and back attachment points and the rider's seat.
class PlayerCartDescription final : public Behaviour {
public:
    Ref<Transform> front, back, charPos;
};

/// Marks a rider body (what a revive clears away when it lies loose in the scene).
class PlayerBodyDescription final : public Behaviour {};

class KartAutoPlacement final : public Behaviour {
public:
    // Authored.
    Cart cart_if_hardSet = CartKind(1);
    Character character_if_hardSet = SkinKind(1);
    float castRadius = 2;
    int mask = -1;  // layer bits searched for road pieces; −1 is every layer
    Ref<Transform> cartHolder, characterHolder;

    // Run-time.
    Cart currentlySelectedCart = Cart::Invalid;
    Character currentlySelectedPlayer = Character::Invalid;
    Ref<GameObject> currentCartObject, currentPlayerObject;
    Ref<Transform> playerTr;

    /// Rebuilds the parts whose choice changed.
    void UpdateGraphicsFromData();
    /// A random animation phase for the rider; it cheers if the player has already left the road.
    void UpdateCyclesOfAnimator();
    /// Puts a waiting kart onto the first road segment whose surface lies within `castRadius` of it
    /// (on the `mask` layers), at the nearest point of its curve, if there is one.
    void SnapToRoad();
    /// The preference key that remembers this kart's rider variant for a character: the scene and the
    /// holder's path, then the character. The path is taken when the kart first builds its rider and
    /// kept, so the kart keeps its key (and its rider) wherever it hangs later.
    std::string RiderVariantKey(Character character) const;

    /// The catalogue the looks come from: the level manager's, else one in the scene.
    static const CartAndSkinLoader* Looks();

    void Start() override;

private:
    void ApplyRendererSettings();
    /// The scene's name and the path from the character holder up to the root, as it is now.
    std::string HolderPath() const;

    std::string riderKeyPath_;  // HolderPath() at the first rider, empty before
};

}  // namespace kl
