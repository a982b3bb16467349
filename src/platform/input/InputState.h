#pragma once
/// Pointer and key state of the current frame. A source (the window, an input script, a bot)
/// reports events; at the start of each frame the engine folds them into this frame's state. The
/// game reads it through the `Input` facade in core (platform/core/Input.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"

namespace kl {

enum class KeyCode : uint8_t {
    None,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

/// "space", "a", "f1", "escape"… (lower case); KeyCode::None when unknown.
KeyCode KeyCodeFromName(std::string_view name);
std::string_view KeyCodeName(KeyCode key);

/// What the input source reports between two frames.
class InputState {
public:
    // Events from the source.
    void PointerPressed(Vector2 position);
    void PointerReleased(Vector2 position);
    void PointerMoved(Vector2 position);
    void KeyPressed(KeyCode key);
    void KeyReleased(KeyCode key);

    /// Folds the events since the last frame into this frame's state.
    void BeginFrame();

    bool PointerDown() const { return pointerDown_; }  // pressed this frame
    bool PointerHeld() const { return pointerHeld_; }
    bool PointerUp() const { return pointerUp_; }  // released this frame
    Vector2 PointerPosition() const { return position_; }
    bool KeyDown(KeyCode k) const { return keyDown_[Index(k)]; }
    bool KeyHeld(KeyCode k) const { return keyHeld_[Index(k)]; }
    bool KeyUp(KeyCode k) const { return keyUp_[Index(k)]; }
    bool AnyKeyDown() const;
    uint64_t StateHash() const;

private:
    static size_t Index(KeyCode k) { return static_cast<size_t>(k); }
    static constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);

    // Pending since the last frame.
    bool pendingPress_ = false, pendingRelease_ = false, sourceHeld_ = false;
    Vector2 sourcePosition_{0, 0};
    std::array<bool, kKeys> pendingKeyDown_{}, pendingKeyUp_{}, sourceKeyHeld_{};

    // This frame.
    bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
    Vector2 position_{0, 0};
    std::array<bool, kKeys> keyDown_{}, keyHeld_{}, keyUp_{};
};

/// Feeds an InputState before each frame (window events, a script, a bot).
class InputSource {
public:
    virtual ~InputSource() = default;
    /// Called at the start of frame `frame` (1-based) before the state is folded.
    virtual void Feed(InputState& state, int64_t frame) = 0;
};

/// Screen size in pixels (the window's, or the headless default 540×960).
class Screen {
public:
    static int Width();
    static int Height();
    static void SetSize(int width, int height);
};

}  // namespace kl
