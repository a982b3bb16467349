// Per-frame cost of running obstacles: the shipped kart obstacle prefabs (all kinds, their
// colliders in the physics world), and scripted obstacles looping task sequences.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "game/obstacles/Obstacle.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Engine.h"

using namespace kl;

namespace {

// Times engine frames over a scene that each benchmark supplies as a setup function, with an empty
// scene as the baseline. The engine is made before setup runs, because setup creates its objects
// in it. The 120 warm-up frames come before any counting, and allocations are summed around each
// Frame call alone.
template <typename Setup>
void RunFrames(benchmark::State& state, Setup setup) {
    Engine engine;
    setup(static_cast<int>(state.range(0)));
    engine.RunFrames(120);  // births, first cycles
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = bench::allocations.load();
        engine.Frame();
        allocations += bench::allocations.load() - before;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_EmptyFrame(benchmark::State& state) {
    RunFrames(state, [](int) {});
}
// RunFrames reads range(0), so even the empty scene needs an argument.
BENCHMARK(BM_EmptyFrame)->Arg(0);

void BM_KartObstaclesPerFrame(benchmark::State& state) {
    RunFrames(state, [&](int count) {
        const char* kinds[] = {"fan",   "single_fan", "bowling", "bowling_loop",
                               "cones", "barricade",  "boxing"};
        // With 100 obstacles and 7 kinds, the first two kinds get 15 copies and the others 14.
        for (int i = 0; i < count; ++i) {
            std::string error;
            const std::string path = "prefabs/obstacles/" + std::string(kinds[i % 7]) + ".json";
            auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
            if (!tmpl) {
                state.SkipWithError(error.c_str());
                // Leaves only the setup function: RunFrames still does its warm-up, but after
                // SkipWithError the timed loop makes no passes.
                return;
            }
            Instantiate(tmpl)->GetTransform()->SetPosition(
                {0, 0, 20.0f * float(i)});  // one every 20 along a road
        }
    });
}
BENCHMARK(BM_KartObstaclesPerFrame)->Arg(100);

void BM_TaskSequenceObstaclesPerFrame(benchmark::State& state) {
    RunFrames(state, [](int count) {
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("Platform");
            go->GetTransform()->SetPosition({0, 0, 10.0f * float(i)});
            auto* o = go->AddComponent<Obstacle>();
            o->rotateSpeed = {0, 30, 0};
            o->parallelSequencesForObstacle.emplace_back();
            auto& sets = o->parallelSequencesForObstacle.back().serialMoveSet;
            // Two sets in series: the first moves and scales in parallel, the second moves again.
            sets.resize(2);
            auto there = std::make_unique<TranslateObstacle>();
            there->target = {0, 2, 0};
            // Ten durations, from 0.8 to 0.89, keep the obstacles from all changing sets on the
            // same frame; obstacle 10 is back at 0.8.
            there->withinTime = 0.8f + 0.01f * float(i % 10);
            sets[0].parallelMoves.push_back(std::move(there));
            auto spin = std::make_unique<ScaleObstacle>();
            spin->target = {1.2f, 1.2f, 1.2f};
            sets[0].parallelMoves.push_back(std::move(spin));
            // The target is left at its default; only the duration is set.
            auto back = std::make_unique<TranslateObstacle>();
            back->withinTime = 0.8f;
            sets[1].parallelMoves.push_back(std::move(back));
        }
    });
}
BENCHMARK(BM_TaskSequenceObstaclesPerFrame)->Arg(100);

}  // namespace
BENCHMARK_MAIN();
