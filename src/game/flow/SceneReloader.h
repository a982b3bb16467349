#pragma once
// A button that restarts the active scene through the engine's own scene loading.

#include "platform/core/GameObject.h"

namespace kl {

class SceneReloader final : public Behaviour {
public:
    void Start() override;
    static void ReloadActiveScene();
};

}  // namespace kl
