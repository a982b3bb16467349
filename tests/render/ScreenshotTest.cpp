// Runs the game binary offscreen and looks at the PNG it writes. Skips, saying why, where no GL
// context can be had (no EGL/Mesa on the machine).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/render/Texture.h"

namespace kl {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Renders frame 10 of the game started with `args` into a PNG; empty text when it worked, else why.
struct Shot {
    std::string skipReason;
    std::string failure;
    std::string png;
};

Shot Render(const std::string& args, const std::string& name) {
    const std::string dir = ::testing::TempDir();
    Shot shot;
    shot.png = dir + name + ".png";
    const std::string log = dir + name + ".log";
    std::remove(shot.png.c_str());
    // The GL driver that SDL unloads at exit leaves a few small blocks unfreed, which the sanitizer
    // builds would report as leaks of ours; leak checks of our own code run in the unit tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = std::string("ASAN_OPTIONS='") + (asan ? asan : "") + ":detect_leaks=0' ";
    const std::string command = sanitizer + "SDL_VIDEODRIVER=offscreen '" + KARTLINE_BINARY + "' " + args +
                                " --screenshot '" + shot.png + "' --frames 10 >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadAll(log);
    if (status != 0 && (output.find("cannot open a window") != std::string::npos ||
                        output.find("cannot create an OpenGL") != std::string::npos ||
                        output.find("OpenGL 3.3 is needed") != std::string::npos))
        shot.skipReason =
            "no OpenGL 3.3 context offscreen here (install libegl1 libegl-mesa0 libgl1-mesa-dri): " + output;
    else if (status != 0)
        shot.failure = output;
    return shot;
}

TEST(Screenshot, SandboxFrameIsAPictureWithTheHud) {
    const Shot shot = Render("--sandbox", "kartline_screenshot_test");
    if (!shot.skipReason.empty()) GTEST_SKIP() << shot.skipReason;
    ASSERT_TRUE(shot.failure.empty()) << shot.failure;
    const std::string& png = shot.png;

    std::string error;
    auto picture = Texture2D::LoadPng(png, error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->Width(), 540);
    ASSERT_EQ(picture->Height(), 960);

    // Not blank: sky, grass, road, karts and text give many colours.
    std::set<uint32_t> colours;
    const auto& px = picture->Pixels();
    for (size_t i = 0; i < px.size(); i += 4 * 97)
        colours.insert(uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2]);
    EXPECT_GT(colours.size(), 40u);

    // The HUD's progress fill: canvas (1080×1920) x 220..444, y 1618..1662 → screen x 110..222,
    // rows 129..151 from the top. Its colour is (1, 0.78, 0.2).
    auto at = [&](int x, int y, int c) { return int(px[(size_t(y) * 540 + size_t(x)) * 4 + size_t(c)]); };
    EXPECT_NEAR(at(160, 140, 0), 255, 12);
    EXPECT_NEAR(at(160, 140, 1), 199, 12);
    EXPECT_NEAR(at(160, 140, 2), 51, 12);
    // Past the fill the bar is a translucent dark over the scene: clearly not the fill colour.
    EXPECT_LT(at(380, 140, 0), 200);
}

TEST(Screenshot, DemoSceneShowsItsButtonAndBar) {
    const Shot shot = Render("--scene demo", "kartline_demo_test");
    if (!shot.skipReason.empty()) GTEST_SKIP() << shot.skipReason;
    ASSERT_TRUE(shot.failure.empty()) << shot.failure;
    std::string error;
    auto picture = Texture2D::LoadPng(shot.png, error);
    ASSERT_TRUE(picture) << error;
    const auto& px = picture->Pixels();
    auto at = [&](int x, int y, int c) { return int(px[(size_t(y) * 540 + size_t(x)) * 4 + size_t(c)]); };
    // The button (canvas 560×160 centred 220 above the bottom): screen x 130..410, rows 810..890.
    EXPECT_NEAR(at(160, 850, 0), 255, 12);
    EXPECT_NEAR(at(160, 850, 1), 92, 12);
    EXPECT_NEAR(at(160, 850, 2), 108, 12);
    // The bar filled to 65 %: the fill colour at its left, not at its right.
    EXPECT_NEAR(at(120, 140, 1), 199, 12);
    EXPECT_LT(at(430, 140, 0), 200);
}

// A white wall filling the view, lit by nothing but an authored ambient colour: the picture's mean
// colour follows it.
TEST(Screenshot, PublishedAmbientColourLightsTheScene) {
    struct Mean {
        double r = 0, g = 0, b = 0;
    };
    auto shoot = [](const std::string& name, const std::string& colour, Mean& mean) -> std::string {
        const std::filesystem::path root = ::testing::TempDir() + name + "_content";
        std::filesystem::create_directories(root / "scenes");
        std::ofstream(root / "build.json") << R"({"format": 1, "scenes": ["scenes/boot.json"]})";
        std::ofstream(root / "scenes/boot.json") << R"({"format": 1, "objects": [
          {"name": "Camera", "tag": "MainCamera", "components": [
            {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0]}}]},
          {"name": "Wall", "transform": {"position": [0, 0, 6], "scale": [40, 40, 1]}, "components": [
            {"type": "MeshRenderer", "fields": {"primitive": "box", "color": [1, 1, 1], "shadowCastingMode": "Off"}}]},
          {"name": "Ambient", "components": [{"type": "AmbientColor", "fields": {"m_ambient": ")" +
                                                        colour + R"("}}]}]})";
        const Shot shot = Render("--content '" + root.string() + "'", name);
        if (!shot.skipReason.empty()) return shot.skipReason;
        EXPECT_TRUE(shot.failure.empty()) << shot.failure;
        std::string error;
        auto picture = Texture2D::LoadPng(shot.png, error);
        EXPECT_TRUE(picture) << error;
        if (!picture) return {};
        const auto& px = picture->Pixels();
        const double n = double(px.size() / 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            mean.r += px[i] / n;
            mean.g += px[i + 1] / n;
            mean.b += px[i + 2] / n;
        }
        return {};
    };
    Mean red, blue;
    if (std::string skip = shoot("kartline_ambient_red", "#FF0000", red); !skip.empty()) GTEST_SKIP() << skip;
    if (std::string skip = shoot("kartline_ambient_blue", "#0000FF", blue); !skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_GT(red.r, 60);
    EXPECT_GT(red.r, blue.r + 50);
    EXPECT_GT(blue.b, red.b + 50);
    EXPECT_LT(red.b, 30) << "no blue where the ambient has none";
    EXPECT_LT(blue.r, 30);
}

}  // namespace
}  // namespace kl
