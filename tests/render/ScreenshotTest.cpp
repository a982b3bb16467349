// Runs the game binary offscreen and looks at the PNG it writes. Skips, saying why, where no GL
// context can be had (no EGL/Mesa on the machine).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/render/Texture.h"
#include "support/ScratchDir.h"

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
    std::string output;
};

Shot Render(const std::string& args, const std::string& name, int frames = 10) {
    const std::string dir = test::ProcessScratch();
    Shot shot;
    shot.png = dir + name + ".png";
    const std::string log = dir + name + ".log";
    std::remove(shot.png.c_str());
    // The GL driver that SDL unloads at exit leaves a few small blocks unfreed, which the sanitizer
    // builds would report as leaks of ours; leak checks of our own code run in the unit tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = std::string("ASAN_OPTIONS='") + (asan ? asan : "") + ":detect_leaks=0' ";
    const std::string command = sanitizer + "SDL_VIDEODRIVER=offscreen '" + KARTLINE_BINARY + "' " + args +
                                " --screenshot '" + shot.png + "' --frames " + std::to_string(frames) +
                                " >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = ReadAll(log);
    shot.output = output;
    if (status != 0 && (output.find("cannot open a window") != std::string::npos ||
                        output.find("cannot create an OpenGL") != std::string::npos ||
                        output.find("OpenGL 3.3 is needed") != std::string::npos))
        shot.skipReason =
            "no OpenGL 3.3 context offscreen here (install libegl1 libegl-mesa0 libgl1-mesa-dri): " + output;
    else if (status != 0 && (output.find("cannot create an OpenGL ES") != std::string::npos ||
                             output.find("OpenGL ES 3.0 is needed") != std::string::npos))
        shot.skipReason =
            "no OpenGL ES 3.0 context offscreen here (install libgles2 libegl-mesa0): " + output;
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
        const std::filesystem::path root = test::ProcessScratch() + name + "_content";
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

// The draw calls the screenshot line reports, or -1.
int DrawCalls(const Shot& shot) {
    const size_t end = shot.output.find(" draw calls)");
    if (end == std::string::npos) return -1;
    const size_t start = shot.output.rfind(' ', end - 1);
    return std::stoi(shot.output.substr(start + 1, end - start - 1));
}

// How far two pictures of one size are apart: the mean channel difference, and the share of
// pixels with a channel more than 24 off.
struct PictureDifference {
    double mean = 0;
    double farShare = 0;
};

PictureDifference Compare(const std::string& a, const std::string& b) {
    std::string error;
    auto pa = Texture2D::LoadPng(a, error);
    auto pb = Texture2D::LoadPng(b, error);
    PictureDifference d;
    EXPECT_TRUE(pa && pb) << error;
    if (!pa || !pb) return {255, 1};
    EXPECT_EQ(pa->Width(), pb->Width());
    EXPECT_EQ(pa->Height(), pb->Height());
    const auto &x = pa->Pixels(), &y = pb->Pixels();
    if (x.size() != y.size()) return {255, 1};
    size_t far = 0;
    for (size_t i = 0; i < x.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(x[i + c]) - int(y[i + c]));
            d.mean += diff;
            worst = std::max(worst, diff);
        }
        far += worst > 24;
    }
    d.mean /= double(x.size() / 4 * 3);
    d.farShare = double(far) / double(x.size() / 4);
    return d;
}

const std::string kLevelRun =
    "--scene level1 --input '" KARTLINE_SOURCE_DIR "/tests/golden/level1-input.txt' --data-dir '";

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

// Mid-run on level 1: the train, riders, kerbs and HUD in view.
TEST(Screenshot, BatchedFrameMatchesUnbatchedWithFarFewerDrawCalls) {
    const std::string data = test::ProcessScratch() + "kartline_batch_data";
    std::filesystem::remove_all(data);
    Shot batched = Render(kLevelRun + data + "_a'", "kartline_batched", 200);
    if (!batched.skipReason.empty()) GTEST_SKIP() << batched.skipReason;
    ASSERT_TRUE(batched.failure.empty()) << batched.failure;
    Shot single;
    {
        ScopedEnv off("KARTLINE_BATCHING", "0");
        single = Render(kLevelRun + data + "_b'", "kartline_unbatched", 200);
    }
    ASSERT_TRUE(single.failure.empty()) << single.failure;
    const PictureDifference d = Compare(batched.png, single.png);
    EXPECT_LT(d.mean, 0.5);
    EXPECT_LT(d.farShare, 0.002);
    const int few = DrawCalls(batched), many = DrawCalls(single);
    ASSERT_GT(few, 0);
    EXPECT_LT(few * 4, many) << few << " batched against " << many;
}

