#include "game/flow/LevelShellKeys.h"

#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/core/Input.h"

namespace kl {

namespace {
bool InPlay() {
    return LevelManagerV2::BootFinished() && LevelManagerV2::InLevel();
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
    return LevelManagerV2::LoadNextLevel({});
}

bool LevelShellKeys::RestartLevel() {
    if (!InPlay()) return false;
    EndRoadContentLoader::OnLoadNextLevel();
    return LevelManagerV2::ReloadThisLevel();
}

}  // namespace kl
