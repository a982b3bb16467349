#pragma once
/// The state of a UI element and of every shop product tile.

namespace kl {

enum class UIFState : int { Normal = 0, Locked = 1, Hidden = 2, Selected = 3 };

}  // namespace kl
