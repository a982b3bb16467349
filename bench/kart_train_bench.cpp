// Per-frame placement of a long kart train: the cost the train adds to every held frame.

#include <benchmark/benchmark.h>

#include "../tests/karts/KartWorld.h"
#include "platform/prefs/Prefs.h"

using namespace kl;
using namespace kl::test;

static void BM_PlaceTrain(benchmark::State& state) {
    Prefs::UseMemory();
    Engine engine;
    const int count = static_cast<int>(state.range(0));
    auto* road = GameObject::Create("Road")->AddComponent<StraightRoad>();
    road->lengths.assign(40, 25.0f);  // 1,000 long, forty segments: the train spans many of them
    GameObject* p = GameObject::Create("Player");
    auto* rider = p->AddComponent<TestRider>();
    rider->road = road;
    rider->group = GameObject::Create("Group", p->GetTransform())->GetTransform();
    GameObject* c = GameObject::Create("Karts", p->GetTransform());
    c->tag = KartController::kTag;
    c->SetActive(false);
    for (int i = 0; i < count; ++i) MakeKart("Kart" + std::to_string(i), 2, c->GetTransform());
    auto* con = c->AddComponent<KartController>();
    c->SetActive(true);
    engine.Frame();
    float d = rider->PathTravelled();
    for (auto _ : state) {
        d += 0.5f;
        // Going back to 410 keeps the rider on the 1,000-long road however many passes run.
        // Distance 410 is segment 16, offset 10; 900 is segment 36, offset 0.
        if (d > 900) d = 410;
        rider->MoveTo(static_cast<int>(d / 25), std::fmod(d, 25.0f));
        con->UpdateKarts();
        benchmark::DoNotOptimize(con->KartAt(count - 1)->GetTransform()->Position());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlaceTrain)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
