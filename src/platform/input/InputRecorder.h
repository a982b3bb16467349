#pragma once
/// Writes what the game consumed, frame by frame, as an input script: fed back through
/// InputScript, the script folds into the same pointer and key state on every frame.
///
/// A frame's state only says pressed / held / released, not how many events made it, so each
/// frame becomes the fewest events that fold the same: a press and a release in one frame are
/// written release-then-press when the pointer ends down, press-then-release when it ends up.
/// Positions are clamped to the header's screen, since a script may only touch the screen (a
/// window reports positions past its edge while a drag leaves it).

#include <cstdint>
#include <string>

#include "platform/input/InputScript.h"
#include "platform/input/InputState.h"

namespace kl {

class InputRecorder {
public:
    /// `header` is written at the top of the script; its screen (else the current one) bounds
    /// the positions.
    explicit InputRecorder(ScriptHeader header);

    /// The folded state of frame `frame` (1-based, called once a frame in order).
    void Observe(int64_t frame, const InputState& state);

    /// The script so far, with `frames` set to the last frame observed.
    std::string Text() const;
    int64_t Frames() const { return lastFrame_; }
    ScriptHeader& Header() { return header_; }

private:
    Vector2 OnScreen(Vector2 p) const;
    void Line(int64_t frame, std::string_view action, Vector2 p);

    ScriptHeader header_;
    std::string events_;
    int64_t lastFrame_ = 0;
    Vector2 position_{0, 0};
};

}  // namespace kl
