// The game binary on broken content and on outputs it cannot write: each is refused with what is
// wrong and where, and never reported as success.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace {

using kl::test::RunKartline;
using kl::test::RunResult;
using Json = nlohmann::json;

bool Has(const std::string& out, const std::string& fragment) {
    return out.find(fragment) != std::string::npos;
}

size_t Count(const std::string& out, const std::string& fragment) {
    size_t n = 0;
    for (size_t at = out.find(fragment); at != std::string::npos; at = out.find(fragment, at + 1)) ++n;
    return n;
}

// A copy of the shipped content with one value replaced (or one file's text).
struct Breakage {
    std::string name;
    std::string file;
    std::string pointer;  // JSON pointer of the value replaced; empty: the file's text is `text`
    Json value;
    std::string text;
    std::string validateLine;  // what validate prints, "" when validate has nothing to say
    std::string reason;        // what a headless run says it could not reach a level for
};

// Test names and failures show the case by its name.
void PrintTo(const Breakage& b, std::ostream* os) {
    *os << b.name;
}

class BrokenContent : public ::testing::Test {
protected:
    std::string Content(const Breakage& b) {
        namespace fs = std::filesystem;
        const std::string root = scratch_ / b.name;
        fs::copy(fs::path(KARTLINE_SOURCE_DIR) / "content", root, fs::copy_options::recursive);
        const std::string file = root + "/" + b.file;
        if (b.pointer.empty()) {
            kl::test::ScratchDir::Write(file, b.text);
        } else {
            Json doc = Json::parse(kl::test::ScratchDir::Read(file));
            doc[Json::json_pointer(b.pointer)] = b.value;
            kl::test::ScratchDir::Write(file, doc.dump(1));
        }
        return root;
    }
    std::string Headless(const std::string& root) const {
        return "--headless --frames 90 --content '" + root + "' --data-dir '" + (scratch_ / "data") + "'";
    }
    kl::test::ScratchDir scratch_;
};

const std::string kRoad = "/objects/0/components/0/fields/allPaths";
const std::string kCatalogue = "/objects/0/components/0/fields";

// Each its own test, so that a test run spreads the game's starts over its jobs.
const Breakage kBreakages[] = {
    {"no-segments", "prefabs/roads/level1.json", kRoad, Json::array(), "",
     "prefabs/roads/level1.json:" + kRoad + ": the road has no segments", "The level could not be loaded."},
    {"one-anchor", "prefabs/roads/level1.json", kRoad + "/0/path/anchors", Json::parse("[[0, 0, 0]]"), "",
     "prefabs/roads/level1.json:" + kRoad + "/0/path/anchors: one anchor makes no curve",
     "The level could not be loaded."},
    {"no-curve", "prefabs/roads/level1.json", kRoad + "/1/path/anchors", Json::array(), "",
     "prefabs/roads/level1.json:" + kRoad + "/1/path: the segment has no curve",
     "The level could not be loaded."},
    {"huge-anchor", "prefabs/roads/level1.json", kRoad + "/0/path/anchors/1", Json::parse("[0, 0, 1e30]"), "",
     "prefabs/roads/level1.json:" + kRoad + "/0/path/anchors/1: coordinate 1e+30 is beyond the road's reach",
     "The level could not be loaded."},
    {"far-anchor", "prefabs/roads/level1.json", kRoad + "/2/jumpPath",
     Json::parse(R"({"anchors": [[0, 0, 0], [-10001, 0, 0]]})"), "",
     "prefabs/roads/level1.json:" + kRoad + "/2/jumpPath/anchors/1: coordinate -10001 is beyond",
     "The level could not be loaded."},
    {"no-levels", "scenes/boot.json", "/objects/1/components/0/fields/scenes", Json::array(), "",
     "scenes/boot.json:/objects/1/components/0/fields/scenes: the level list is empty",
     "the first scene could not be loaded"},
    {"no-scenes", "build.json", "/scenes", Json::array(), "", "build.json:/scenes: lists no scenes",
     "build.json:/scenes: lists no scenes"},
    {"cart-51", "prefabs/karts/catalogue.json", kCatalogue + "/carts/0/cart", 51, "",
     "prefabs/karts/catalogue.json:" + kCatalogue +
         "/carts/0/cart: cart 51 is not one of the cart kinds (1 to 50)",
     "The game's content could not be loaded."},
    {"skin-0", "prefabs/karts/catalogue.json", kCatalogue + "/skins/3/skin", 0, "",
     "prefabs/karts/catalogue.json:" + kCatalogue +
         "/skins/3/skin: skin 0 is not one of the skin kinds (1 to 32)",
     "The game's content could not be loaded."},
    {"bad-level", "scenes/level1.json", "", nullptr, "{\"format\": 1, \"objects\": [",
     "scenes/level1.json:", "The level could not be loaded."},
    // Sound as content goes, but there is no game in it.
    {"no-manager", "scenes/boot.json", "", nullptr, R"({"format": 1, "objects": []})", "",
     "the boot scene has no LevelManagerV2"},
};

