// Obstacles authored in content: every task kind reads and runs, and each bad value is refused at
// its place with the reason.

#include <gtest/gtest.h>

#include "assets/ContentFixture.h"
#include "game/obstacles/Boxing.h"
#include "game/obstacles/Obstacle.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/Validate.h"

using namespace kl;

namespace {

// Runs obstacle prefabs written as JSON text through two routes: spawning one and stepping the
// engine until its moves have played, and validating many broken ones to compare the exact
// complaint. Problems wraps a component in a fixed prefab and returns the validator's errors as
// lines, so the object name, the child and the file path it uses also appear in the tests'
// references and expected messages. Changing one means changing the other.
class ObstacleContent : public test::ContentTest {
protected:
    // The test framework builds a new fixture for each test, so frames run in one test never carry
    // over into the other.
    Engine engine;
    /// The problems validate finds in a prefab whose one object carries the given component.
    std::vector<std::string> Problems(const std::string& component) {
        // The component text is pasted in unparsed, so it must be one complete JSON object. The
        // child gives a reference such as Thing/Part something to resolve to.
        Write("prefabs/thing.json", R"({"format": 1, "objects": [{"name": "Thing", "components": [)" +
                                        component + R"(], "children": [{"name": "Part"}]}]})");
        std::vector<std::string> lines;
        const Diagnostics diag = ValidateContent({root_ / "prefabs/thing.json"});
        for (const auto& e : diag.Errors()) lines.push_back(e.ToString());
        return lines;
    }
};

// Left open inside the sequence array: whoever appends to it supplies the sequence and the closing
// brackets.
constexpr const char* kSeq = R"({"type": "Obstacle", "fields": {"parallelSequencesForObstacle": [)";

}  // namespace

TEST_F(ObstacleContent, EveryTaskKindReadsAndRuns) {
    InstallBuildList();
    Write("prefabs/ok.json", R"({"format": 1, "objects": [{"name": "Gate", "components": [
        {"type": "Obstacle", "fields": {"defaultRotationMode": "NoRotation", "parallelSequencesForObstacle": [
          {"sequenceName": "open", "loop": false, "serialMoveSet": [
            {"setName": "up", "parallelMoves": [
              {"kind": "TranslateObstacle", "actingTransform": "Gate/Bar", "local": true, "target": [0, 2, 0],
               "withinTime": 0.2, "startDelay": {"amount": 0.1, "use": true}},
              {"kind": "ScaleObstacle", "actingTransform": "Gate/Bar", "target": [2, 1, 1], "withinTime": 0.2},
              null]},
            {"setName": "turn", "parallelMoves": [
              {"kind": "RotateObstacle", "actingTransform": "Gate/Bar", "target": [0, 0, 90], "withinTime": 0.2}]}]}]}}],
        "children": [{"name": "Bar"}]}]})");
    GameObject* gate = Spawn("prefabs/ok.json");
    ASSERT_TRUE(gate);
    auto* obstacle = gate->GetComponent<Obstacle>();
    ASSERT_EQ(obstacle->parallelSequencesForObstacle.size(), 1u);
    const auto& sets = obstacle->parallelSequencesForObstacle[0].MoveSet();
    ASSERT_EQ(sets.size(), 2u);
    // The null entry counts towards the three, so the indexes below match the authored order.
    ASSERT_EQ(sets[0].Moves().size(), 3u);
    EXPECT_FALSE(sets[0].Moves()[2]);  // a null entry stays null and is skipped
    // The copy made from the template has tasks of its own, with the authored values.
    const auto* move = dynamic_cast<const TranslateObstacle*>(sets[0].Moves()[0].get());
    ASSERT_TRUE(move);
    EXPECT_TRUE(move->startDelay.Use());
    // The authored path starts at the prefab's root name, while Find starts below the gate.
    // Comparing pointers shows that the task holds the spawned gate's own Bar and not some other
    // node of that name.
    EXPECT_EQ(move->actingTransform.Get(), gate->GetTransform()->Find("Bar"));
    bool ended = false;
    // Subscribed before any frame runs, because the sequence ends within the frames below and the
    // flag would otherwise stay false.
    obstacle->OnSequenceEnd.Add([&](int) { ended = true; });
    // The first set needs 0.1 s of delay plus 0.2 s of movement, the second another 0.2 s. That is
    // about 0.5 s, so 60 frames at 60 a second leave ample room.
    engine.RunFrames(60);
    Transform* bar = gate->GetTransform()->Find("Bar");
    EXPECT_TRUE(ended);
    EXPECT_NEAR(bar->LocalPosition().y, 2, 1e-4f);
    EXPECT_NEAR(bar->LocalScale().x, 2, 1e-4f);
    EXPECT_LT(Quat::Angle(bar->LocalRotation(), Quat::Euler(0, 0, 90)), 0.01f);
}

