// 2D world step cost: kinematic triggers sweeping through a field of static boxes (the 3D
// benchmark's field laid in the XY plane), a field where nothing moves, and a pile of dynamic
// circles settling on a floor.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "AllocationCounter.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Physics2DWorld.h"

// Every malloc of the process, the libraries' included (the 2D library allocates with malloc).
namespace {
std::atomic<size_t> mallocs{0};
}
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
    ++mallocs;
    return __libc_malloc(size);
}

namespace {

using namespace kl;

constexpr float kStep = 0.02f;

void Step(Physics2DWorld& world) {
    world.Step(kStep);
}

class Counter final : public Behaviour {
public:
    int* notices = nullptr;
    void OnTriggerEnter2D(Collider2D*) override { ++*notices; }
    void OnTriggerExit2D(Collider2D*) override { ++*notices; }
};

// Static unit boxes on a grid, `gap` apart along X and 2 apart along Y; a kinematic trigger box in
// each cell, moving along X back and forth over one cell in 40 steps. With gap 2 every trigger
// always touches a box; with gap 4 each touches one about half the time.
struct Field {
    std::vector<Transform*> movers;
    int notices = 0;

    Field(int count, float gap, bool moving) {
        const int columns = 40;
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("Static");
            go->GetTransform()->SetPosition({gap * float(i % columns), 2.0f * float(i / columns), 0});
            go->AddComponent<BoxCollider2D>();
        }
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("Mover");
            go->GetTransform()->SetPosition({gap * float(i % columns) + 1.0f, 2.0f * float(i / columns), 0});
            go->AddComponent<Rigidbody2D>()->SetKinematic(true);
            go->AddComponent<BoxCollider2D>()->isTrigger = true;
            go->AddComponent<Counter>()->notices = &notices;
            if (moving) movers.push_back(go->GetTransform());
        }
    }
    void Move(int step, float gap) {
        const float dx = (step / 20) % 2 == 0 ? gap / 20 : -gap / 20;
        for (Transform* t : movers) t->Translate({dx, 0, 0}, Space::World);
    }
};

template <typename Advance>
void Measure(benchmark::State& state, Physics2DWorld& world, int& notices, Advance&& advance) {
    for (int i = 0; i < 40; ++i) advance();
    notices = 0;
    const size_t news = bench::allocations, all = mallocs;
    for (auto _ : state) advance();
    const double steps = double(state.iterations());
    state.counters["contacts"] = double(world.ContactCount());
    state.counters["notices/step"] = double(notices) / steps;
    state.counters["allocs/step"] = double(bench::allocations - news) / steps;
    state.counters["mallocs/step"] = double(mallocs - all) / steps;
}

void BM_Physics2DKinematicTriggers(benchmark::State& state) {
    Engine engine;
    const float gap = float(state.range(1));
    Field field(int(state.range(0)), gap, true);
    auto& world = engine.GetSystem<Physics2DWorld>();
    int step = 0;
    Measure(state, world, field.notices, [&] {
        field.Move(step++, gap);
        Step(world);
    });
}
BENCHMARK(BM_Physics2DKinematicTriggers)
    ->ArgNames({"triggers", "gap"})
    ->Args({100, 4})
    ->Args({1000, 4})
    ->Args({1000, 2})
    ->Unit(benchmark::kMicrosecond);

// The same field standing still: every pair keeps touching.
void BM_Physics2DStillField(benchmark::State& state) {
    Engine engine;
    Field field(int(state.range(0)), 2, false);
    auto& world = engine.GetSystem<Physics2DWorld>();
    Measure(state, world, field.notices, [&] { Step(world); });
}
BENCHMARK(BM_Physics2DStillField)->ArgNames({"triggers"})->Arg(1000)->Unit(benchmark::kMicrosecond);

// Dynamic circles dropped in rows onto a wide static floor; measured once they have settled.
void BM_Physics2DDynamicPile(benchmark::State& state) {
    Engine engine;
    const int count = int(state.range(0));
    GameObject* floor = GameObject::Create("Floor");
    floor->AddComponent<BoxCollider2D>()->size = {200, 1};
    int notices = 0;
    for (int i = 0; i < count; ++i) {
        GameObject* go = GameObject::Create("Ball");
        go->GetTransform()->SetPosition({-50.0f + 1.1f * float(i % 90), 1.0f + 1.1f * float(i / 90), 0});
        go->AddComponent<Rigidbody2D>();
        go->AddComponent<CircleCollider2D>();
    }
    auto& world = engine.GetSystem<Physics2DWorld>();
    for (int i = 0; i < 200; ++i) Step(world);
    Measure(state, world, notices, [&] { Step(world); });
}
BENCHMARK(BM_Physics2DDynamicPile)->ArgNames({"bodies"})->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
