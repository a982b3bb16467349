#pragma once
// Starting the game proper: the content's build list, then the boot scene (build index 0).

#include <string>

#include "platform/core/Engine.h"

namespace kl {

/// Installs the content's scenes and starts loading the boot scene. False with the reasons.
bool InstallGame(Engine& engine, std::string& error);

/// The level numbers and the loading state, as JSON members for the headless summary
/// (`"level":{...}`).
std::string GameSummaryFields();

}  // namespace kl