TEST_F(ObstacleContent, BadValuesAreRefusedWhereTheyAre) {
    const std::string tasks = std::string(kSeq) + R"({"serialMoveSet": [{"parallelMoves": [)";
    // Closes, in order, the moves, their set, the set list, the sequence, the sequence list, the
    // fields and the component.
    const std::string close = "]}]}]}}";
    // An empty problem marks a case where only the start of the message is checked, not its full
    // wording.
    struct Case {
        std::string component;
        std::string problem;
    };
    const std::string at = "prefabs/thing.json:/objects/0/components/0/fields/";
    // Ends in a slash so that a field name can follow: target/1 is the second number of the
    // target, the 20000 in its case. The case without a kind cuts the slash off, since its problem
    // belongs to the task itself.
    const std::string task0 = at + "parallelSequencesForObstacle/0/serialMoveSet/0/parallelMoves/0/";
    const Case cases[] = {
        {tasks + R"({"kind": "RotateObstacle", "withinTime": -1})" + close,
         task0 + "withinTime: a time of -1 seconds cannot pass: give 0 or more"},
        {tasks + R"({"kind": "TranslateObstacle", "target": [0, 20000, 0]})" + close,
         task0 + "target/1: 20000 is beyond the reach of an obstacle (-10000 to 10000)"},
        {tasks + R"({"kind": "ScaleObstacle", "startDelay": {"amount": -0.5, "use": true}})" + close,
         task0 + "startDelay/amount: a time of -0.5 seconds cannot pass: give 0 or more"},
        {tasks + R"({"kind": "Spin"})" + close,
         task0 + "kind: 'Spin' is not a task kind: one of RotateObstacle, TranslateObstacle, ScaleObstacle"},
        {tasks + R"({"target": [0, 1, 0]})" + close,
         task0.substr(0, task0.size() - 1) +
             ": a task names its \"kind\": one of RotateObstacle, TranslateObstacle, ScaleObstacle"},
        {tasks + R"({"kind": "RotateObstacle", "actingTransform": "Thing/Nowhere"})" + close, ""},
        {std::string(kSeq) +
             R"({"loop": true, "serialMoveSet": [{"parallelMoves": []}, {"parallelMoves": [null]}]}]}})",
         at + "parallelSequencesForObstacle/0/serialMoveSet: a looped sequence needs at least one task in "
              "its sets"},
        {R"({"type": "ConeObstacle", "fields": {"tasks": [{"counter": 0}]}})",
         at + "tasks/0/counter: a cone pops up at least once before it rests: give 1 or more"},
        {R"({"type": "Barricade", "fields": {"moveList": [{"reachSpeed": -1}]}})",
         at + "moveList/0/reachSpeed: a rate of -1 goes backwards: give 0 or more"},
        {R"({"type": "BowlingObstacle", "fields": {"tasks": [{"endWait1": -2}]}})",
         at + "tasks/0/endWait1: a time of -2 seconds cannot pass: give 0 or more"},
        {R"({"type": "BowlingRotatingObstacle", "fields": {"tasks": [{"initIndex": -1}]}})",
         at + "tasks/0/initIndex: a waypoint index counts from 0"},
        {R"({"type": "FanObstacle", "fields": {"tasks": [{"rotations": [{"withIn": -1}]}]}})",
         at + "tasks/0/rotations/0/withIn: a time of -1 seconds cannot pass: give 0 or more"},
        {R"({"type": "Boxing", "fields": {"tasks": [{"sequence": [{"rotSpeed": -3}]}]}})",
         at + "tasks/0/sequence/0/rotSpeed: a rate of -3 goes backwards: give 0 or more"},
        {R"({"type": "SingleFanEnemy", "fields": {"overrideMode": "W"}})",
         at + "overrideMode: 'W' is not one of X, Y, Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const auto problems = Problems(c.component);
        // Exactly one, so a bad value must not set off further complaints. A mismatch ends the
        // whole test here, which also keeps the index below within range.
        ASSERT_EQ(problems.size(), 1u);
        if (c.problem.empty()) {  // a reference that does not resolve: the reader's own message, at the field
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(problems[0].rfind(task0 + "actingTransform: ", 0), 0u) << problems[0];
            continue;
        }
        EXPECT_EQ(problems[0], c.problem);
    }
    // And content that is fine gets no complaint.
    EXPECT_TRUE(
        Problems(tasks + R"({"kind": "RotateObstacle", "actingTransform": "Thing/Part"})" + close).empty());
}
