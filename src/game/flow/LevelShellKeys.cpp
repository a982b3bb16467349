#include "game/flow/LevelShellKeys.h"

#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/input/Input.h"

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
    LevelManagerV2::DoNextLevelCalculation();
    LevelManagerV2::LoadNextLevel([] {
        // The gate opens at once here; the level session will hold it until its next button.
        EndRoadContentLoader::OnLoadNextLevel();
        return true;
    });
    return true;
}

bool LevelShellKeys::RestartLevel() {
    if (!InPlay()) return false;
    EndRoadContentLoader::OnLoadNextLevel();
    LevelManagerV2::ReloadThisLevel();
    return true;
}

}  // namespace kl