// Ten times the repeats cost no more than twice the draw calls.
TEST(Screenshot, TenTimesTheRepeatsAtMostDoubleTheDrawCalls) {
    auto shoot = [](int copies) {
        const std::string name = "kartline_repeats_" + std::to_string(copies);
        const std::filesystem::path root = test::ProcessScratch() + name + "_content";
        std::filesystem::create_directories(root / "scenes");
        std::ofstream(root / "build.json") << R"({"format": 1, "scenes": ["scenes/boot.json"]})";
        std::string objects =
            R"({"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 12, -14],
            "rotation": [35, 0, 0]}, "components": [{"type": "Camera"}]},
          {"name": "Sun", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]})";
        const char* shapes[] = {"box", "sphere", "cylinder", "cone"};
        for (int i = 0; i < copies; ++i)
            objects += ",{\"name\": \"S" + std::to_string(i) + "\", \"transform\": {\"position\": [" +
                       std::to_string(i % 20 - 10) + ", 0.5, " + std::to_string(i / 20 * 2) +
                       "]}, \"components\": [{\"type\": \"MeshRenderer\", \"fields\": {\"primitive\": \"" +
                       shapes[i % 4] + "\", \"color\": [1, " + std::to_string(0.1 * (i % 10)) + ", 0.3]}}]}";
        std::ofstream(root / "scenes/boot.json") << R"({"format": 1, "objects": [)" + objects + "]}";
        return Render("--content '" + root.string() + "'", name);
    };
    const Shot standard = shoot(40);
    if (!standard.skipReason.empty()) GTEST_SKIP() << standard.skipReason;
    ASSERT_TRUE(standard.failure.empty()) << standard.failure;
    const Shot tenfold = shoot(400);
    ASSERT_TRUE(tenfold.failure.empty()) << tenfold.failure;
    const int one = DrawCalls(standard), ten = DrawCalls(tenfold);
    ASSERT_GT(one, 0);
    EXPECT_LE(ten, 2 * one) << one << " standard against " << ten << " tenfold";
}

// The phone's renderer: the same frame through OpenGL ES 3.0 on EGL.
TEST(Screenshot, EsFrameMatchesTheDesktopFrame) {
    const std::string data = test::ProcessScratch() + "kartline_es_data";
    std::filesystem::remove_all(data);
    const Shot desktop = Render(kLevelRun + data + "_a'", "kartline_desktop_gl", 200);
    if (!desktop.skipReason.empty()) GTEST_SKIP() << desktop.skipReason;
    ASSERT_TRUE(desktop.failure.empty()) << desktop.failure;
    const Shot es = Render(kLevelRun + data + "_b' --gles", "kartline_es", 200);
    if (!es.skipReason.empty()) GTEST_SKIP() << es.skipReason;
    ASSERT_TRUE(es.failure.empty()) << es.failure;
    EXPECT_NE(es.output.find("OpenGL ES"), std::string::npos) << es.output;
    const PictureDifference d = Compare(desktop.png, es.png);
    EXPECT_LT(d.mean, 0.5);
    EXPECT_LT(d.farShare, 0.002);
}

// The debug overlay is a panel over the picture, on both renderers: it changes a good number of
// pixels, all of them inside the panel's corner, and leaves the rest of the frame exactly as it was.
TEST(Screenshot, DebugOverlayDrawsOnlyItsPanelOnBothRenderers) {
    for (const std::string renderer : {"", " --gles"}) {
        SCOPED_TRACE(renderer.empty() ? "desktop GL" : "ES");
        const std::string name = renderer.empty() ? "kartline_overlay_gl" : "kartline_overlay_es";
        const Shot plain = Render("--sandbox" + renderer, name + "_off");
        if (!plain.skipReason.empty()) GTEST_SKIP() << plain.skipReason;
        ASSERT_TRUE(plain.failure.empty()) << plain.failure;
        const Shot overlaid = Render("--sandbox --debug-overlay" + renderer, name + "_on");
        ASSERT_TRUE(overlaid.failure.empty()) << overlaid.failure;
        std::string error;
        auto a = Texture2D::LoadPng(plain.png, error);
        auto b = Texture2D::LoadPng(overlaid.png, error);
        ASSERT_TRUE(a && b) << error;
        ASSERT_EQ(a->Pixels().size(), b->Pixels().size());
        const int width = a->Width();
        size_t inside = 0, outside = 0;
        for (size_t i = 0; i < a->Pixels().size(); i += 4) {
            const int x = int(i / 4) % width, y = int(i / 4) / width;
            bool differs = false;
            for (size_t c = 0; c < 3; ++c) differs |= a->Pixels()[i + c] != b->Pixels()[i + c];
            if (!differs) continue;
            // The panel sits at (8, 150) from the top left and is well under 300 × 300.
            (x < 300 && y >= 150 && y < 450 ? inside : outside) += 1;
        }
        EXPECT_GT(inside, 20000u) << "the panel is missing or nearly empty";
        EXPECT_EQ(outside, 0u);
    }
}

}  // namespace
}  // namespace kl
