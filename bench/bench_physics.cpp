// Physics step cost: kinematic triggers sweeping through a field of static colliders, and the
// cost of sending contact notices.

#include <benchmark/benchmark.h>

#include <vector>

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

// Static boxes on a 2-unit grid; kinematic trigger boxes on the same rows, offset by half a cell,
// moving along X so that each one enters and leaves a static box every 20 steps.
struct Field {
    std::vector<Transform*> movers;
    int notices = 0;

    Field(int statics, int movers_, bool listen) {
        const int columns = 40;
        for (int i = 0; i < statics; ++i) {
            GameObject* go = GameObject::Create("Static");
            go->GetTransform()->SetPosition({2.0f * float(i % columns), 0, 2.0f * float(i / columns)});
            go->AddComponent<BoxCollider>();
        }
        for (int i = 0; i < movers_; ++i) {
            GameObject* go = GameObject::Create("Mover");
            go->GetTransform()->SetPosition({2.0f * float(i % columns) + 1.0f, 0, 2.0f * float(i / columns)});
            go->AddComponent<Rigidbody>()->isKinematic = true;
            go->AddComponent<BoxCollider>()->isTrigger = true;
            if (listen) go->AddComponent<Counter>()->notices = &notices;
            movers.push_back(go->GetTransform());
        }
    }
    void Move(int step) {
        const float dx = (step / 20) % 2 == 0 ? 0.1f : -0.1f;
        for (Transform* t : movers) t->Translate({dx, 0, 0}, Space::World);
    }
};

void BM_PhysicsStepKinematicTriggers(benchmark::State& state) {
    Engine engine;
    const int n = int(state.range(0));
    Field field(n, n, false);
    auto& world = engine.GetSystem<PhysicsWorld>();
    int step = 0;
    for (int i = 0; i < 40; ++i) {
        field.Move(step++);
        world.Step(0.02f);
    }
    for (auto _ : state) {
        field.Move(step++);
        world.Step(0.02f);
    }
    state.counters["contacts"] = double(world.ContactCount());
}
BENCHMARK(BM_PhysicsStepKinematicTriggers)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same field with a listener on every mover: the difference is the cost of the notices.
void BM_ContactNoticeDispatch(benchmark::State& state) {
    Engine engine;
    Field field(1000, 1000, true);
    auto& world = engine.GetSystem<PhysicsWorld>();
    int step = 0;
    for (int i = 0; i < 40; ++i) {
        field.Move(step++);
        world.Step(0.02f);
    }
    field.notices = 0;
    for (auto _ : state) {
        field.Move(step++);
        world.Step(0.02f);
    }
    state.counters["notices/step"] = double(field.notices) / double(state.iterations());
}
BENCHMARK(BM_ContactNoticeDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
