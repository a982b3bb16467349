// The shipped level set: every hazard kind in use, every level reachable and ending on the end road,
// and the stress level outside the set with ten times an ordinary level's load.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/Fields.h"

namespace kl {
namespace {

// Reads the content from the source tree, through a directory that the build passes in as a macro.
const std::filesystem::path kContent = std::filesystem::path(KARTLINE_SOURCE_DIR) / "content";

Json Read(const std::string& path) {
    std::ifstream in(kContent / path);
    // Parsing without exceptions turns a missing or malformed file into a discarded value, which
    // the next line reports with its path. ASSERT cannot be used here, as it needs a function
    // returning void.
    Json j = Json::parse(in, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << path;
    return j;
}

// What a scene places: prefab paths and component types, counted over the whole tree.
struct Placed {
    std::map<std::string, int> prefabs;
    std::map<std::string, int> components;
};

// Counts an object and then its children, skipping whatever key is absent. Prefab files are not
// opened: a prefab counts once by its path, and components inside it are not seen.
void Collect(const Json& object, Placed& out) {
    if (!object.is_object()) return;
    if (auto p = object.find("prefab"); p != object.end() && p->is_string())
        ++out.prefabs[p->get<std::string>()];
    if (auto c = object.find("components"); c != object.end() && c->is_array())
        for (const Json& component : *c)
            if (component.contains("type")) ++out.components[component["type"].get<std::string>()];
    if (auto children = object.find("children"); children != object.end() && children->is_array())
        for (const Json& child : *children) Collect(child, out);
}

Placed PlacedIn(const std::string& path) {
    Placed placed;
    const Json scene = Read(path);
    // The scene is const, so indexing cannot add a missing key: the file must have an objects
    // array.
    for (const Json& object : scene["objects"]) Collect(object, placed);
    return placed;
}

// Takes the list from the first LevelManagerV2 among the boot scene's top-level objects; children
// are not searched.
std::vector<std::string> Levels() {
    const Json boot = Read("scenes/boot.json");
    for (const Json& object : boot["objects"])
        for (const Json& component : object.value("components", Json::array()))
            if (component.value("type", "") == "LevelManagerV2")
                return component["fields"]["scenes"].get<std::vector<std::string>>();
    // Marks the test as failed even where a loop over the empty list would check nothing.
    ADD_FAILURE() << "the boot scene has no level list";
    return {};
}

// Lists the folders on disk, so a newly added hazard is checked without editing the test. Paths
// are built in the form the scenes use, and sorted because directory order is unspecified.
std::vector<std::string> HazardPrefabs() {
    std::vector<std::string> out;
    for (const char* folder : {"prefabs/obstacles", "prefabs/enemies"})
        for (const auto& entry : std::filesystem::directory_iterator(kContent / folder))
            if (entry.path().extension() == ".json")
                out.push_back(std::string(folder) + "/" + entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Adds up placements, not kinds: two of one hazard and one of another make 3.
int Hazards(const Placed& placed) {
    int count = 0;
    for (const auto& [prefab, n] : placed.prefabs)
        if (prefab.starts_with("prefabs/obstacles/") || prefab.starts_with("prefabs/enemies/")) count += n;
    return count;
}

TEST(LevelSet, EveryObstacleAndEnemyKindIsInAtLeastTwoLevels) {
    const auto levels = Levels();
    ASSERT_GE(levels.size(), 24u);
    // A set of levels per prefab, so five copies in one level still count as one level.
    std::map<std::string, std::set<std::string>> usedIn;
    for (const auto& level : levels)
        for (const auto& [prefab, n] : PlacedIn(level).prefabs) usedIn[prefab].insert(level);
    const auto kinds = HazardPrefabs();
    ASSERT_GE(kinds.size(), 15u);
    // Indexing creates an empty set for a hazard that no level uses, which then fails with size 0
    // and its name.
    for (const auto& kind : kinds) EXPECT_GE(usedIn[kind].size(), 2u) << kind;
}

TEST(LevelSet, EveryLevelIsBuiltAndEndsOnTheEndRoad) {
    const Json build = Read("build.json");
    const auto built = build["scenes"].get<std::vector<std::string>>();
    const std::set<std::string> buildList(built.begin(), built.end());
    // Kept across all levels, so that a road already used by an earlier level is refused on
    // insertion.
    std::set<std::string> roads;
    for (const auto& level : Levels()) {
        EXPECT_TRUE(buildList.count(level)) << level << " is not in the build list";
        const Placed placed = PlacedIn(level);
        EXPECT_EQ(placed.components.count("EndRoadContentLoader")
                      ? placed.components.at("EndRoadContentLoader")
                      : 0,
                  1)
            << level;
        int roadCount = 0;
        for (const auto& [prefab, n] : placed.prefabs)
            if (prefab.starts_with("prefabs/roads/")) {
                roadCount += n;
                EXPECT_TRUE(roads.insert(prefab).second) << level << " shares its road " << prefab;
            }
        // Copies are summed, so the same road placed twice in one level fails too.
        EXPECT_EQ(roadCount, 1) << level;
        EXPECT_GE(placed.prefabs.count("prefabs/karts/kart.json")
                      ? placed.prefabs.at("prefabs/karts/kart.json")
                      : 0,
                  6)
            << level << ": too few waiting karts";
        EXPECT_GE(Hazards(placed), 3) << level;
    }
}

TEST(LevelSet, StressLevelCarriesTenTimesAnOrdinaryLevel) {
    const auto levels = Levels();
    EXPECT_EQ(std::count(levels.begin(), levels.end(), "scenes/stress.json"), 0) << "not one of the levels";
    const auto built = Read("build.json")["scenes"].get<std::vector<std::string>>();
    EXPECT_EQ(std::count(built.begin(), built.end(), "scenes/stress.json"), 1) << "reachable with --scene";

    // Doubles keep the fraction of the averages: 7.5 karts per level asks for at least 75 in the
    // stress level.
    double karts = 0, hazards = 0;
    for (const auto& level : levels) {
        const Placed placed = PlacedIn(level);
        karts += placed.prefabs.count("prefabs/karts/kart.json")
                     ? placed.prefabs.at("prefabs/karts/kart.json")
                     : 0;
        hazards += Hazards(placed);
    }
    karts /= static_cast<double>(levels.size());
    hazards /= static_cast<double>(levels.size());
    const Placed stress = PlacedIn("scenes/stress.json");
    // Throws, and so fails the test, if the stress level has no kart at all.
    EXPECT_GE(stress.prefabs.at("prefabs/karts/kart.json"), 10 * karts);
    EXPECT_GE(Hazards(stress), 10 * hazards);
}

}  // namespace
}  // namespace kl
