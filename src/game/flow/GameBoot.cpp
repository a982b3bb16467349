#include "game/flow/GameBoot.h"

#include <fmt/format.h>

#include "game/flow/FlowTypes.h"
#include "game/flow/LevelManagerV2.h"
#include "game/karts/KartController.h"
#include "game/road/Player.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/EngineTypes.h"

namespace kl {
namespace {
// Levels completed since the game was installed in this process, for the headless summary.
int levelsCompleted = 0;
ListenerId completionListener = 0;
}  // namespace

bool InstallGame(Engine& engine, std::string& error, bool waitForLoads, const std::string& startScene) {
    RegisterEngineTypes();
    RegisterFlowTypes();
    Diagnostics diag;
    levelsCompleted = 0;
    if (completionListener == 0)
        completionListener = LevelManagerV2::OnCompleteLevel.Add([](int) { ++levelsCompleted; });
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
    std::string road = "null";
    if (const Player* player = Player::instance.Get())
        road = fmt::format(R"({{"travelled":{:.2f},"length":{:.2f},"completed":{},"karts":{}}})",
                           player->CurrentLengthAbs(), player->TotalLength(), player->IsLevelCompleted(),
                           KartController::instance ? KartController::instance->GetKartCount() : 0);
    return fmt::format(
        R"("level":{{"manager":{},"curLevelNum":{},"curRealLevelNum":{},"nextLevelNum":{},"nextRealLevelNum":{},"booted":{},"loading":{},"completedThisRun":{}}},"road":{})",
        LevelManagerV2::IsOk(), LevelManagerV2::CurLevelNum(), LevelManagerV2::CurRealLevelNum(),
        LevelManagerV2::NextLevelNum(), LevelManagerV2::NextRealLevelNum(), LevelManagerV2::BootFinished(),
        LevelManagerV2::IsLoading(), levelsCompleted, road);
}

}  // namespace kl
