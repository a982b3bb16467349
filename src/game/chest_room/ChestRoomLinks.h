#pragma once
// What the chest room needs of the parts around it: the best prize (the unlock-with-keys products)
// and the coin balance. Each owner implements the interface on its own component and declares it to
// the registry; without a prize the room offers coins only, without a balance it pays nothing.

#include <cstdint>
#include <memory>
#include <string>

namespace kl {

class Texture2D;

/// The product a room offers as its best prize.
struct ChestPrize {
    std::string productID;  // empty: no prize on offer
    bool isItCart = false;
    /// Shown on a chest that holds it (may be null).
    std::shared_ptr<Texture2D> picture;

    bool Valid() const { return !productID.empty(); }
};

/// The unlock-with-keys products as the room offers and awards them.
class IChestPrize {
public:
    virtual ~IChestPrize() = default;
    /// Chooses the prize of a room that opens and counts it as declined until it is won (written at
    /// once). An empty id when every product is won.
    virtual ChestPrize OfferChestPrize() = 0;
    /// The prize of a room a kill left open, by its id (it was declined in advance when offered).
    virtual ChestPrize ResumeChestPrize(const std::string& productID) = 0;
    /// Shows the product's picture and model on the room's preview stage ("" hides them all).
    virtual void ShowChestPrizePreview(const std::string& productID) = 0;
    /// A chest was opened: won, the prize is owned and equipped; not won, it stays declined.
    virtual void DecideChestPrize(bool won) = 0;
};

/// The player's coin balance, kept by the level session.
class IChestCoins {
public:
    virtual ~IChestCoins() = default;
    virtual int CoinNumber() = 0;
    /// Adds to the stored balance (saturating) and shows it on the HUD counter.
    virtual void AddCoins(int64_t amount) = 0;
};

}  // namespace kl
