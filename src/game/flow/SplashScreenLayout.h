#pragma once
// Sizes the splash picture to a square that covers its rectangle, and removes the splash after a
// set time (cancelled if the splash is switched off first).

#include "platform/core/GameObject.h"

namespace kl {

class Image;

class SplashScreenLayout final : public Behaviour {
public:
    Ref<Image> splashImage;
    float splashTime = 0;

    void Start() override;

private:
    Routine RemoveLater();
};

}  // namespace kl
