// Enemies authored in content: each bad value is refused by validate at its place, with the reason.

#include <gtest/gtest.h>

#include "assets/ContentFixture.h"
#include "platform/assets/Validate.h"

using namespace kl;

namespace {

class EnemyContent : public test::ContentTest {
protected:
    Engine engine;
    /// The problems validate finds in a prefab of one object "Thing" with the given components,
    /// a bare child "Part", a "Course" path child and a "Chain" of `waypoints` children.
    std::vector<std::string> Problems(const std::string& components, int waypoints = 2) {
        std::string chain;
        for (int i = 0; i < waypoints; ++i)
            chain += std::string(i ? ", " : "") + R"({"name": "W)" + std::to_string(i) +
                     R"(", "transform": {"position": [)" + std::to_string(i) + ", 0, 0]}}";
        Write("prefabs/thing.json", R"({"format": 1, "objects": [{"name": "Thing", "components": [)" +
                                        components + R"(], "children": [{"name": "Part"},
              {"name": "Course", "components": [{"type": "EnemyPath", "fields": {"anchors": [[0, 0, 0], [0, 0, 10]]}}]},
              {"name": "Chain", "children": [)" +
                                        chain + "]}]}]}");
        std::vector<std::string> lines;
        const Diagnostics diag = ValidateContent({root_ / "prefabs/thing.json"});
        for (const auto& e : diag.Errors()) lines.push_back(e.ToString());
        return lines;
    }
};

}  // namespace

TEST_F(EnemyContent, BadValuesAreRefusedWhereTheyAre) {
    struct Case {
        std::string component;
        std::string problem;  // after the field's place; empty: the reader's own message
        int waypoints = 2;
    };
    const std::string at = "prefabs/thing.json:/objects/0/components/0/fields/";
    const std::string basket = R"({"type": "BasketBallEnemy", "fields": {"path": "Thing/Course", )";
    const Case cases[] = {
        // Values that are not finite numbers, or beyond reach.
        {R"({"type": "BallBounce", "fields": {"upwardTargetPosition": [0, 1e39, 0]}})",
         "upwardTargetPosition/1: number 1e+39 is out of range"},
        {basket + R"("offset": [0, 0, -20000]}})",
         "offset/2: -20000 is beyond the reach of an obstacle (-10000 to 10000)"},
        {R"({"type": "MoveAndTurnEnemy", "fields": {"tasks": [{"speed": 1e39}]}})",
         "tasks/0/speed: number 1e+39 is out of range"},
        {R"({"type": "MoveAndTurnEnemy", "fields": {"tasks": [{"speed": -20000}]}})",
         "tasks/0/speed: a spin of -20000 is beyond reach (-10000 to 10000 degrees a second)"},
        {R"({"type": "LockEnemy", "fields": {"left": {"localRotList": [[0, 20000, 0]]}}})",
         "left/localRotList/0/1: 20000 is beyond the reach of an obstacle (-10000 to 10000)"},
        // Times that cannot pass and rates that go backwards.
        {R"({"type": "Piston", "fields": {"reachTime": -0.5}})",
         "reachTime: a time of -0.5 seconds cannot pass: give 0 or more"},
        {R"({"type": "Piston", "fields": {"useRapid": true, "rapidCycleNum": -1}})",
         "rapidCycleNum: a burst counts its strokes from 0: give 0 or more"},
        {R"({"type": "PendulumEnemy", "fields": {"endDelay": -1}})",
         "endDelay: a time of -1 seconds cannot pass: give 0 or more"},
        {R"({"type": "BallBounce", "fields": {"gravity": -9.81}})",
         "gravity: a rate of -9.81 goes backwards: give 0 or more"},
        {R"({"type": "PathFollowerEnemy", "fields": {"path": "Thing/Course", "speed": -2}})",
         "speed: a rate of -2 goes backwards: give 0 or more"},
        {R"({"type": "BallRollObstacleMovement", "fields": {"activationDelay": -1}})",
         "activationDelay: a time of -1 seconds cannot pass: give 0 or more"},
        // A ball that stood still would never reach the end of its course to sink.
        {basket + R"("speed": 0}})", "speed: a speed of 0 never gets there: give more than 0 (up to 10000)"},
        // Lists of poses with nothing to swing through.
        {R"({"type": "PendulumEnemy", "fields": {"rotations": []}})",
         "rotations: no poses to swing through: give one or more"},
        {R"({"type": "LockEnemy", "fields": {"right": {"localRotList": []}}})",
         "right/localRotList: no poses to swing through: give one or more"},
        // Courses that do not resolve or make no curve.
        {R"({"type": "BasketBallEnemy", "fields": {"path": "Thing/Nowhere"}})", ""},
        {R"({"type": "PathFollowerEnemy", "fields": {"path": "Thing/Part"}})", ""},
        {R"({"type": "EnemyPath", "fields": {"anchors": []}})",
         "anchors: a course needs two or more anchors"},
        // A rolling ball needs somewhere to roll to.
        {R"({"type": "BallRoll", "fields": {"followList": [{"waypointRoot": "Thing/Chain"}]}})",
         "followList/0/waypointRoot: a rolling ball needs two or more waypoints (children of its waypoint "
         "root) to roll between",
         1},
        {R"({"type": "BallRoll", "fields": {"followList": [{"waypointRoot": "Thing/Chain", "moveSpeed": -1}]}})",
         "followList/0/moveSpeed: a rate of -1 goes backwards: give 0 or more"},
        {R"({"type": "MoveAndTurnEnemy", "fields": {"tasks": [{"overrideMode": "W"}]}})",
         "tasks/0/overrideMode: 'W' is not one of X, Y, Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const auto problems = Problems(c.component, c.waypoints);
        ASSERT_EQ(problems.size(), 1u);
        if (c.problem.empty()) {  // a reference that does not resolve: the reader's own message, at the field
            EXPECT_EQ(problems[0].rfind(at + "path: ", 0), 0u) << problems[0];
            continue;
        }
        EXPECT_EQ(problems[0], at + c.problem);
    }
}

TEST_F(EnemyContent, SoundValuesPass) {
    const char* const fine[] = {
        R"({"type": "BasketBallEnemy", "fields": {"path": "Thing/Course", "targetBalls": ["Thing/Part"]}})",
        R"({"type": "BallRoll", "fields": {"followList": [{"ball": "Thing/Part", "waypointRoot": "Thing/Chain"}]}})",
        R"({"type": "LockEnemy", "fields": {"left": {"lockTr": "Thing/Part", "localRotList": [[0, 90, 0]]}}})",
        R"({"type": "MoveAndTurnEnemy", "fields": {"tasks": [{"target": "Thing/Part", "rotate": false}]}})",
    };
    for (const char* component : fine) {
        SCOPED_TRACE(component);
        EXPECT_TRUE(Problems(component).empty());
    }
}
