// Content loading: a 2,000-object scene against the bare JSON parse of the same file, the part of
// a load that runs on the main thread, and 1,000 copies of a 50-object prefab.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {
namespace {

// Writes a 2,000-object scene and a 50-object prefab to a temporary content root once, then times
// parsing, loading, building and copying them. Object gives each node a BenchMover, whose fields
// cover a number, a vector, a reference and a list. Each benchmark calls Files first, because that
// writes the documents and sets the root their relative paths need. Built objects are destroyed
// with the timer paused, so passes do not pile up.
class BenchMover : public Behaviour {
public:
    float speed = 1;
    Vector3 offset{0, 0, 0};
    Ref<Transform> follow;
    std::vector<int> lanes;
};

// The type name and field keys must match the strings that Object writes into the documents.
KL_REGISTER_TYPE(BenchMover, "BenchMover") {
    b.Field("speed", &BenchMover::speed)
        .Field("offset", &BenchMover::offset)
        .Field("follow", &BenchMover::follow)
        .Field("lanes", &BenchMover::lanes);
}

// The id is taken before the position is worked out, so the first object is "o0" at z 0.5. A
// parent takes its id before its children, which makes "#o0" the first top-level object of the
// document.
Json Object(const std::string& name, int children, int& counter) {
    Json o = {{"name", name},
              {"id", "o" + std::to_string(counter++)},
              {"transform", {{"position", {1.5, 0, counter * 0.5}}, {"rotation", {0, 90, 0}}}},
              {"components",
               Json::array(
                   {{{"type", "BenchMover"},
                     {"fields",
                      {{"speed", 2.5}, {"offset", {0, 1, 0}}, {"follow", "#o0"}, {"lanes", {1, 2, 3}}}}}})}};
    Json list = Json::array();
    for (int i = 0; i < children; ++i) list.push_back(Object(name + "_" + std::to_string(i), 0, counter));
    if (children) o["children"] = list;
    return o;
}

struct BenchContent {
    BenchContent() {
        root = std::filesystem::temp_directory_path() / "kartline-bench-content";
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::create_directories(root / "prefabs");
        Content::SetRoot(root);
        int counter = 0;
        Json scene = {{"format", 1}, {"objects", Json::array()}};
        // One parent and 9 children in each of 200 groups make 2,000 objects, o0 to o1999.
        for (int i = 0; i < 200; ++i)
            scene["objects"].push_back(Object("Group" + std::to_string(i), 9, counter));
        sceneText = scene.dump();
        std::ofstream(root / "scenes/big.json") << sceneText;
        // Ids start again so that the prefab has its own o0 for "#o0" to find.
        counter = 0;
        Json prefab = {{"format", 1}, {"objects", Json::array({Object("Kart", 49, counter)})}};
        std::ofstream(root / "prefabs/kart.json") << prefab.dump();
    }
    ~BenchContent() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    std::string sceneText;
};

BenchContent& Files() {
    static BenchContent files;
    return files;
}

void BM_ParseSceneJson(benchmark::State& state) {
    const std::string& text = Files().sceneText;
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSceneJson)->Unit(benchmark::kMillisecond);

void BM_LoadScene2000(benchmark::State& state) {
    Files();
    Engine engine;
    for (auto _ : state) {
        Diagnostics diag;
        auto tree = PrepareDocument("scenes/big.json", diag);
        std::vector<GameObject*> roots;
        if (!tree || !BuildTree(*tree, diag, roots)) state.SkipWithError(diag.Summary().c_str());
        // The tree goes out of scope after the timer resumes, so letting go of it counts here,
        // unlike in BM_BuildPreparedScene2000.
        state.PauseTiming();
        for (GameObject* r : roots) DestroyImmediate(r);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadScene2000)->Unit(benchmark::kMillisecond);

// The main thread's share of a background load: making the objects of a prepared tree.
void BM_BuildPreparedScene2000(benchmark::State& state) {
    Files();
    Engine engine;
    Diagnostics diag;
    // Prepared once, outside the timing; every pass builds from this same tree, so BuildTree must
    // leave it reusable.
    auto tree = PrepareDocument("scenes/big.json", diag);
    for (auto _ : state) {
        std::vector<GameObject*> roots;
        if (!tree || !BuildTree(*tree, diag, roots)) state.SkipWithError(diag.Summary().c_str());
        state.PauseTiming();
        for (GameObject* r : roots) DestroyImmediate(r);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPreparedScene2000)->Unit(benchmark::kMillisecond);

void BM_Instantiate1000Copies50(benchmark::State& state) {
    Files();
    Engine engine;
    std::string error;
    auto* prefab =
        dynamic_cast<GameObject*>(engine.GetSystem<AssetSystem>().LoadNow("prefabs/kart.json", error));
    if (!prefab) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameObject* holder = GameObject::Create("Holder");
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) Instantiate(prefab, holder->GetTransform());
        state.PauseTiming();
        // This ends only because DestroyImmediate takes the child off the holder before returning;
        // a deferred destroy would loop forever.
        while (holder->GetTransform()->ChildCount() > 0)
            DestroyImmediate(holder->GetTransform()->GetChild(0)->GetGameObject());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate1000Copies50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kl

BENCHMARK_MAIN();
