// Frame time and draw calls of a small lit scene with a HUD, drawn offscreen at 540×960 (render scale
// 0.8, MSAA): the standard scene and one with ten times its repeats, through desktop GL and ES 3.0.
// Run with SDL_VIDEODRIVER=offscreen where there is no display. Figures only; no goal is asserted.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

#include "platform/backend/DesktopWindow.h"
#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace {

// Objects are created without naming an engine, so the caller must have one alive. Only the number
// of shapes grows with repeats, 60 for 1 and 600 for 10; the HUD keeps its eight labels and eight
// bars.
void BuildScene(int repeats) {
    using namespace kl;
    GameObject* sun = GameObject::Create("Sun");
    sun->GetTransform()->SetEulerAngles({50, -30, 0});
    sun->AddComponent<Light>();
    GameObject* ground = GameObject::Create("Ground");
    ground->GetTransform()->SetLocalScale({10, 1, 10});
    ground->AddComponent<MeshRenderer>(PrimitiveType::Plane, Color(0.5f, 0.8f, 0.4f));
    const PrimitiveType shapes[] = {PrimitiveType::Box,     PrimitiveType::Sphere, PrimitiveType::Cylinder,
                                    PrimitiveType::Capsule, PrimitiveType::Cone,   PrimitiveType::Torus};
    for (int i = 0; i < 60 * repeats; ++i) {
        GameObject* go = GameObject::Create("Shape");
        // Six shapes to a row, with x from -5 to 5 in steps of 2 and rows 3 apart in z. The
        // integer division picks the row: i = 13 gives x = 1 * 2 - 5 = -3 and z = 2 * 3 = 6. Ten
        // repeats only make the grid longer, up to z = 297.
        go->GetTransform()->SetPosition(
            {static_cast<float>(i % 6) * 2.0f - 5.0f, 0.5f, static_cast<float>(i / 6) * 3.0f});
        // The shape follows the column and the green value runs through ten steps from 0.4 to
        // 0.85, so the pairs of shape and colour repeat after 30 objects.
        go->AddComponent<MeshRenderer>(shapes[i % 6],
                                       Color(1.0f, 0.4f + 0.05f * static_cast<float>(i % 10), 0.3f));
    }
    GameObject* cam = GameObject::Create("Camera");
    cam->tag = "MainCamera";
    cam->GetTransform()->SetPosition({0, 8, -10});
    cam->GetTransform()->SetEulerAngles({30, 0, 0});
    cam->AddComponent<Camera>();
    GameObject* canvas = GameObject::Create("HUD");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    for (int i = 0; i < 8; ++i) {
        GameObject* label = GameObject::Create("Label", canvas->GetTransform());
        auto* rt = label->AddComponent<RectTransform>();
        rt->anchoredPosition = {0, static_cast<float>(i) * 120.0f - 400.0f};
        rt->sizeDelta = {900, 100};
        label->AddComponent<Text>()->text = "Coins 1234 · Level " + std::to_string(i + 1);
        GameObject* bar = GameObject::Create("Bar", canvas->GetTransform());
        auto* brt = bar->AddComponent<RectTransform>();
        // Each bar sits 50 below the label of the same index: for i = 0 the label is at -400 and
        // the bar at -450.
        brt->anchoredPosition = {0, static_cast<float>(i) * 120.0f - 450.0f};
        brt->sizeDelta = {600, 20};
        auto* img = bar->AddComponent<Image>();
        img->type = ImageType::Filled;
        img->fillMethod = FillMethod::Radial360;
        img->fillAmount = 0.1f * static_cast<float>(i + 1);
    }
}

// Arguments: repeats (1 standard, 10 the tenfold scene), 1 for ES, 0 to draw every renderer alone.
void BM_RenderFrame540x960(benchmark::State& state) {
    // Must come before the window opens, because SDL reads the variable when its video part
    // starts. A driver chosen by the user stays in force.
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Declared before the engine, so the window outlives the engine and the scene in it.
    kl::DesktopWindow window;
    std::string error;
    // A machine that cannot open the window gets this case marked as an error, and the remaining
    // cases still run.
    if (!window.Open({.hidden = true, .gles = state.range(1) == 1}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    window.SetBatching(state.range(2) != 0);
    kl::Engine engine;
    BuildScene(static_cast<int>(state.range(0)));
    // The scene is advanced once, outside the loop. The loop then only renders, so game updates
    // are not part of the frame time.
    engine.Frame();
    for (auto _ : state) {
        window.Render();
        glFinish();  // count the GPU's work too, not just the submission
    }
    // This counter and the draw calls are read once after the loop, so they describe the last
    // frame and are not averages.
    state.counters["gpu_ms"] = kl::RenderWorld::Current().lastFrame.gpuFrameTime;
    state.counters["draw_calls"] = window.DrawCalls();
    state.SetLabel(window.Describe());
}
// The product gives four batched cases, 1 and 10 repeats on both GL kinds. The two Args lines add
// the unbatched cases for desktop GL only, six in all.
BENCHMARK(BM_RenderFrame540x960)
    ->ArgNames({"repeats", "es", "batched"})
    ->ArgsProduct({{1, 10}, {0, 1}, {1}})
    ->Args({1, 0, 0})
    ->Args({10, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
