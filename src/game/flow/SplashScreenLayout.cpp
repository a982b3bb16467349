#include "game/flow/SplashScreenLayout.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/ui/Graphic.h"

namespace kl {

void SplashScreenLayout::Start() {
    if (auto* own = GetComponent<RectTransform>(); own && splashImage) {
        const Rect r = own->GetRect();
        const float side = std::max(r.width, r.height);
        if (RectTransform* img = splashImage->GetRectTransform()) {
            img->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, side);
            img->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, side);
        }
    }
    // A routine rather than a timed Destroy: disabling the splash ends it, which cancels the removal.
    if (splashTime > 0) StartRoutine(RemoveLater());
}

Routine SplashScreenLayout::RemoveLater() {
    co_await WaitSeconds(splashTime);
    Destroy(GetGameObject());
}

}  // namespace kl
