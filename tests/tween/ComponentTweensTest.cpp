#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/tween/ComponentTweens.h"
#include "platform/ui/Graphic.h"

using namespace kl;

TEST(ComponentTweens, FieldOfViewAndFadeReachTheirTargetsAndStopWithTheirComponent) {
    Engine engine;
    auto* camera = GameObject::Create("camera")->AddComponent<Camera>();
    camera->fieldOfView = 60;
    auto* image = GameObject::Create("image")->AddComponent<Image>();
    image->color = Color(1, 0.5f, 0.25f, 1);
    Tweens::FieldOfView(camera, 40, 0.5f);
    Tweens::Fade(image, 0, 0.5f);
    engine.RunFrames(40);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 40);
    EXPECT_EQ(image->color, Color(1, 0.5f, 0.25f, 0)) << "only the alpha moves";

    Tweens::Fade(image, 1, 1.0f);
    engine.RunFrames(5);
    DestroyImmediate(image->GetGameObject());
    engine.RunFrames(60);  // the tween ends quietly with its image
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}
