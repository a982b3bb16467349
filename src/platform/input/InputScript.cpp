/*
 * Reads script text into a list of pointer and key events sorted by frame, then plays that list
 * into an InputState as the frames go by. Parsing ends at the first bad line and then yields only
 * a message, not a partial script. Taps and holds are expanded into a press and a later release,
 * so playback knows nothing of them. Playback keeps a cursor that only moves forward, so one
 * parsed object serves one run, fed with frame numbers that do not go down.
 */
#include "platform/input/InputScript.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace kl {
namespace {

// Finite numbers only: from_chars also reads "nan" and "inf".
bool ParseNumber(const std::string& word, double& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// The whole word has to be a decimal integer: "12x" and "+3" fail, and a value too large for int64
// fails through the error code instead of wrapping. Negative numbers pass, so the callers check
// the range themselves.
bool ParseFrame(const std::string& word, int64_t& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end;
}

// A word of the script as messages show it: bytes that are not printable ASCII as \xNN, and
// cut short, so a damaged file cannot write control codes or a whole line to the terminal.
std::string Shown(const std::string& word) {
    // Counts bytes of the word, not of the output: 40 unprintable bytes become 160 characters
    // before the dots.
    constexpr size_t kLongest = 40;
    std::string out;
    for (size_t i = 0; i < word.size() && i < kLongest; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02x}", c);
    }
    if (word.size() > kLongest) out += "...";
    return out;
}

constexpr int kLargestScreen = 16384;

}  // namespace

std::string ScriptHeader::Text() const {
    std::string out;
    if (seed) out += fmt::format("seed {}\n", *seed);
    if (!level.empty()) out += fmt::format("level {}\n", level);
    // Half a size is left out, since Parse accepts the line only with both numbers.
    if (screenWidth && screenHeight) out += fmt::format("screen {} {}\n", *screenWidth, *screenHeight);
    if (frames) out += fmt::format("frames {}\n", *frames);
    return out;
}

