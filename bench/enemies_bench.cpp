// Per-frame cost of 100 running enemies from the shipped prefabs (all eight kinds, their moving
// trigger colliders in the physics world).

#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"

using namespace kl;

namespace {

// Apart from the warm-up, so that a profiler can count the steady frames alone
// (callgrind --toggle-collect='*SteadyFrame*').
[[gnu::noinline]] void SteadyFrame(Engine& engine) {
    engine.Frame();
}

// `count` enemies of all eight kinds in turn, 20 m apart along the road.
bool MakeEnemies(Engine&, int count, benchmark::State& state) {
    const char* kinds[] = {"basketball", "path_follower", "ball_roll", "ball_bounce",
                           "piston",     "pendulum",      "lock",      "move_and_turn"};
    for (int i = 0; i < count; ++i) {
        std::string error;
        const std::string path = "prefabs/enemies/" + std::string(kinds[i % 8]) + ".json";
        auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
        if (!tmpl) {
            state.SkipWithError(error.c_str());
            return false;
        }
        Instantiate(tmpl)->GetTransform()->SetPosition({0, 0, 20.0f * float(i)});
    }
    return true;
}

void BM_EnemiesPerFrame(benchmark::State& state) {
    Engine engine;
    if (!MakeEnemies(engine, static_cast<int>(state.range(0)), state)) return;
    // Past the first volleys and sinks, so that every ball copy in use has been made once.
    engine.RunFrames(60 * 12);
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = bench::allocations.load();
        SteadyFrame(engine);
        allocations += bench::allocations.load() - before;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    // What the frames moved: most of the colliders are ball copies in play.
    state.counters["colliders"] = static_cast<double>(engine.GetSystem<PhysicsWorld>().ColliderCount());
}
BENCHMARK(BM_EnemiesPerFrame)->Arg(100);

// The same scene timed a whole game second at a time, so that every sample holds the same mix of
// volleys, sinks and swings (a run of single frames drifts with where in their cycles it stops).
// `ns_per_frame` is the figure; compare runs with --benchmark_repetitions and their minimum.
void BM_EnemiesSecondAtATime(benchmark::State& state) {
    Engine engine;
    if (!MakeEnemies(engine, static_cast<int>(state.range(0)), state)) return;
    engine.RunFrames(60 * 12);
    constexpr int kFramesPerSecond = 60;
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = bench::allocations.load();
        for (int i = 0; i < kFramesPerSecond; ++i) SteadyFrame(engine);
        allocations += bench::allocations.load() - before;
    }
    const double frames = static_cast<double>(state.iterations()) * kFramesPerSecond;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["colliders"] = static_cast<double>(engine.GetSystem<PhysicsWorld>().ColliderCount());
}
BENCHMARK(BM_EnemiesSecondAtATime)->Arg(100)->Unit(benchmark::kMicrosecond);
// One second of game exactly (50 fixed steps in 60 frames), for counting instructions per frame
// under a profiler: --benchmark_filter=Second.
BENCHMARK(BM_EnemiesPerFrame)->Name("BM_EnemiesOneSecond")->Arg(100)->Iterations(60);

}  // namespace
BENCHMARK_MAIN();
