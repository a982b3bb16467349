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
/// (origin bottom left) and must lie on the screen as it is when the script is read, or on the
/// script's own `screen` when it names one.
///
/// A recorded run starts with header lines, before any event, each at most once:
///
///   seed <n>            the seed the run had
///   level <scene>       the level it played first (a scene name of the build list)
///   screen <w> <h>      the screen size in pixels
///   frames <n>          how many frames it ran

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input/InputState.h"

namespace kl {

/// What a recorded script says about its run; absent parts were not recorded.
struct ScriptHeader {
    std::optional<uint32_t> seed;
    std::string level;
    std::optional<int> screenWidth, screenHeight;
    std::optional<int64_t> frames;

    /// The header lines, each ending in a newline.
    std::string Text() const;
};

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
    const ScriptHeader& Header() const { return header_; }
    int64_t LastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

private:
    ScriptHeader header_;
    std::vector<InputEvent> events_;  // sorted by frame, stable
    size_t next_ = 0;
};

}  // namespace kl