class BrokenContentCase : public BrokenContent, public ::testing::WithParamInterface<Breakage> {};

TEST_P(BrokenContentCase, ValidateRefusesItAndAHeadlessRunFailsWithTheReason) {
    const Breakage& b = GetParam();
    const std::string root = Content(b);
    const RunResult validate = RunKartline("validate '" + root + "'");
    if (b.validateLine.empty()) {
        EXPECT_EQ(validate.exitCode, 0) << validate.out;
    } else {
        EXPECT_EQ(validate.exitCode, 1) << validate.out;
        // Said once, though the faulty prefab is placed by a scene too.
        EXPECT_EQ(Count("\n" + validate.out, "\n" + b.validateLine), 1u) << validate.out;
    }
    const RunResult run = RunKartline(Headless(root));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(Has(run.out, b.reason)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Breakages, BrokenContentCase, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(BrokenContent, TheShippedContentCopiedStillRunsAndValidates) {
    const std::string root = Content({"as-shipped", "build.json", "/format", 1, "", "", ""});
    EXPECT_EQ(RunKartline("validate '" + root + "'").exitCode, 0);
    const RunResult run = RunKartline(Headless(root));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run.out, R"("scene":"level1")")) << run.out;
    // A scene opened alone has no level manager, and needs none.
    const RunResult demo = RunKartline(Headless(root) + " --scene demo");
    EXPECT_EQ(demo.exitCode, 0) << demo.out;
}

// A picture that could not be saved is a failure, with the system's reason.
TEST(CommandLine, AScreenshotThatCannotBeWrittenFails) {
    kl::test::ScratchDir scratch;
    const struct {
        std::string path, reason;
    } cases[] = {
        {"/dev/full", "/dev/full: cannot write the PNG file: No space left on device"},
        {scratch / "missing/shot.png",
         "missing/shot.png: cannot write the PNG file: No such file or directory"},
        {scratch.Path(), "cannot write the PNG file: Is a directory"},
    };
    for (const auto& c : cases) {
        // The GL driver leaves a few blocks at exit that a sanitizer build would call our leaks.
        const RunResult r = kl::test::RunKartlineWith("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"",
                                                      "--sandbox --frames 2 --screenshot '" + c.path + "'");
        if (Has(r.out, "cannot open a window") || Has(r.out, "OpenGL"))
            GTEST_SKIP() << "no OpenGL 3.3 context offscreen here: " << r.out;
        EXPECT_EQ(r.exitCode, 1) << c.path << " -> " << r.out;
        EXPECT_TRUE(Has(r.out, c.reason)) << c.path << " -> " << r.out;
        EXPECT_FALSE(Has(r.out, "saved to")) << r.out;
    }
}

}  // namespace
