#pragma once
/// Frame time. The engine owns one TimeState; `Time` reads the current engine's.

#include <cstdint>

namespace kl {

struct TimeState {
    double time = 0;          // game time: sum of scaled frame times
    double unscaledTime = 0;  // sum of unscaled frame times
    double realtime = 0;      // real time since start-up (headless: frames × fixed frame time)
    double fixedTime = 0;     // game time at the last fixed step
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    int64_t frameCount = 0;
    int targetFrameRate = -1;  // -1: as fast as the display allows
    bool inFixedStep = false;
};

class Time {
public:
    /// Frame time × time scale; during a fixed step, the fixed step length.
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float MaximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static float TimeScale();
    static void SetTimeScale(float scale);
    /// Game time since start-up; during a fixed step, the time of that step.
    static double GameTime();
    static double UnscaledTime();
    static double RealtimeSinceStartup();
    static double FixedTime();
    static int64_t FrameCount();
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool InFixedTimeStep();
};

}  // namespace kl
