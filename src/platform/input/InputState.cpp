/*
 * Keeps the state twice: the source's side, which events change at once, and the frame's side,
 * which the game reads and BeginFrame alone rewrites. Events reported after BeginFrame therefore
 * show in the next frame. The key names used by scripts and the screen size, a pair of values
 * shared by the whole process, are kept here too.
 */
#include "platform/input/InputState.h"

#include <algorithm>

namespace kl {
namespace {

struct KeyName {
    KeyCode key;
    std::string_view name;
};

constexpr KeyName kNamedKeys[] = {
    {KeyCode::Space, "space"},         {KeyCode::Return, "return"}, {KeyCode::Escape, "escape"},
    {KeyCode::Backspace, "backspace"}, {KeyCode::Tab, "tab"},       {KeyCode::LeftArrow, "left"},
    {KeyCode::RightArrow, "right"},    {KeyCode::UpArrow, "up"},    {KeyCode::DownArrow, "down"},
};

int screenWidth = 540;
int screenHeight = 960;

}  // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    for (const auto& k : kNamedKeys)
        if (k.name == name) return k.key;
    // Relies on A to Z being consecutive in KeyCode: "c" is A + 2. The digits and function keys
    // below need the same.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (name[0] - 'a'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
    // A lone "f" has already been taken as the letter. "f12" becomes F1 + 11, and "f13" ends up as
    // None.
    if (name.size() >= 2 && name[0] == 'f') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return KeyCode::None;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
    return KeyCode::None;
}

std::string_view KeyCodeName(KeyCode key) {
    // Built once, on the first call. The returned views point into these static strings, so they
    // stay valid after the call. The key must be below Count, as the index is not checked.
    static const std::array<std::string, static_cast<size_t>(KeyCode::Count)> names = [] {
        std::array<std::string, static_cast<size_t>(KeyCode::Count)> n{};
        n[0] = "none";
        for (const auto& k : kNamedKeys) n[static_cast<size_t>(k.key)] = k.name;
        for (int i = 0; i < 26; ++i) n[static_cast<size_t>(KeyCode::A) + i] = std::string(1, char('a' + i));
        for (int i = 0; i < 10; ++i)
            n[static_cast<size_t>(KeyCode::Alpha0) + i] = std::string(1, char('0' + i));
        for (int i = 0; i < 12; ++i) n[static_cast<size_t>(KeyCode::F1) + i] = "f" + std::to_string(i + 1);
        return n;
    }();
    return names[static_cast<size_t>(key)];
}

void InputState::PointerPressed(Vector2 position) {
    pendingPress_ = true;
    sourceHeld_ = true;
    sourcePosition_ = position;
}

void InputState::PointerReleased(Vector2 position) {
    pendingRelease_ = true;
    sourceHeld_ = false;
    sourcePosition_ = position;
}

void InputState::PointerMoved(Vector2 position) {
    // Changes no press or release flag, so a move alone is visible only through the position.
    sourcePosition_ = position;
}

void InputState::KeyPressed(KeyCode key) {
    pendingKeyDown_[Index(key)] = true;
    sourceKeyHeld_[Index(key)] = true;
}

void InputState::KeyReleased(KeyCode key) {
    pendingKeyUp_[Index(key)] = true;
    sourceKeyHeld_[Index(key)] = false;
}

void InputState::BeginFrame() {
    // A press and release between two frames still counts as a press and a release.
    pointerDown_ = pendingPress_;
    pointerUp_ = pendingRelease_;
    // Held state and position are copied but not cleared, because a finger that stays down and
    // still reports nothing new.
    pointerHeld_ = sourceHeld_;
    position_ = sourcePosition_;
    // Clearing the pending flags makes each press or release last exactly one frame.
    pendingPress_ = pendingRelease_ = false;
    keyDown_ = pendingKeyDown_;
    keyUp_ = pendingKeyUp_;
    keyHeld_ = sourceKeyHeld_;
    pendingKeyDown_.fill(false);
    pendingKeyUp_.fill(false);
}

bool InputState::AnyKeyDown() const {
    return pointerDown_ || std::any_of(keyDown_.begin(), keyDown_.end(), [](bool b) { return b; });
}

// Pointer flags fill the low three bits, so a fresh press that is still held starts at 3; then
// each key's held bit is mixed in, with unsigned wraparound. Positions and the key-down and key-up
// flags do not take part.
uint64_t InputState::StateHash() const {
    uint64_t h = (pointerHeld_ ? 1u : 0u) | (pointerDown_ ? 2u : 0u) | (pointerUp_ ? 4u : 0u);
    for (size_t i = 0; i < kKeys; ++i) h = h * 31 + (keyHeld_[i] ? 1 : 0);
    return h;
}

int Screen::Width() {
    return screenWidth;
}
int Screen::Height() {
    return screenHeight;
}
void Screen::SetSize(int width, int height) {
    // A size of 0 or less becomes 1, so the screen is never empty.
    screenWidth = std::max(1, width);
    screenHeight = std::max(1, height);
}

}  // namespace kl
