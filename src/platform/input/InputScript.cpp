#include "platform/input/InputScript.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace kl {
namespace {

bool ParseNumber(const std::string& word, double& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end;
}

bool ParseFrame(const std::string& word, int64_t& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

std::optional<InputScript> InputScript::Parse(const std::string& text, const std::string& origin,
                                              std::string& error) {
    InputScript script;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int64_t lastFrame = 0;
    auto fail = [&](const std::string& what) {
        error = origin + ":" + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (w.size() < 2) return fail("expected '<frame> <action>'");

        int64_t frame = 0;
        if (!ParseFrame(w[0], frame) || frame < 1)
            return fail("frame '" + w[0] + "' is not a whole number of 1 or more");
        if (frame < lastFrame)
            return fail("frame " + w[0] + " comes before frame " + std::to_string(lastFrame));
        lastFrame = frame;
        const std::string& action = w[1];

        auto position = [&](size_t at, std::optional<Vector2>& out) -> bool {
            if (w.size() == at) return true;
            double x, y;
            if (w.size() != at + 2 || !ParseNumber(w[at], x) || !ParseNumber(w[at + 1], y)) return false;
            out = Vector2(static_cast<float>(x), static_cast<float>(y));
            return true;
        };

        InputEvent e{};
        e.frame = frame;
        if (action == "press" || action == "release" || action == "tap") {
            if (!position(2, e.position)) return fail("'" + action + "' takes an optional position 'x y'");
            e.kind = action == "release" ? InputEvent::Kind::Release : InputEvent::Kind::Press;
            script.events_.push_back(e);
            if (action == "tap") {
                InputEvent up = e;
                up.kind = InputEvent::Kind::Release;
                up.frame = frame + 1;
                script.events_.push_back(up);
            }
        } else if (action == "hold") {
            int64_t length = 0;
            if (w.size() < 3 || !ParseFrame(w[2], length) || length < 1)
                return fail("'hold' takes a number of frames (1 or more) and an optional position 'x y'");
            if (!position(3, e.position))
                return fail("'hold' takes an optional position 'x y' after the frames");
            e.kind = InputEvent::Kind::Press;
            script.events_.push_back(e);
            InputEvent up = e;
            up.kind = InputEvent::Kind::Release;
            up.frame = frame + length;
            script.events_.push_back(up);
        } else if (action == "move") {
            if (w.size() != 4 || !position(2, e.position)) return fail("'move' takes a position 'x y'");
            e.kind = InputEvent::Kind::Move;
            script.events_.push_back(e);
        } else if (action == "key-down" || action == "key-up") {
            if (w.size() != 3) return fail("'" + action + "' takes one key name");
            e.key = KeyCodeFromName(w[2]);
            if (e.key == KeyCode::None) return fail("unknown key '" + w[2] + "'");
            e.kind = action == "key-down" ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            script.events_.push_back(e);
        } else {
            return fail("unknown action '" + action +
                        "' (press, release, tap, hold, move, key-down, key-up)");
        }
    }
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, error);
}

void InputScript::Feed(InputState& state, int64_t frame) {
    const Vector2 centre(Screen::Width() * 0.5f, Screen::Height() * 0.5f);
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const InputEvent& e = events_[next_++];
        switch (e.kind) {
            case InputEvent::Kind::Press:
                state.PointerPressed(e.position.value_or(centre));
                break;
            case InputEvent::Kind::Release:
                state.PointerReleased(e.position.value_or(state.PointerPosition()));
                break;
            case InputEvent::Kind::Move:
                state.PointerMoved(e.position.value_or(centre));
                break;
            case InputEvent::Kind::KeyDown:
                state.KeyPressed(e.key);
                break;
            case InputEvent::Kind::KeyUp:
                state.KeyReleased(e.key);
                break;
        }
    }
}

}  // namespace kl
