// Physics step cost: kinematic triggers sweeping through a field of static colliders, and the
// cost of sending contact notices.

#include <benchmark/benchmark.h>

#include <vector>

// Counts our heap allocations in the timed loop (Bullet allocates through its own pools).
#include "AllocationCounter.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"

namespace {

using namespace kl;

class Counter final : public Behaviour {
public:
    int* notices = nullptr;
    void OnTriggerEnter(Collider*) override { ++*notices; }
    void OnTriggerExit(Collider*) override { ++*notices; }
};

// Static unit boxes on a grid, `gap` apart along X and 2 apart along Z; a kinematic trigger box in
// each row cell, moving along X back and forth over one cell in 40 steps. With gap 2 every
// trigger always touches a box (the worst case); with gap 4 each touches one about half the time.
struct Field {
    std::vector<Transform*> movers;
    int notices = 0;

    Field(int count, float gap, bool listen) {
        const int columns = 40;
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("Static");
            go->GetTransform()->SetPosition({gap * float(i % columns), 0, 2.0f * float(i / columns)});
            go->AddComponent<BoxCollider>();
        }
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("Mover");
            go->GetTransform()->SetPosition({gap * float(i % columns) + 1.0f, 0, 2.0f * float(i / columns)});
            go->AddComponent<Rigidbody>()->isKinematic = true;
            go->AddComponent<BoxCollider>()->isTrigger = true;
            if (listen) go->AddComponent<Counter>()->notices = &notices;
            movers.push_back(go->GetTransform());
        }
    }
    void Move(int step, float gap) {
        const float dx = (step / 20) % 2 == 0 ? gap / 20 : -gap / 20;
        for (Transform* t : movers) t->Translate({dx, 0, 0}, Space::World);
    }
};

void BM_PhysicsStepKinematicTriggers(benchmark::State& state) {
    Engine engine;
    const int n = int(state.range(0));
    const float gap = float(state.range(1));
    Field field(n, gap, false);
    auto& world = engine.GetSystem<PhysicsWorld>();
    int step = 0;
    for (int i = 0; i < 40; ++i) {
        field.Move(step++, gap);
        world.Step(0.02f);
    }
    const size_t before = bench::allocations;
    for (auto _ : state) {
        field.Move(step++, gap);
        world.Step(0.02f);
    }
    state.counters["contacts"] = double(world.ContactCount());
    state.counters["allocs/step"] = double(bench::allocations - before) / double(state.iterations());
}
BENCHMARK(BM_PhysicsStepKinematicTriggers)
    ->ArgNames({"triggers", "gap"})
    ->Args({100, 4})
    ->Args({1000, 4})
    ->Args({1000, 2})
    ->Unit(benchmark::kMicrosecond);

// The same field with a listener on every mover: the difference is the cost of the notices.
void BM_ContactNoticeDispatch(benchmark::State& state) {
    Engine engine;
    const float gap = 4;
    Field field(1000, gap, true);
    auto& world = engine.GetSystem<PhysicsWorld>();
    int step = 0;
    for (int i = 0; i < 40; ++i) {
        field.Move(step++, gap);
        world.Step(0.02f);
    }
    field.notices = 0;
    for (auto _ : state) {
        field.Move(step++, gap);
        world.Step(0.02f);
    }
    state.counters["notices/step"] = double(field.notices) / double(state.iterations());
}
BENCHMARK(BM_ContactNoticeDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
