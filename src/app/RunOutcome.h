#pragma once
// Whether a run of the game reached play, for runners that must not report a broken boot as success.

#include <string>

namespace kl {

/// Why the game cannot reach a level, or "" while it can (still loading counts as can): the first
/// scene failed to load, or, when it was the boot scene (`booting`), it brought no level manager or
/// the manager shows its load-error screen.
std::string GameFailure(bool booting);

}  // namespace kl
