#pragma once
// A small scene made in code that the runner plays until the game's own scenes are in place: a
// rider that moves while the finger is held, and crates that hop at random moments.

#include "platform/core/Scene.h"

namespace kl {
void BuildSandboxScene(Scene& scene);
}
