/*
 * Runs the render pipeline against a context that draws nothing and writes each request down as
 * text, so a whole render can be compared with an expected list of lines. The first test places
 * boxes that differ in pass tag, depth and layer, renders them through two cameras and checks what
 * is drawn and in which order. The second test leaves drawing aside and follows how a component in
 * the scene decides which pipeline the graphics settings hand out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/KRenderPipeline.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Renderer.h"

namespace kl {
namespace {

// Writes down what the pipeline asks for, one line a call.
class RecordingContext final : public IRenderContext {
public:
    std::vector<std::string> calls;
    bool skybox = true;

    void ClearRenderTarget(bool depth, bool colour, const Color& c) override {
        calls.push_back(std::string("clear") + (depth ? " depth" : "") + (colour ? " colour" : "") +
                        (c == Color::Black() ? " black" : " other"));
    }
    void SetupCameraProperties(Camera& camera) override {
        calls.push_back("camera " + camera.GetGameObject()->name);
    }
    // Names are joined in the order received, so one recorded line shows both which renderers were
    // kept and how they were sorted.
    void DrawRenderers(Camera&, std::span<Renderer* const> renderers) override {
        std::string line = "draw";
        for (Renderer* r : renderers) line += " " + r->GetGameObject()->name;
        calls.push_back(line);
    }
    bool HasSkybox() const override { return skybox; }
    void DrawSkybox(Camera& camera) override { calls.push_back("sky " + camera.GetGameObject()->name); }
    void Submit() override { calls.push_back("submit"); }
};

// The tag goes on the material from GetMaterial, which belongs to this renderer alone, so boxes
// with different passes don't affect each other.
MeshRenderer* Box(const std::string& name, Vector3 at, const std::string& pass, int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->layer = layer;
    go->GetTransform()->SetPosition(at);
    auto* r = go->AddComponent<MeshRenderer>(PrimitiveType::Box);
    r->GetMaterial().passTag = pass;
    return r;
}

Camera* MakeCamera(const std::string& name, CameraClearFlags clear) {
    GameObject* go = GameObject::Create(name);
    auto* c = go->AddComponent<Camera>();
    c->clearFlags = clear;
    return c;
}

TEST(KRenderPipeline, DrawsOnlyTheKModePassNearestFirstPerCamera) {
    Engine engine;
    Screen::SetSize(540, 960);
    Box("far", {0, 0, 20}, "KMode");
    Box("standard", {0, 0, 6}, "");
    Box("near", {0, 0, 5}, "KMode");
    Box("other pass", {0, 0, 7}, "Outline");
    Box("behind", {0, 0, -10}, "KMode");         // outside the view
    Box("hidden layer", {0, 0, 8}, "KMode", 5);  // culled by the second camera's mask
    Camera* sky = MakeCamera("skycam", CameraClearFlags::Skybox);
    Camera* solid = MakeCamera("solidcam", CameraClearFlags::SolidColor);
    // Clears bit 5 and leaves the other layers visible, so this camera loses just the box on layer
    // 5.
    solid->cullingMask = ~(1u << 5);
    engine.Frame();

    KRenderPipelineAsset asset;
    asset.exampleString = "unused";
    auto pipeline = asset.CreatePipeline();
    EXPECT_EQ(pipeline->Asset(), &asset);
    RecordingContext context;
    const std::vector<Camera*> cameras = {sky, solid};
    const std::vector<Renderer*> renderers = RenderWorld::Current().Renderers();
    pipeline->Render(context, cameras, renderers);
    // The boxes were created far first, so "near hidden layer far" (z 5, 8, 20) can only come from
    // sorting by distance. One clear opens the whole render, while each camera ends with its own
    // submit. The second camera gets no sky line because its clear flags ask for a solid colour.
    const std::vector<std::string> expected = {
        "clear depth colour black",
        "camera skycam",
        "draw near hidden layer far",
        "sky skycam",
        "submit",
        "camera solidcam",
        "draw near far",
        "submit",
    };
    EXPECT_EQ(context.calls, expected);

    // No sky is drawn when none is set.
    context.calls.clear();
    // The camera still asks for a skybox here, so the missing sky line comes from the context's
    // answer alone.
    context.skybox = false;
    pipeline->Render(context, std::vector<Camera*>{sky}, renderers);
    EXPECT_EQ(context.calls, (std::vector<std::string>{"clear depth colour black", "camera skycam",
                                                       "draw near hidden layer far", "submit"}));
}

TEST(KRenderPipeline, ContentSettingChoosesThePipelineWhileEnabled) {
    Engine engine;
    GraphicsSettings& settings = engine.GetSystem<GraphicsSettings>();
    EXPECT_EQ(settings.CurrentPipeline(), nullptr) << "the standard pipeline by default";
    KRenderPipelineAsset asset;
    GameObject* go = GameObject::Create("Graphics");
    // Switched off before the component is added, so that renderPipeline is already set when the
    // component first becomes active.
    go->SetActive(false);
    go->AddComponent<RenderPipelineSetting>()->renderPipeline = &asset;
    go->SetActive(true);
    KRenderPipeline* pipeline = settings.CurrentPipeline();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->Asset(), &asset);
    // Compares pointers: a pipeline built anew on each call would fail here.
    EXPECT_EQ(settings.CurrentPipeline(), pipeline) << "made once";
    go->SetActive(false);
    EXPECT_EQ(settings.CurrentPipeline(), nullptr);
}

}  // namespace
}  // namespace kl
