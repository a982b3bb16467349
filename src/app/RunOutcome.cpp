/*
 * Checks run in order of dependence: an unfinished first load gives no verdict, and the level
 * manager is consulted only after a boot scene loaded, before its error screen is asked for.
 */
#include "app/RunOutcome.h"

#include "game/flow/GameBoot.h"
#include "game/flow/LevelManagerV2.h"
#include "game/flow/LoadErrorScreen.h"

namespace kl {

std::string GameFailure(bool booting) {
    const auto first = FirstSceneLoad();
    if (!first || !first->IsDone()) return {};
    if (!first->Succeeded()) return "the first scene could not be loaded: " + first->Error();
    if (!booting) return {};
    if (!LevelManagerV2::IsOk()) return "the boot scene has no LevelManagerV2";
    if (const LoadErrorScreen* screen = LevelManagerV2::ErrorScreen()) return screen->Message();
    return {};
}

}  // namespace kl
