#pragma once
// Brings the service singletons up when the boot scene starts: the ads facade, which starts the ad
// network and, through it, the consent decision, and the analytics services.

#include "platform/core/Component.h"

namespace kl {

class ServiceStarter final : public Behaviour {
public:
    void Start() override;
};

/// Development keys of the desktop build: I shows an interstitial, V a rewarded ad (its outcome is
/// logged), B shows or hides the banner. They reach the ads facade exactly as the game does.
class AdDevelopmentKeys final : public Behaviour {
public:
    void Update() override;

private:
    bool bannerHidden_ = false;
};

}  // namespace kl
