#include "game/flow/SceneReloader.h"

#include "game/flow/EndRoadContentLoader.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/Selectable.h"

namespace kl {

void SceneReloader::Start() {
    auto* button = GetComponent<Button>();
    if (!button) {
        Log::Warning("SceneReloader on '{}' has no button beside it", GetGameObject()->name);
        return;
    }
    button->onClick.AddListener([] { ReloadActiveScene(); });
}

void SceneReloader::ReloadActiveScene() {
    SceneManager& scenes = SceneManager::Current();
    Scene* active = scenes.GetActiveScene();
    if (!active) return;
    // The end-road copy may sit in this scene: it goes back to the manager rather than down with it.
    EndRoadContentLoader::OnLoadNextLevel();
    scenes.LoadScene(active->GetName());
}

}  // namespace kl
