// Start-up: how soon the loading screen is on, and how soon level 1 takes taps.
//
//  BM_ProcessStartToLoadingScreen  the headless game as a process, from exec to the end of its
//                                  first frame (the boot scene is in and the loading screen on)
//                                  and exit; an upper bound of start to first frame. Goal 50 ms.
//  BM_EngineToLoadingScreen        the same inside this process: engine, content list, first frame.
//  BM_BootToLevelAcceptingTaps     real-clock frames from the first frame until level 1's starter
//                                  is armed (counter level_in_ms: until level 1 is activated).
//                                  Goal: the 0.3 s minimum boot time + 100 ms; the starter's own
//                                  0.1 s arming comes on top of the activation by design.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/flow/GameBoot.h"
#include "game/flow/GameStarter.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/prefs/Prefs.h"

extern char** environ;

namespace {

using namespace kl;
using Clock = std::chrono::steady_clock;

std::filesystem::path GameBinary() {
    if (const char* env = std::getenv("KARTLINE_BINARY")) return env;
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "kartline";
}

std::filesystem::path ScratchDataDir() {
    auto dir = std::filesystem::temp_directory_path() / ("kartline-boot-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_ProcessStartToLoadingScreen(benchmark::State& state) {
    const std::string binary = GameBinary().string();
    const std::string dataDir = ScratchDataDir().string();
    std::string a0 = binary, a1 = "--headless", a2 = "--frames", a3 = "1", a4 = "--data-dir", a5 = dataDir;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError(("cannot start " + binary).c_str());
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game did not exit cleanly");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_ProcessStartToLoadingScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EngineToLoadingScreen(benchmark::State& state) {
    Application::SetHeadless(true);
    Prefs::UseMemory();
    for (auto _ : state) {
        Engine engine;
        std::string error;
        if (!InstallGame(engine, error, true)) {
            state.SkipWithError(error.c_str());
            break;
        }
        engine.Frame();
        if (!LevelManagerV2::IsOk() || !LevelManagerV2::instance->loaderUI ||
            !LevelManagerV2::instance->loaderUI->ActiveInHierarchy()) {
            state.SkipWithError("no loading screen after the first frame");
            break;
        }
    }
    Prefs::Close();
}
BENCHMARK(BM_EngineToLoadingScreen)->Unit(benchmark::kMillisecond);

void BM_BootToLevelAcceptingTaps(benchmark::State& state) {
    Application::SetHeadless(true);
    Prefs::UseMemory();
    double levelInTotal = 0;
    for (auto _ : state) {
        Engine engine;
        const Clock::time_point start = Clock::now();
        engine.SetClock([start] { return std::chrono::duration<double>(Clock::now() - start).count(); });
        std::string error;
        if (!InstallGame(engine, error, false)) {
            state.SkipWithError(error.c_str());
            break;
        }
        engine.Frame();
        const Clock::time_point firstFrame = Clock::now();
        double levelIn = -1;
        while (!(GameStarter::instance && GameStarter::instance->IsValid()) &&
               Clock::now() - firstFrame < std::chrono::seconds(5)) {
            engine.Frame();
            if (levelIn < 0 && GameStarter::instance)
                levelIn = std::chrono::duration<double>(Clock::now() - firstFrame).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - firstFrame).count();
        state.SetIterationTime(seconds);
        levelInTotal += levelIn;
        if (!GameStarter::instance) {
            state.SkipWithError("level 1 never took taps");
            break;
        }
    }
    state.counters["level_in_ms"] =
        levelInTotal * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    Prefs::Close();
}
BENCHMARK(BM_BootToLevelAcceptingTaps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
