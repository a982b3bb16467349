/*
 * Starts the run from a button click or a pointer press, but only while valid_ is up. Each loaded
 * scene except "boot" lowers it and starts Arm, which rewires the button and raises it again after
 * the wait. The run is looked up at each tap, so without a registered run starter StartRun does
 * nothing.
 */
#include "game/flow/GameStarter.h"

#include "game/flow/FlowLinks.h"
#include "platform/core/Engine.h"
#include "platform/ui/Selectable.h"

namespace kl {

void GameStarter::Awake() {
    sceneLoadedListener_ = SceneManager::Current().sceneLoaded.Add(
        [self = Ref<GameStarter>(this)](Scene* scene, LoadSceneMode mode) {
            if (self) self->OnSceneLoaded(scene, mode);
        });
}

void GameStarter::OnDestroy() {
    if (sceneLoadedListener_ && Engine::HasCurrent())
        SceneManager::Current().sceneLoaded.Remove(sceneLoadedListener_);
    sceneLoadedListener_ = 0;
}

void GameStarter::OnSceneLoaded(Scene* scene, LoadSceneMode /*mode*/) {
    if (!scene || scene->GetName() == "boot") return;
    clicked = false;
    valid_ = false;
    // Ends an Arm still waiting: if a second scene came 0.06 s after the first, the old wait would
    // raise valid_ after only 0.04 s more.
    StopAllRoutines();
    StartRoutine(Arm());
}

Routine GameStarter::Arm() {
    valid_ = false;
    clicked = false;
    if (auto* button = GetComponent<Button>()) {
        // Arm runs again for each level, so without this the click handlers would pile up.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self = Ref<GameStarter>(this)] {
            if (self) self->OnClick();
        });
    }
    co_await WaitSeconds(kArmingSeconds);
    valid_ = true;
}

void GameStarter::OnClick() {
    if (!valid_) return;
    StartRun();
    clicked = true;
}

void GameStarter::OnPointerDown(const PointerEventData& /*event*/) {
    if (!valid_) return;
    StartRun();
}

void GameStarter::StartRun() {
    if (IRunStarter* run = Implementers::Find<IRunStarter>()) run->StartRun();
}

}  // namespace kl
