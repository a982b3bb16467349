#pragma once
// The game's part of the headless summary: the coin balance, the level session's state, level
// numbers, loading state and the run along the road.

#include <string>

namespace kl {

/// Starts counting the levels completed from now (call once the game is installed).
void StartGameSummary();

/// JSON members for the headless summary (`"coins":N,"session":{...},"level":{...},"road":{...}`).
std::string GameSummaryFields();

}  // namespace kl
