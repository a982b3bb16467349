/*
 * Turns each frame's folded state into script lines on one growing string, and puts the header in
 * front only when the text is asked for. A move is found by comparing with the clamped position of
 * the frame before, so the frames must be observed in order.
 */
#include "platform/input/InputRecorder.h"

#include <fmt/format.h>

#include <algorithm>

namespace kl {

InputRecorder::InputRecorder(ScriptHeader header) : header_(std::move(header)) {
    // If either side is absent both are replaced, because OnScreen dereferences the two without a
    // check.
    if (!header_.screenWidth || !header_.screenHeight) {
        header_.screenWidth = Screen::Width();
        header_.screenHeight = Screen::Height();
    }
}

Vector2 InputRecorder::OnScreen(Vector2 p) const {
    return {std::clamp(p.x, 0.0f, static_cast<float>(*header_.screenWidth)),
            std::clamp(p.y, 0.0f, static_cast<float>(*header_.screenHeight))};
}

void InputRecorder::Line(int64_t frame, std::string_view action, Vector2 p) {
    // The shortest text that reads back as the same float.
    events_ += fmt::format("{} {} {} {}\n", frame, action, p.x, p.y);
}

void InputRecorder::Observe(int64_t frame, const InputState& state) {
    lastFrame_ = frame;
    const Vector2 p = OnScreen(state.PointerPosition());
    const bool down = state.PointerDown(), up = state.PointerUp(), held = state.PointerHeld();
    if (down && up) {
        Line(frame, held ? "release" : "press", p);
        Line(frame, held ? "press" : "release", p);
    } else if (down) {
        Line(frame, "press", p);
    } else if (up) {
        // Press and release lines carry the position themselves, so a separate move is written
        // only on a frame without either.
        Line(frame, "release", p);
    } else if (p != position_) {
        Line(frame, "move", p);
    }
    // The clamped point is kept, so a drag that runs further past the same edge adds no more
    // moves.
    position_ = p;

    // Starts at 1 to skip KeyCode::None, whose name the parser refuses.
    for (size_t i = 1; i < static_cast<size_t>(KeyCode::Count); ++i) {
        const auto key = static_cast<KeyCode>(i);
        const bool kDown = state.KeyDown(key), kUp = state.KeyUp(key), kHeld = state.KeyHeld(key);
        const std::string_view name = KeyCodeName(key);
        auto keyLine = [&](std::string_view action) {
            events_ += fmt::format("{} {} {}\n", frame, action, name);
        };
        if (kDown && kUp) {
            keyLine(kHeld ? "key-up" : "key-down");
            keyLine(kHeld ? "key-down" : "key-up");
        } else if (kDown) {
            keyLine("key-down");
        } else if (kUp) {
            keyLine("key-up");
        }
    }
}

std::string InputRecorder::Text() const {
    ScriptHeader header = header_;
    if (lastFrame_ > 0) header.frames = lastFrame_;
    return header.Text() + events_;
}

}  // namespace kl
