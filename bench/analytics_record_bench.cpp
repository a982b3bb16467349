// What recording an analytics event costs the game's thread: queuing it (time and heap allocations
// per event, which should be none), and the whole way into the outbox on the writer thread (time
// and allocations of all threads per event, for scale).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "AllocationCounter.h"
#include "BenchDataDir.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/sdk/AnalyticsEventQueue.h"
#include "platform/sdk/AnalyticsPipeline.h"

namespace {

using namespace std::chrono_literals;

using bench::DataDir;

// An ad event as the ads facade reports it: five texts, one longer than a short string.
void QueueAdEvent(kl::AnalyticsEventQueue& queue, int64_t frame) {
    const std::string_view network = "Kartline Test Network";
    const kl::EventParam params[] = {{"action", "Show"},
                                     {"adType", "Interstitial"},
                                     {"adNetwork", network},
                                     {"placement", "Interstitial"},
                                     {"error", "NoFill"}};
    queue.Push("game-analytics", "ad", params, 1700000000000, frame, "B", 0ms);
}

// The producer's side alone: the ring is drained outside the timing, so only queuing is counted.
void BM_QueueEvent(benchmark::State& state) {
    kl::AnalyticsEventQueue queue;
    const size_t batch = queue.Capacity();
    size_t events = 0, allocations = 0;
    int64_t frame = 0;
    for (auto _ : state) {
        const size_t before = bench::allocations.load();
        for (size_t i = 0; i < batch; ++i) QueueAdEvent(queue, ++frame);
        allocations += bench::allocations.load() - before;
        events += batch;
        state.PauseTiming();
        for (size_t i = 0; i < batch; ++i) {
            queue.Next();
            queue.Pop();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(events));
    state.counters["allocs_per_event"] = double(allocations) / double(events);
}
BENCHMARK(BM_QueueEvent);

// Record on the game's thread, then wait until the writer has stored it.
void BM_RecordAndStore(benchmark::State& state) {
    DataDir dir;
    kl::Engine engine;
    auto& pipeline = engine.GetSystem<kl::AnalyticsPipeline>();
    pipeline.SetConsent(true);
    pipeline.Record("bench", "warm-up");
    pipeline.Flush();
    size_t events = 0;
    const size_t before = bench::allocations.load();
    for (auto _ : state) {
        pipeline.Record("game-analytics", "progression",
                        {{"status", "Start"}, {"progression01", "Level-0001"}});
        pipeline.Flush();
        ++events;
    }
    state.SetItemsProcessed(static_cast<int64_t>(events));
    state.counters["allocs_per_event_all_threads"] =
        double(bench::allocations.load() - before) / double(events);
}
BENCHMARK(BM_RecordAndStore);

}  // namespace

BENCHMARK_MAIN();
