/*
 * Forwards static input queries to the input state of the current engine, looked up afresh on each
 * call, so nothing is cached when the engine changes. Mouse queries answer only for button 0;
 * another index reads false without touching the engine.
 */
#include "platform/core/Input.h"

#include "platform/core/Engine.h"

namespace kl {

namespace {
InputState& State() {
    return Engine::Current().InputData();
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
    return button == 0 && State().PointerDown();
}
bool Input::GetMouseButton(int button) {
    return button == 0 && State().PointerHeld();
}
bool Input::GetMouseButtonUp(int button) {
    return button == 0 && State().PointerUp();
}
Vector2 Input::MousePosition() {
    return State().PointerPosition();
}
bool Input::GetKeyDown(KeyCode key) {
    return State().KeyDown(key);
}
bool Input::GetKey(KeyCode key) {
    return State().KeyHeld(key);
}
bool Input::GetKeyUp(KeyCode key) {
    return State().KeyUp(key);
}
bool Input::AnyKeyDown() {
    return State().AnyKeyDown();
}

}  // namespace kl
