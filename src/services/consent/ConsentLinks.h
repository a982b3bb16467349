#pragma once
// What the consent flow needs from the rest of the game, found through the engine's registry.

namespace kl {

/// The banner ad: hidden while the consent window is open, shown again when it closes. The ads
/// facade implements it; without one there is no banner to move.
class IConsentBanner {
public:
    virtual ~IConsentBanner() = default;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
};

}  // namespace kl
