// Per-frame cost of the engine core: Update dispatch, routine resumption, and heap allocations
// in a steady-state frame.

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "platform/core/Engine.h"

namespace {

using namespace kl;

class Counter final : public Behaviour {
public:
    int ticks = 0;
    void Update() override { ++ticks; }
};

class Host final : public Behaviour {};

Routine EveryFrame(int* counter) {
    for (;;) {
        co_await NextFrame();
        ++*counter;
    }
}

Routine Timed(int* counter) {
    for (;;) {
        co_await WaitSeconds(0.0f);  // due every frame: measures the seconds path
        ++*counter;
        co_await NextFrame();
        ++*counter;
    }
}

// Warms the engine up, then times whole frames; reports allocations per frame and, with `perFrame`
// items (updates, resumes) under `itemName`, the cost of one item.
void TimeFrames(benchmark::State& state, Engine& engine, int perFrame = 0, const char* itemName = nullptr) {
    engine.RunFrames(3);  // Start, list merges
    const size_t before = bench::allocations;
    int64_t frames = 0;
    for (auto _ : state) {
        engine.Frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(bench::allocations - before) / static_cast<double>(frames));
    if (itemName)
        state.counters[itemName] =
            benchmark::Counter(static_cast<double>(frames) * perFrame,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Update10k(benchmark::State& state) {
    Engine engine;
    const int n = 10000;
    for (int i = 0; i < n; ++i) GameObject::Create("o")->AddComponent<Counter>();
    TimeFrames(state, engine, n, "ns_per_update");
}
BENCHMARK(BM_Update10k)->Unit(benchmark::kMicrosecond);

template <Routine (*Make)(int*)>
void BM_Routines10k(benchmark::State& state) {
    Engine engine;
    const int n = 10000;
    int counter = 0;
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    for (int i = 0; i < n; ++i) host->StartRoutine(Make(&counter));
    TimeFrames(state, engine, n, "ns_per_resume");
}
BENCHMARK(BM_Routines10k<EveryFrame>)->Name("BM_Routines10k_NextFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Routines10k<Timed>)
    ->Name("BM_Routines10k_WaitSecondsAndNextFrame")
    ->Unit(benchmark::kMicrosecond);

void BM_EmptyFrame(benchmark::State& state) {
    Engine engine;
    TimeFrames(state, engine);
}
BENCHMARK(BM_EmptyFrame);

}  // namespace

BENCHMARK_MAIN();
