#pragma once
// The bot's finger on the screen: taps it asks for reach the engine's input as a finger's would,
// so the UI's event system turns them into presses and clicks of what lies under them.

#include <optional>

#include "platform/input/InputState.h"

namespace kl {

class BotFinger final : public InputSource {
public:
    /// Down at the start of the next frame, up on the one after.
    void Tap(Vector2 position) { pending_ = position; }
    bool Busy() const { return pending_ || down_; }

    void Feed(InputState& state, int64_t frame) override;

private:
    std::optional<Vector2> pending_;
    std::optional<Vector2> down_;
};

}  // namespace kl
