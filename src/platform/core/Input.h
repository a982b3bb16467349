#pragma once
/// Reads the current engine's input state, as `Time` reads its time.

#include "platform/input/InputState.h"

namespace kl {

/// Reads the current engine's input state (the finger is the mouse button 0 or a touch).
class Input {
public:
    static bool GetMouseButtonDown(int button = 0);
    static bool GetMouseButton(int button = 0);
    static bool GetMouseButtonUp(int button = 0);
    /// Screen pixels, origin at the bottom left.
    static Vector2 MousePosition();
    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool AnyKeyDown();
};

}  // namespace kl