std::optional<InputScript> InputScript::Parse(const std::string& text, const std::string& origin,
                                              std::string& error) {
    InputScript script;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int64_t lastFrame = 0;
    // The bounds for positions start as the current screen and are replaced by a screen line. As
    // header lines must precede the first event, one size holds for all positions of a script.
    int width = Screen::Width(), height = Screen::Height();
    ScriptHeader& header = script.header_;
    std::vector<std::string> headerSeen;
    // Gives back nullopt so that a caller can set the message and leave Parse in one return
    // statement.
    auto fail = [&](const std::string& what) {
        error = origin + ":" + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        // The comment is cut before the line is split into words, so it may follow an event on the
        // same line. A line left empty is skipped but still counted, which keeps the line numbers
        // in messages right.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;

        // Header lines: what a recorded run was played with, before its first event.
        if (const std::string& word = w[0];
            word == "seed" || word == "level" || word == "screen" || word == "frames") {
            if (!script.events_.empty())
                return fail("'" + word + "' is a header line and comes before the first event");
            if (std::find(headerSeen.begin(), headerSeen.end(), word) != headerSeen.end())
                return fail("'" + word + "' is given twice");
            headerSeen.push_back(word);
            int64_t a = 0, b = 0;
            if (word == "seed") {
                // Read as a 64-bit number first, so 4294967296 is refused here rather than turned
                // into 0 by the cast below.
                if (w.size() != 2 || !ParseFrame(w[1], a) || a < 0 ||
                    a > std::numeric_limits<uint32_t>::max())
                    return fail("'seed' takes a whole number from 0 to 4294967295");
                header.seed = static_cast<uint32_t>(a);
            } else if (word == "level") {
                // Shown as it is in messages, so only a short printable name.
                if (w.size() != 2 || Shown(w[1]) != w[1]) return fail("'level' takes one scene name");
                header.level = w[1];
            } else if (word == "screen") {
                if (w.size() != 3 || !ParseFrame(w[1], a) || !ParseFrame(w[2], b) || a < 1 || b < 1 ||
                    a > kLargestScreen || b > kLargestScreen)
                    return fail(fmt::format("'screen' takes a width and a height in pixels, 1 to {}",
                                            kLargestScreen));
                width = static_cast<int>(a);
                height = static_cast<int>(b);
                header.screenWidth = width;
                header.screenHeight = height;
            } else {
                if (w.size() != 2 || !ParseFrame(w[1], a) || a < 1 || a > kLastFrame)
                    return fail("'frames' takes a whole number from 1 to " + std::to_string(kLastFrame));
                header.frames = a;
            }
            continue;
        }
        if (w.size() < 2) return fail("expected '<frame> <action>'");

        int64_t frame = 0;
        if (!ParseFrame(w[0], frame) || frame < 1 || frame > kLastFrame)
            return fail("frame '" + Shown(w[0]) + "' is not a whole number from 1 to " +
                        std::to_string(kLastFrame));
        // An equal frame is allowed, so several events can share one frame and keep the order of
        // their lines.
        if (frame < lastFrame)
            return fail("frame " + std::to_string(frame) + " comes before frame " +
                        std::to_string(lastFrame));
        lastFrame = frame;
        const std::string& action = w[1];

        // A position is a point on the screen, in pixels; nothing a finger could not touch.
        std::string positionError;
        // Reads the optional pair that would start at word `at`. No words there is a success that
        // leaves `out` empty; one word or three is a failure. "5 press 10" has three words where
        // four are needed, so it fails with the usage message, while a pair off the screen sets
        // positionError, which positionFail prefers.
        auto position = [&](size_t at, std::optional<Vector2>& out) -> bool {
            if (w.size() == at) return true;
            double x, y;
            if (w.size() != at + 2 || !ParseNumber(w[at], x) || !ParseNumber(w[at + 1], y)) return false;
            // Both edges belong to the screen: on a width of 540, x may be exactly 540, which is
            // also the largest value the recorder's clamp can write.
            if (x < 0 || x > width || y < 0 || y > height) {
                positionError = fmt::format("position {} {} is off the screen (x 0 to {}, y 0 to {})",
                                            Shown(w[at]), Shown(w[at + 1]), width, height);
                return false;
            }
            out = Vector2(static_cast<float>(x), static_cast<float>(y));
            return true;
        };
        auto positionFail = [&](const std::string& usage) {
            return fail(positionError.empty() ? usage : positionError);
        };

        InputEvent e{};
        e.frame = frame;
        if (action == "press" || action == "release" || action == "tap") {
            if (!position(2, e.position))
                return positionFail("'" + action + "' takes an optional position 'x y'");
            // The release would fall on kLastFrame + 1. This is tested before the press is stored.
            if (action == "tap" && frame == kLastFrame)
                return fail("'tap' releases on the next frame, past the last one (" +
                            std::to_string(kLastFrame) + ")");
            e.kind = action == "release" ? InputEvent::Kind::Release : InputEvent::Kind::Press;
            script.events_.push_back(e);
            if (action == "tap") {
                // The copy takes the position along, so press and release happen at the same
                // point. When none was given, both stay empty and Feed picks the defaults.
                InputEvent up = e;
                up.kind = InputEvent::Kind::Release;
                up.frame = frame + 1;
                script.events_.push_back(up);
            }
        } else if (action == "hold") {
            int64_t length = 0;
            if (w.size() < 3 || !ParseFrame(w[2], length) || length < 1)
                return fail("'hold' takes a number of frames (1 or more) and an optional position 'x y'");
            // Compared by subtraction because frame + length could overflow for a huge length.
            // From frame 999999990 a hold of 10 releases on the last frame and passes; 11 is
            // refused.
            if (length > kLastFrame - frame)
                return fail("'hold " + std::to_string(length) + "' releases past the last frame (" +
                            std::to_string(kLastFrame) + ")");
            if (!position(3, e.position))
                return positionFail("'hold' takes an optional position 'x y' after the frames");
            e.kind = InputEvent::Kind::Press;
            script.events_.push_back(e);
            InputEvent up = e;
            up.kind = InputEvent::Kind::Release;
            up.frame = frame + length;
            script.events_.push_back(up);
        } else if (action == "move") {
            // The word count is checked here as well, since position() would accept a move without
            // any position.
            if (w.size() != 4 || !position(2, e.position))
                return positionFail("'move' takes a position 'x y'");
            e.kind = InputEvent::Kind::Move;
            script.events_.push_back(e);
        } else if (action == "key-down" || action == "key-up") {
            if (w.size() != 3) return fail("'" + action + "' takes one key name");
            e.key = KeyCodeFromName(w[2]);
            // The lookup answers None for the word "none" too, so no event carries that key.
            if (e.key == KeyCode::None) return fail("unknown key '" + Shown(w[2]) + "'");
            e.kind = action == "key-down" ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            script.events_.push_back(e);
        } else {
            return fail("unknown action '" + Shown(action) +
                        "' (press, release, tap, hold, move, key-down, key-up)");
        }
    }
    // Releases from tap and hold are stored ahead of later lines: "1 hold 10" followed by "5 move
    // 3 4" gives frames 1, 11, 5, sorted to 1, 5, 11. The sort must be stable, because order
    // within a frame decides the result: "1 hold 4" followed by "5 press" releases and then
    // presses on frame 5, so the pointer ends held.
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
    // Binary mode hands the bytes over unchanged. A carriage return before the newline does no
    // harm, as the word split treats it as white space.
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
    // The default point comes from the screen size at the time of this call, not from the time of
    // parsing.
    const Vector2 centre(Screen::Width() * 0.5f, Screen::Height() * 0.5f);
    // Takes overdue events as well as those of this frame: if the calls jump from frame 3 to 6,
    // the events of 4, 5 and 6 are all fed together.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const InputEvent& e = events_[next_++];
        switch (e.kind) {
            case InputEvent::Kind::Press:
                state.PointerPressed(e.position.value_or(centre));
                break;
            case InputEvent::Kind::Release:
                // PointerPosition() is the position folded by the last BeginFrame, so a release
                // without a point lifts the finger where the game last saw it.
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
