#pragma once
/// Input scripts for headless runs and bots. One event per line, `#` starts a comment:
///
///   <frame> press [x y]      finger down (default position: screen centre)
///   <frame> release [x y]    finger up
///   <frame> move x y         finger moves
///   <frame> tap [x y]        press on this frame, release on the next
///   <frame> hold <frames> [x y]   press now, release after that many frames
///   <frame> key-down <name>  key pressed (space, return, escape, a…z, 0…9, f1…f12, arrows)
///   <frame> key-up <name>
///
/// Frames are 1-based, at most kLastFrame, and must not go backwards. Positions are screen pixels
/// (origin bottom left) and must lie on the screen as it is when the script is read.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/InputState.h"

namespace kl {

struct InputEvent {
    enum class Kind { Press, Release, Move, KeyDown, KeyUp } kind;
    int64_t frame = 0;
    std::optional<Vector2> position;
    KeyCode key = KeyCode::None;
};

class InputScript final : public InputSource {
public:
    /// No event, release included, falls after this frame: about 190 days at 60 frames a second,
    /// and far enough from the top of int64 that no frame arithmetic overflows.
    static constexpr int64_t kLastFrame = 1'000'000'000;

    /// Parses script text; on a bad line returns nullopt and sets `error` to "<origin>:<line>: …".
    static std::optional<InputScript> Parse(const std::string& text, const std::string& origin,
                                            std::string& error);
    static std::optional<InputScript> Load(const std::string& path, std::string& error);

    void Feed(InputState& state, int64_t frame) override;
    const std::vector<InputEvent>& Events() const { return events_; }
    int64_t LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

private:
    std::vector<InputEvent> events_;  // sorted by frame, stable
    size_t next_ = 0;
};

}  // namespace kl
