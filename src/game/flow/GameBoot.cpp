#include "game/flow/GameBoot.h"

#include "game/flow/FlowTypes.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/EngineTypes.h"

namespace kl {
namespace {
// The load InstallGame started, so that a runner can tell a failed boot from one still going.
std::shared_ptr<AsyncOperation> firstLoad;
}  // namespace

bool InstallGame(Engine& engine, std::string& error, bool waitForLoads, const std::string& startScene) {
    RegisterEngineTypes();
    RegisterFlowTypes();
    Diagnostics diag;
    firstLoad.reset();
    AssetSystem& assets = engine.GetSystem<AssetSystem>();
    assets.SetWaitForWorker(waitForLoads);
    if (!assets.InstallSceneProvider(diag)) {
        error = "the content's build list could not be read:\n" + diag.Summary();
        return false;
    }
    if (startScene.empty()) {
        firstLoad = engine.Scenes().LoadSceneAsync(0);
        return true;
    }
    if (engine.Scenes().Provider()->IndexOf(startScene) < 0) {
        error = "--scene: no scene named '" + startScene + "' in build.json";
        return false;
    }
    firstLoad = engine.Scenes().LoadSceneAsync(startScene);
    return true;
}

std::shared_ptr<const AsyncOperation> FirstSceneLoad() {
    return firstLoad;
}

}  // namespace kl
