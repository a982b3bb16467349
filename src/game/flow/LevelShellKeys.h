#pragma once
// Stands in for the run's end until the level session exists: N completes the level and goes on
// to the next one, R restarts it. The same two steps are what the run and the level session do.

#include "platform/core/GameObject.h"

namespace kl {

class LevelShellKeys final : public Behaviour {
public:
    void Update() override;

    /// Completes the level in play and loads the next one. False while a load is in flight.
    static bool CompleteLevel();
    /// Reloads the level in play. False while a load is in flight.
    static bool RestartLevel();
};

}  // namespace kl
