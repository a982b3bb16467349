/*
 * Ties the flow components to the type and field names that content uses, so that loading can fill
 * their public members through member pointers. Some fields carry a check, which reports bad
 * values through the read context. Renaming a string here means changing the content with it.
 */
#include "game/flow/FlowTypes.h"

#include "game/flow/CartAndSkinLoader.h"
#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/GameStarter.h"
#include "game/flow/LevelManagerV2.h"
#include "game/flow/LevelShellKeys.h"
#include "game/flow/SceneReloader.h"
#include "game/flow/SplashScreenLayout.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/ui/Graphic.h"

namespace kl {

KL_REGISTER_TYPE(LevelManagerV2, "LevelManagerV2") {
    // BootLevelScenes in GameBoot.cpp looks for this field by the same literal name, so the two
    // must match. Order counts too: index 0 is level 1.
    b.Field("scenes", &LevelManagerV2::scenes,
            [](const std::vector<AssetReference>& scenes, ReadContext& ctx) {
                // With no entries LevelLoad has no valid index, and the error screen gets an empty
                // retry.
                if (scenes.empty()) ctx.Error("the level list is empty: give one or more level scenes");
            })
        .Field("loaderUI", &LevelManagerV2::loaderUI)
        .Field("loaderFill", &LevelManagerV2::loaderFill)
        .Field("shaderCollection", &LevelManagerV2::shaderCollection)
        .Field("levelStartNumAfterAllDone", &LevelManagerV2::levelStartNumAfterAllDone)
        .Field("loadRandomlyAfterDone", &LevelManagerV2::loadRandomlyAfterDone)
        .Field("metaEnabled", &LevelManagerV2::metaEnabled)
        .Field("cartAndSkinLoader", &LevelManagerV2::cartAndSkinLoader)
        .Field("endRoad", &LevelManagerV2::endRoad);
}

// It has no fields to fill; registering it gives content the type name.
KL_REGISTER_TYPE(EndRoadContentLoader, "EndRoadContentLoader") {}

KL_REGISTER_TYPE(CartAndSkinLoader, "CartAndSkinLoader") {
    b.Field("carts", &CartAndSkinLoader::carts, &CartAndSkinLoader::CheckCarts)
        .Field("skins", &CartAndSkinLoader::skins, &CartAndSkinLoader::CheckSkins);
}

KL_REGISTER_TYPE(GameStarter, "GameStarter") {
    b.Method("OnClick", &GameStarter::OnClick);
}

KL_REGISTER_TYPE(SceneReloader, "SceneReloader") {}

KL_REGISTER_TYPE(SplashScreenLayout, "SplashScreenLayout") {
    b.Field("splashImage", &SplashScreenLayout::splashImage)
        .Field("splashTime", &SplashScreenLayout::splashTime);
}

KL_REGISTER_TYPE(LevelShellKeys, "LevelShellKeys") {}

void RegisterFlowTypes() {}

}  // namespace kl
