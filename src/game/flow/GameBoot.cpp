#include "game/flow/GameBoot.h"

#include <fmt/format.h>

#include "game/flow/FlowTypes.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/EngineTypes.h"

namespace kl {

bool InstallGame(Engine& engine, std::string& error, bool waitForLoads, const std::string& startScene) {
    RegisterEngineTypes();
    RegisterFlowTypes();
    Diagnostics diag;
    AssetSystem& assets = engine.GetSystem<AssetSystem>();
    assets.SetWaitForWorker(waitForLoads);
    if (!assets.InstallSceneProvider(diag)) {
        error = "the content's build list could not be read:\n" + diag.Summary();
        return false;
    }
    if (startScene.empty()) {
        engine.Scenes().LoadScene(0);
        return true;
    }
    if (engine.Scenes().Provider()->IndexOf(startScene) < 0) {
        error = "--scene: no scene named '" + startScene + "' in build.json";
        return false;
    }
    engine.Scenes().LoadScene(startScene);
    return true;
}

std::string GameSummaryFields() {
    return fmt::format(
        R"("level":{{"manager":{},"curLevelNum":{},"curRealLevelNum":{},"nextLevelNum":{},"nextRealLevelNum":{},"booted":{},"loading":{}}})",
        LevelManagerV2::IsOk(), LevelManagerV2::CurLevelNum(), LevelManagerV2::CurRealLevelNum(),
        LevelManagerV2::NextLevelNum(), LevelManagerV2::NextRealLevelNum(), LevelManagerV2::BootFinished(),
        LevelManagerV2::IsLoading());
}

}  // namespace kl
