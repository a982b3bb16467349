#pragma once
// Starting the game proper: the content's build list, then the boot scene (build index 0).

#include <string>

#include "platform/core/Engine.h"

namespace kl {

/// Installs the content's scenes and starts loading the boot scene. False with the reasons. With
/// waitForLoads each frame waits for the background loads asked before it, so runs at a fixed frame
/// time (headless, screenshots) load in the same frames every time.
/// A start scene (a name from build.json) that the boot scene's level manager lists boots the game
/// with that level played first, stored progress untouched; any other (e.g. "demo") opens alone.
bool InstallGame(Engine& engine, std::string& error, bool waitForLoads, const std::string& startScene = {});

/// The load of the scene the last InstallGame opened: done once built or failed (with its error);
/// null when it opened none.
std::shared_ptr<const AsyncOperation> FirstSceneLoad();

/// The last InstallGame booted the game (the boot scene first), also for a level given by name.
bool BootedGame();

}  // namespace kl
