#pragma once
// The anchor of the end road in a level scene. When the level starts, the manager's one copy of the
// end road moves onto it (colliders off for two frames, so nothing collides while everything
// settles); before the level is left, OnLoadNextLevel hands the copy back to the manager.

#include "platform/core/GameObject.h"

namespace kl {

class EndRoadContentLoader final : public Behaviour {
public:
    /// The anchor of the level in play.
    static inline Published<EndRoadContentLoader> current;

    void DeclareImplementations(Implementations& out) override { out.Add<EndRoadContentLoader>(this); }
    void Awake() override;
    void Start() override;

    /// Hands the end-road copy back to the manager before a level is left (or reloaded).
    static void OnLoadNextLevel();

private:
    Routine EnableCollidersSoon();
};

}  // namespace kl
