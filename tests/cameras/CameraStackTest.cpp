// The interface camera on the main camera's stack: what the renderer is given, and a rendered frame
// in which the overlay draws over the main camera's picture, clearing only depth.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "game/cameras/CameraMan.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Texture.h"
#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

struct StackWorld {
    Engine engine;
    Camera* main = nullptr;
    Camera* ui = nullptr;
    CameraMan* man = nullptr;

    explicit StackWorld(CameraRenderType uiType) {
        GameObject* m = GameObject::Create("Main Camera");
        m->tag = "MainCamera";
        main = m->AddComponent<Camera>();
        GameObject* u = GameObject::Create("UI Camera", m->GetTransform());
        ui = u->AddComponent<Camera>();
        ui->renderType = uiType;
        man = m->AddComponent<CameraMan>();
        man->_uiCamera = ui;
        engine.Frame();
    }
};

TEST(CameraStack, TheInterfaceCameraIsStackedOnTheMainCameraOnceAndTakenOff) {
    StackWorld w(CameraRenderType::Overlay);
    IUiCameraStack* stack = Implementers::Find<IUiCameraStack>();
    ASSERT_EQ(stack, w.man);
    EXPECT_EQ(CameraMan::Instance.Get(), w.man);
    const std::vector<Camera*> none;
    const std::vector<Camera*> justUi{w.ui};
    EXPECT_EQ(RenderWorld::Current().BaseCameras(), std::vector<Camera*>{w.main})
        << "an overlay draws no picture";
    EXPECT_EQ(RenderWorld::StackOf(*w.main), none);

    stack->AddUiCameraToStack();
    stack->AddUiCameraToStack();
    EXPECT_EQ(RenderWorld::StackOf(*w.main), justUi);
    EXPECT_EQ(w.main->cameraStack.size(), 1u);

    w.ui->SetEnabled(false);
    EXPECT_EQ(RenderWorld::StackOf(*w.main), none) << "a switched-off overlay is not drawn";
    w.ui->SetEnabled(true);

    stack->RemoveUiCameraFromStack();
    EXPECT_EQ(RenderWorld::StackOf(*w.main), none);
    EXPECT_TRUE(w.main->cameraStack.empty());
}

TEST(CameraStack, ABaseCameraIsNotStackedSoItIsNeverDrawnTwice) {
    StackWorld w(CameraRenderType::Base);
    LogCapture log(LogLevel::Warning);
    w.man->AddUiCameraToStack();
    EXPECT_TRUE(w.main->cameraStack.empty());
    EXPECT_TRUE(log.Contains("'UI Camera' is not an overlay camera"));
    // Listed by hand, the renderer still leaves it to draw on its own.
    w.main->AddToStack(w.ui);
    EXPECT_TRUE(RenderWorld::StackOf(*w.main).empty());
}

// The main camera sees only layer 0: a red wall. The overlay sees only layer 5: a blue box *behind*
// the wall. Drawn after the main camera with its depth cleared, the box shows in front of the wall,
// and around it the main camera's red is kept.
TEST(CameraStack, TheOverlayIsDrawnOverTheMainCameraInARenderedFrame) {
    const std::filesystem::path root = test::ProcessScratch() + "kartline_camera_stack";
    std::filesystem::create_directories(root / "scenes");
    std::ofstream(root / "build.json") << R"({"format": 1, "scenes": ["scenes/boot.json"]})";
    std::ofstream(root / "scenes/boot.json") << R"({"format": 1, "objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0],
                                      "cullingMask": 1, "cameraStack": ["Main Camera/UI Camera"]}}],
       "children": [{"name": "UI Camera", "components": [
        {"type": "Camera", "fields": {"renderType": "Overlay", "cullingMask": 32}}]}]},
      {"name": "Wall", "transform": {"position": [0, 0, 10], "scale": [60, 60, 1]}, "components": [
        {"type": "MeshRenderer", "fields": {"primitive": "box", "color": [1, 0, 0], "shadowCastingMode": "Off"}}]},
      {"name": "Box", "layer": 5, "transform": {"position": [0, 0, 20], "scale": [6, 6, 1]}, "components": [
        {"type": "MeshRenderer", "fields": {"primitive": "box", "color": [0, 0, 1], "shadowCastingMode": "Off"}}]}]})";
    const std::string png = test::ProcessScratch() + "kartline_camera_stack.png";
    std::filesystem::remove(png);

    // The GL driver unloaded at exit leaves a few blocks that sanitizer builds would call leaks.
    const auto run =
        test::RunKartlineWith("ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen",
                              "--content '" + root.string() + "' --screenshot '" + png + "' --frames 5");
    if (run.exitCode != 0 && (run.out.find("cannot open a window") != std::string::npos ||
                              run.out.find("cannot create an OpenGL") != std::string::npos ||
                              run.out.find("OpenGL 3.3 is needed") != std::string::npos))
        GTEST_SKIP() << "no OpenGL 3.3 context offscreen here: " << run.out;
    ASSERT_EQ(run.exitCode, 0) << run.out;

    std::string error;
    auto picture = Texture2D::LoadPng(png, error);
    ASSERT_TRUE(picture) << error;
    const int width = picture->Width(), height = picture->Height();
    const auto& px = picture->Pixels();
    auto at = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
    };
    const auto centre = at(width / 2, height / 2);
    EXPECT_GT(centre[2], centre[0] + 40) << "the overlay's box, though behind the wall";
    const auto corner = at(width / 10, height / 10);
    EXPECT_GT(corner[0], corner[2] + 40) << "the main camera's wall, kept where the overlay drew nothing";
    EXPECT_GT(corner[0], 60);
}

}  // namespace
}  // namespace kl
