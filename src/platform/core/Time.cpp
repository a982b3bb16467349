/*
 * Reads and writes the current engine's TimeState, fetched anew on each call, so nothing is held
 * here. While inFixedStep is set, DeltaTime and GameTime answer with the fixed-step values, so the
 * same movement code works in both kinds of step.
 */
#include "platform/core/Time.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace kl {

static TimeState& T() {
    return Engine::Current().TimeData();
}

float Time::DeltaTime() {
    return T().inFixedStep ? T().fixedDeltaTime : T().deltaTime;
}
float Time::UnscaledDeltaTime() {
    return T().unscaledDeltaTime;
}
float Time::FixedDeltaTime() {
    return T().fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float seconds) {
    // The floor keeps the step above zero: 0 becomes 0.0001.
    T().fixedDeltaTime = std::max(0.0001f, seconds);
}
float Time::MaximumDeltaTime() {
    return T().maximumDeltaTime;
}
void Time::SetMaximumDeltaTime(float seconds) {
    // The cap cannot go below one fixed step: with 0.02, asking for 0.01 stores 0.02.
    T().maximumDeltaTime = std::max(T().fixedDeltaTime, seconds);
}
float Time::TimeScale() {
    return T().timeScale;
}
void Time::SetTimeScale(float scale) {
    T().timeScale = std::max(0.0f, scale);
}
double Time::GameTime() {
    return T().inFixedStep ? T().fixedTime : T().time;
}
double Time::UnscaledTime() {
    return T().unscaledTime;
}
double Time::RealtimeSinceStartup() {
    return T().realtime;
}
double Time::FixedTime() {
    return T().fixedTime;
}
int64_t Time::FrameCount() {
    return T().frameCount;
}
int Time::TargetFrameRate() {
    return T().targetFrameRate;
}
void Time::SetTargetFrameRate(int fps) {
    T().targetFrameRate = fps;
}
bool Time::InFixedTimeStep() {
    return T().inFixedStep;
}

}  // namespace kl
