#include "game/flow/LevelShellKeys.h"

#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/core/Input.h"

namespace kl {

namespace {
bool InPlay() {
    return LevelManagerV2::IsOk() && LevelManagerV2::BootFinished() && !LevelManagerV2::IsLoading() &&
           !LevelManagerV2::ErrorScreen();
}
}  // namespace

void LevelShellKeys::Update() {
    if (Input::GetKeyDown(KeyCode::N)) CompleteLevel();
    if (Input::GetKeyDown(KeyCode::R)) RestartLevel();
}

bool LevelShellKeys::CompleteLevel() {
    if (!InPlay()) return false;
    // What the run's end and the level session's next button will do, without the wait between.
    LevelManagerV2::DoNextLevelCalculation();
    EndRoadContentLoader::OnLoadNextLevel();
    LevelManagerV2::LoadNextLevel({});
    return true;
}

bool LevelShellKeys::RestartLevel() {
    if (!InPlay()) return false;
    EndRoadContentLoader::OnLoadNextLevel();
    LevelManagerV2::ReloadThisLevel();
    return true;
}

}  // namespace kl
