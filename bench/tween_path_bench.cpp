// Tweens per frame and path queries: cost per tween, cost per query, heap allocations per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "platform/core/Engine.h"
#include "platform/path/VertexPath.h"
#include "platform/tween/Tween.h"

namespace {

using namespace kl;

// Endless yoyo tweens keep running, so every measured frame advances all of them.
void BM_FloatTweensPerFrame(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    // Sized once and never grown: the tweens keep raw pointers into this vector, and a
    // reallocation would leave them dangling.
    std::vector<float> values(static_cast<size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        float* v = &values[static_cast<size_t>(i)];
        // The durations differ by a millisecond from tween to tween, from 1 s up to about 11 s for
        // the last of 10000, so the tweens do not all turn round in the same frame. The empty
        // OnUpdate brings the cost of a callback into the figure.
        Tweens::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1.0f + 0.001f * i)
            .SetLoops(-1, LoopType::Yoyo)
            .OnUpdate([] {});
    }
    engine.RunFrames(10);  // warm up
    size_t allocations = 0;
    for (auto _ : state) {
        // The counter is read right before and after the frame, so allocations made by the
        // benchmark loop itself are left out.
        const size_t before = bench::allocations.load();
        engine.Frame();
        allocations += bench::allocations.load() - before;
        benchmark::DoNotOptimize(values.data());
    }
    // The rate flag multiplies the count by the iterations and divides by the elapsed time, and
    // kInvert turns that into seconds per tween. With 10000 tweens, a frame of 1 ms comes out as
    // 100 ns.
    state.counters["time_per_tween"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FloatTweensPerFrame)->Arg(10'000);

void BM_TransformTweensPerFrame(benchmark::State& state) {
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        Transform* t = GameObject::Create("t")->GetTransform();
        Tweens::LocalMove(t, {1, 2, 3}, 1.0f).SetLoops(-1, LoopType::Yoyo);
        Tweens::LocalRotate(t, {0, 90, 0}, 1.0f).SetLoops(-1, LoopType::Yoyo);
    }
    engine.RunFrames(10);
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = bench::allocations.load();
        engine.Frame();
        allocations += bench::allocations.load() - before;
    }
    // Two tweens run on each object, a move and a rotation, hence the factor 2: 1000 objects are
    // 2000 tweens.
    state.counters["time_per_tween"] = benchmark::Counter(
        2.0 * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TransformTweensPerFrame)->Arg(1'000);

// Twenty anchors 10 apart in z, from 0 to 190, swaying up to 8 to either side in x. Both path
// benchmarks use it, so their figures are for the same path.
VertexPath LongPath() {
    std::vector<Vector3> anchors;
    for (int i = 0; i < 20; ++i) anchors.push_back({std::sin(i * 0.7f) * 8, 0, i * 10.0f});
    return VertexPath(BezierPath(anchors, false, PathSpace::xz), {.spacing = 0.1f});
}

void BM_PathPointAtDistance(benchmark::State& state) {
    const VertexPath path = LongPath();
    float d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.GetPointAtDistance(d));
        // The step is no multiple of the 0.1 spacing, so successive queries do not keep landing on
        // the same spot between two vertices.
        d += 0.37f;
    }
    state.counters["vertices"] = path.NumPoints();
}
BENCHMARK(BM_PathPointAtDistance);

void BM_PathClosestDistance(benchmark::State& state) {
    const VertexPath path = LongPath();
    float d = 0;
    for (auto _ : state) {
        // The offset moves the query point about 1.6 away from the path point, so the search
        // starts from a point beside it. The measured time includes this GetPointAtDistance call.
        const Vector3 p = path.GetPointAtDistance(d) + Vector3(1.5f, 0.5f, 0);
        benchmark::DoNotOptimize(path.GetClosestDistanceAlongPath(p));
        d += 0.37f;
    }
    state.counters["vertices"] = path.NumPoints();
}
BENCHMARK(BM_PathClosestDistance);

}  // namespace

BENCHMARK_MAIN();
