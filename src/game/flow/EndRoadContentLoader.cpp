/*
 * Moves the manager's end-road copy under the level's anchor and back by changing its parent;
 * nothing is created or destroyed here, and with no copy nothing moves.
 */
#include "game/flow/EndRoadContentLoader.h"

#include "game/flow/LevelManagerV2.h"

namespace kl {

void EndRoadContentLoader::Awake() {
    GameObject* copy = LevelManagerV2::EndRoadCloned();
    if (!copy) return;
    LevelManagerV2::SetActiveEndRoadColliders(false);
    Transform* t = copy->GetTransform();
    t->SetParent(GetTransform(), false);
    // Clears any offset left from the previous parent, so the anchor alone decides where the copy
    // lies.
    t->SetLocalPositionAndRotation(Vec3::zero, Quat::identity);
    t->SetLocalScale(Vec3::one);
}

void EndRoadContentLoader::Start() {
    StartRoutine(EnableCollidersSoon());
}

Routine EndRoadContentLoader::EnableCollidersSoon() {
    co_await NextFrame();
    co_await NextFrame();
    // Only while the copy is still ours: it may have been handed back already.
    GameObject* copy = LevelManagerV2::EndRoadCloned();
    if (copy && copy->GetTransform()->Parent() == GetTransform())
        LevelManagerV2::SetActiveEndRoadColliders(true);
}

void EndRoadContentLoader::OnLoadNextLevel() {
    GameObject* copy = LevelManagerV2::EndRoadCloned();
    if (!copy || !LevelManagerV2::instance) return;
    // The manager's object is marked DontDestroyOnLoad, so under it the copy does not go with the
    // level.
    copy->GetTransform()->SetParent(LevelManagerV2::instance->GetTransform(), true);
    LevelManagerV2::SetActiveEndRoadColliders(false);
}

}  // namespace kl
