#include "game/flow/GameBoot.h"

#include <algorithm>
#include <typeindex>
#include <vector>

#include "game/flow/FlowTypes.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Document.h"
#include "platform/assets/EngineTypes.h"
#include "platform/core/Log.h"
#include "platform/sdk/Haptics.h"

namespace kl {
namespace {
// The load InstallGame started, so that a runner can tell a failed boot from one still going.
std::shared_ptr<AsyncOperation> firstLoad;
bool booted = false;

// The level scenes that the boot scene's manager lists, read from the prepared document (nothing is
// built). Empty when the boot scene cannot be read or has no manager.
std::vector<std::string> BootLevelScenes(const std::string& bootPath) {
    Diagnostics diag;
    const std::shared_ptr<PreparedTree> tree = PrepareDocument(bootPath, diag);
    std::vector<std::string> levels;
    if (!tree) return levels;
    for (const NodeSpec& node : tree->nodes)
        for (const ComponentSpec& c : node.components) {
            if (!c.type || c.type->type != std::type_index(typeid(LevelManagerV2))) continue;
            for (const auto& [field, source] : c.fields) {
                if (field != "scenes" || !source.value || !source.value->is_array()) continue;
                for (const Json& entry : *source.value)
                    if (entry.is_string()) levels.push_back(entry.get<std::string>());
            }
        }
    return levels;
}
}  // namespace

bool InstallGame(Engine& engine, std::string& error, bool waitForLoads, const std::string& startScene) {
    RegisterEngineTypes();
    RegisterFlowTypes();
    Diagnostics diag;
    firstLoad.reset();
    booted = false;
    LevelManagerV2::PlayFirst({});
    AssetSystem& assets = engine.GetSystem<AssetSystem>();
    assets.SetWaitForWorker(waitForLoads);
    // Made with the game, so the first buzz in play makes nothing.
    engine.GetSystem<HapticsService>();
    if (!assets.InstallSceneProvider(diag)) {
        error = "the content's build list could not be read:\n" + diag.Summary();
        return false;
    }
    const JsonSceneProvider& provider = *assets.SceneProvider();
    const int index = startScene.empty() ? 0 : provider.IndexOf(startScene);
    if (index < 0) {
        error = "--scene: no scene named '" + startScene + "' in build.json";
        return false;
    }
    // A level opened by name is played as booting reaches it: the manager, the end road and the
    // kart looks come with it, and the player's stored level is left alone.
    const std::vector<std::string> levels =
        index == 0 ? std::vector<std::string>{} : BootLevelScenes(provider.PathAt(0));
    const bool level = std::find(levels.begin(), levels.end(), provider.PathAt(index)) != levels.end();
    if (index == 0 || level) {
        if (level) LevelManagerV2::PlayFirst(provider.PathAt(index));
        booted = true;
        firstLoad = engine.Scenes().LoadSceneAsync(0);
        return true;
    }
    firstLoad = engine.Scenes().LoadSceneAsync(index);
    return true;
}

std::shared_ptr<const AsyncOperation> FirstSceneLoad() {
    return firstLoad;
}

bool BootedGame() {
    return booted;
}

}  // namespace kl
