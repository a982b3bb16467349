#include "game/flow/SceneReloader.h"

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
    if (Scene* active = scenes.GetActiveScene()) scenes.LoadScene(active->GetName());
}

}  // namespace kl
