/*
 * Tests keyframe curves, the animator's state machine and the parser of controller JSON. The
 * fixture parses one shared controller, builds a small object tree whose names match the curve
 * paths, and puts an animator on the root. Its tests change parameters or ask for a state, run
 * frames, and read back the pose, the current state or the notices kept by a state script. State
 * changes are taken up when a frame runs, so a check has to follow a frame. The controller tests
 * at the end parse JSON of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Animator.h"
#include "platform/render/SpriteRenderer.h"

namespace kl {
namespace {

// Tests turn frame counts into seconds at this step: 30 frames are half a second, and one frame
// moves a one-second clip's normalised time by 1/60.
constexpr float kFrame = 1.0f / 60.0f;

// A rider-and-chest sized controller: a looping idle that cheers on a bool, an opening started by
// a trigger that returns to idle on its exit time.
const char* kController = R"({
  "parameters": [
    {"name": "cheer", "type": "bool"},
    {"name": "open", "type": "trigger"},
    {"name": "cycleOffset", "type": "float"},
    {"name": "level", "type": "int", "default": 2}
  ],
  "clips": {
    "idle": {"length": 1, "loop": true, "curves": [
      {"path": "Body", "property": "localPosition",
       "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 2, 0]}]}]},
    "cheer": {"length": 0.5, "loop": true, "curves": [
      {"path": "Body", "property": "localPosition",
       "keys": [{"time": 0, "value": [4, 0, 0]}, {"time": 0.5, "value": [4, 0, 0]}]}]},
    "opening": {"length": 1, "curves": [
      {"path": "Lid", "property": "localEulerAngles",
       "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [-90, 0, 0]}]},
      {"path": "Lid/Coin", "property": "active",
       "keys": [{"time": 0, "value": false}, {"time": 0.5, "value": true}]},
      {"path": "Badge", "property": "color", "type": "color",
       "keys": [{"time": 0, "value": [1, 0, 0]}, {"time": 1, "value": [0, 0, 1, 0]}]}]}
  },
  "defaultState": "idle",
  "states": [
    {"name": "idle", "clip": "idle", "cycleOffsetParameter": "cycleOffset", "transitions": [
      {"to": "cheer", "conditions": [{"parameter": "cheer", "mode": "if"}]},
      {"to": "opening", "conditions": [{"parameter": "open"}]},
      {"to": "cheer", "conditions": [{"parameter": "level", "mode": "greater", "threshold": 5}]}]},
    {"name": "cheer", "clip": "cheer", "transitions": [
      {"to": "idle", "conditions": [{"parameter": "cheer", "mode": "ifNot"}], "duration": 0.5}]},
    {"name": "opening", "clip": "opening", "scripts": ["TestNoticeRecorder"], "transitions": [
      {"to": "idle", "hasExitTime": true, "exitTime": 1}]}
  ]
})";

// One call to a state script. The name is copied into its own string, so a notice does not depend
// on the state info passed to the callback.
struct Notice {
    char kind;  // 'e'nter, 'u'pdate, 'x' exit
    std::string state;
    float normalizedTime;
};

// Keeps the calls it receives, in order. The controller names it for the opening state alone, so
// idle and cheer leave no notices here.
class NoticeRecorder : public StateMachineBehaviour {
public:
    std::vector<Notice> notices;
    void OnStateEnter(Animator&, const AnimatorStateInfo& s) override {
        notices.push_back({'e', std::string(s.name), s.normalizedTime});
    }
    void OnStateUpdate(Animator&, const AnimatorStateInfo& s) override {
        notices.push_back({'u', std::string(s.name), s.normalizedTime});
    }
    void OnStateExit(Animator&, const AnimatorStateInfo& s) override {
        notices.push_back({'x', std::string(s.name), s.normalizedTime});
    }
    size_t Count(char kind) const {
        size_t n = 0;
        for (const Notice& x : notices) n += x.kind == kind;
        return n;
    }
};

class AnimatorTest : public ::testing::Test {
protected:
    // The script name is registered before an animator needs it, since an unknown name is reported
    // and skipped. Object names and nesting must match the curve paths: Coin hangs under Lid
    // because the clip addresses it as "Lid/Coin".
    void SetUp() override {
        RegisterStateMachineBehaviour<NoticeRecorder>("TestNoticeRecorder");
        auto load = ParseAnimatorController(kController, "test/rider.json");
        ASSERT_TRUE(load) << load.error;
        controller = load.controller;
        root = GameObject::Create("Rider");
        body = GameObject::Create("Body", root->GetTransform())->GetTransform();
        lid = GameObject::Create("Lid", root->GetTransform())->GetTransform();
        coin = GameObject::Create("Coin", lid);
        badge = GameObject::Create("Badge", root->GetTransform())->AddComponent<SpriteRenderer>();
        animator = root->AddComponent<Animator>();
        animator->controller = controller;
    }
    std::string State() const { return std::string(animator->GetCurrentStateInfo().name); }

    // Declared first, so it exists before SetUp creates objects and is destroyed last. The raw
    // pointers below own nothing and must not be used once a test has destroyed the rider.
    Engine engine;
    std::shared_ptr<const AnimatorController> controller;
    GameObject* root = nullptr;
    Transform* body = nullptr;
    Transform* lid = nullptr;
    GameObject* coin = nullptr;
    SpriteRenderer* badge = nullptr;
    Animator* animator = nullptr;
};

TEST(AnimationCurve, EvaluatesKeysAtKnownTimes) {
    AnimationCurve curve;
    // Times outside the keys hold the end values. Linear at 2 lies halfway between the keys at 1
    // and 3 and gives 20. Step keeps the earlier value until the next key's time is reached.
    // Smooth follows 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625, times 10.
    curve.keys = {{0, Vector4(0)}, {1, Vector4(10, 0, 0, 0)}, {3, Vector4(30, 0, 0, 0)}};
    struct Case {
        KeyInterpolation mode;
        float time, expected;
    } cases[] = {
        {KeyInterpolation::Linear, -1, 0},          {KeyInterpolation::Linear, 0.25f, 2.5f},
        {KeyInterpolation::Linear, 2, 20},          {KeyInterpolation::Linear, 9, 30},
        {KeyInterpolation::Step, 0.99f, 0},         {KeyInterpolation::Step, 1, 10},
        {KeyInterpolation::Step, 2.9f, 10},         {KeyInterpolation::Smooth, 0.5f, 5},
        {KeyInterpolation::Smooth, 0.25f, 1.5625f},
    };
    for (const Case& c : cases) {
        curve.interpolation = c.mode;
        EXPECT_NEAR(curve.Evaluate(c.time).x, c.expected, 1e-4f) << int(c.mode) << " at " << c.time;
    }
    AnimationClip clip;
    clip.length = 2;
    clip.loop = true;
    // TimeAt takes normalised time: 1.25 on a loop wraps to 0.25, which times the length 2 is 0.5
    // s. Without the loop it stops at the clip's end, 2 s.
    EXPECT_FLOAT_EQ(clip.TimeAt(1.25), 0.5f);
    clip.loop = false;
    EXPECT_FLOAT_EQ(clip.TimeAt(1.25), 2.0f);
}

TEST_F(AnimatorTest, ClipsDrivePositionRotationActiveAndColourAtKnownTimes) {
    engine.RunFrames(30);  // half a second into the looping idle
    EXPECT_EQ(State(), "idle");
    EXPECT_NEAR(body->LocalPosition().y, 1.0f, 1e-3f);
    engine.RunFrames(45);  // 1.25 s: the loop wrapped
    EXPECT_NEAR(body->LocalPosition().y, 0.5f, 1e-3f);

    animator->SetFloat("cycleOffset", 0.25f);  // the rider's random phase
    engine.Frame();
    // 76 frames have run, and the offset adds a quarter loop: 1.267 + 0.25 - 1 = 0.517, times 2 is
    // about 1.03. The offset takes effect without entering idle again.
    EXPECT_NEAR(body->LocalPosition().y, 2 * (76 * kFrame + 0.25f - 1), 1e-3f);

    animator->Play("opening", 0.25f);
    engine.Frame();
    // The coin's second key is at 0.5 and the state starts at 0.25, so the first key still holds
    // it inactive.
    EXPECT_FALSE(coin->ActiveSelf());
    engine.RunFrames(29);  // normalised time 0.25 + 30 frames = 0.75
    // Three quarters of the way to -90 is -67.5; the angle reads back in the 0 to 360 range, as
    // 292.5.
    EXPECT_NEAR(lid->LocalEulerAngles().x, 360 - 67.5f, 0.05f);
    EXPECT_TRUE(coin->ActiveSelf());
    EXPECT_NEAR(badge->color.r, 0.25f, 1e-3f);
    EXPECT_NEAR(badge->color.b, 0.75f, 1e-3f);
    // The first colour key gives no alpha, which counts as 1; 0.75 of the way to 0 leaves 0.25.
    EXPECT_NEAR(badge->color.a, 0.25f, 1e-3f);
}

TEST_F(AnimatorTest, TransitionsFollowParametersAndCrossFade) {
    engine.Frame();
    EXPECT_EQ(State(), "idle");
    animator->SetBool("cheer", true);
    engine.Frame();
    // This transition has no duration, so the new state and its pose are in place within the frame
    // that sees the bool.
    EXPECT_EQ(State(), "cheer");
    EXPECT_FLOAT_EQ(body->LocalPosition().x, 4.0f);

    // Back to idle over a half-second cross-fade: the pose blends, then idle takes over.
    animator->SetBool("cheer", false);
    engine.Frame();
    EXPECT_TRUE(animator->IsInTransition());
    engine.RunFrames(14);
    EXPECT_TRUE(animator->IsInTransition());
    // About 15 of the fade's 30 frames have passed, so x is near the middle between cheer's 4 and
    // idle's 0. One frame moves it by 0.13, which the tolerance covers.
    EXPECT_NEAR(body->LocalPosition().x, 2.0f, 0.2f);
    engine.RunFrames(16);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_EQ(State(), "idle");
    EXPECT_FLOAT_EQ(body->LocalPosition().x, 0.0f);

    // Integer conditions compare against their threshold; unknown names warn once and change nothing.
    animator->SetInteger("level", 6);
    engine.Frame();
    EXPECT_EQ(State(), "cheer");
    LogCapture log(LogLevel::Warning);
    animator->SetBool("screem", true);
    animator->SetBool("screem", true);
    animator->SetTrigger("cheer");  // a bool, not a trigger
    // The repeated unknown name gives one warning, and the trigger call on a bool gives the other.
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(animator->GetBool("cheer") == false);
}

TEST_F(AnimatorTest, TriggerIsConsumedOnceAndExitTimeEndsTheState) {
    engine.Frame();
    animator->SetTrigger("open");
    animator->SetTrigger("open");  // setting it twice still opens once
    engine.Frame();
    EXPECT_EQ(State(), "opening");
    // 58 frames keep the one-second clip short of its end; three more take it past 60 frames,
    // where the exit time is met.
    engine.RunFrames(58);
    EXPECT_EQ(State(), "opening");
    engine.RunFrames(3);  // normalised time passes 1
    EXPECT_EQ(State(), "idle");
    // Idle is evaluated for 90 frames here, so a trigger left set would have started the opening
    // again.
    engine.RunFrames(90);  // the used trigger does not open it again
    EXPECT_EQ(State(), "idle");

    animator->SetTrigger("open");
    animator->ResetTrigger("open");
    engine.Frame();
    EXPECT_EQ(State(), "idle");
}

TEST_F(AnimatorTest, StateScriptsHearEnterUpdateAndExitWithNormalisedTime) {
    // Asked for before the first frame, so the script must exist without its state having been
    // entered.
    auto* recorder = animator->GetBehaviour<NoticeRecorder>();
    ASSERT_NE(recorder, nullptr);
    engine.Frame();
    animator->SetTrigger("open");
    // Opening takes 60 frames, so 80 cover its whole run and the return to idle: one enter and one
    // exit.
    engine.RunFrames(80);

    const auto& n = recorder->notices;
    ASSERT_GE(n.size(), 3u);
    EXPECT_EQ(n.front().kind, 'e');
    EXPECT_FLOAT_EQ(n.front().normalizedTime, 0.0f);
    EXPECT_EQ(recorder->Count('e'), 1u);
    EXPECT_EQ(recorder->Count('x'), 1u);
    EXPECT_EQ(n.back().kind, 'x');
    EXPECT_GE(n.back().normalizedTime, 1.0f);
    // The exit is noticed at an evaluation past 1, so its time may overshoot by about a frame; the
    // extra half frame leaves room for rounding.
    EXPECT_LT(n.back().normalizedTime, 1.0f + 1.5f * kFrame);
    // Updates come once a frame with a rising time: a script waiting for 0.7 sees it crossed.
    float last = -1;
    int pastSeventy = 0;
    for (const Notice& x : n) {
        if (x.kind != 'u') continue;
        EXPECT_GT(x.normalizedTime, last);
        last = x.normalizedTime;
        pastSeventy += x.normalizedTime > 0.7f;
    }
    EXPECT_GE(recorder->Count('u'), 59u);
    EXPECT_GT(pastSeventy, 0);
}

TEST_F(AnimatorTest, PlayStartsNamedStateAndDisabledAnimatorHolds) {
    auto* recorder = animator->GetBehaviour<NoticeRecorder>();
    engine.RunFrames(10);
    animator->Play("opening", 0.5f);
    EXPECT_EQ(State(), "idle");  // taken at the next evaluation
    engine.Frame();
    EXPECT_EQ(State(), "opening");
    ASSERT_EQ(recorder->Count('e'), 1u);
    // Enter reports the requested start point, not 0, so a script can tell how far in the state
    // began.
    EXPECT_FLOAT_EQ(recorder->notices.front().normalizedTime, 0.5f);

    // Playing the state it is in starts it again.
    animator->Play("opening");
    engine.Frame();
    EXPECT_EQ(recorder->Count('x'), 1u);
    EXPECT_EQ(recorder->Count('e'), 2u);

    LogCapture log(LogLevel::Warning);
    animator->Play("nowhere");
    engine.Frame();
    EXPECT_TRUE(log.Contains("nowhere"));
    EXPECT_EQ(State(), "opening");

    const float held = animator->GetCurrentStateInfo().normalizedTime;
    animator->SetEnabled(false);
    engine.RunFrames(20);
    EXPECT_FLOAT_EQ(animator->GetCurrentStateInfo().normalizedTime, held);
    // Played while disabled: the state it starts from when enabled again.
    animator->Play("cheer");
    animator->SetEnabled(true);
    engine.Frame();
    EXPECT_EQ(State(), "cheer");
}

TEST_F(AnimatorTest, ScriptDestroyingItsAnimatorIsSafe) {
    // Destroys the animator's own object from inside its callback, and with it the owner of this
    // script. After DestroyImmediate returns, neither the animator nor this script's own members
    // may be touched.
    struct Destroyer : StateMachineBehaviour {
        void OnStateEnter(Animator& a, const AnimatorStateInfo&) override {
            DestroyImmediate(a.GetGameObject());
        }
    };
    animator->AddStateScript("cheer", std::make_unique<Destroyer>());
    animator->SetBool("cheer", true);
    // The first frame enters cheer and destroys the object; the next two run the animator system
    // without it.
    engine.RunFrames(3);
    EXPECT_EQ(FindObjectOfType<Animator>(), nullptr);
    EXPECT_EQ(engine.GetSystem<AnimatorSystem>().Count(), 0u);
}

TEST(AnimatorController, ExitTimeBelowOneOnALoopIsMetOncePerLoop) {
    Engine engine;
    auto load = ParseAnimatorController(R"({
      "parameters": [{"name": "stop", "type": "bool"}],
      "clips": {"spin": {"length": 1, "loop": true}},
      "states": [
        {"name": "spin", "clip": "spin", "transitions": [
          {"to": "done", "hasExitTime": true, "exitTime": 0.5, "conditions": [{"parameter": "stop", "mode": "if"}]}]},
        {"name": "done"}]})",
                                        "loop.json");
    ASSERT_TRUE(load) << load.error;
    auto* animator = GameObject::Create("Wheel")->AddComponent<Animator>();
    animator->controller = load.controller;
    engine.RunFrames(42);  // 0.7 of the first loop: the exit point has gone by
    // The first loop's exit point, 0.5, passed while the condition was false. Setting it at 0.7
    // must not let the animator leave at once: the point has to be crossed again, at 1.5. 87
    // frames give 1.45, and 91 give about 1.52.
    animator->SetBool("stop", true);
    engine.RunFrames(45);  // 1.45
    EXPECT_EQ(animator->GetCurrentStateInfo().name, "spin");
    engine.RunFrames(4);  // passes 1.5
    EXPECT_EQ(animator->GetCurrentStateInfo().name, "done");
}

TEST(AnimatorController, BadContentNamesFilePathAndFault) {
    // Builds a controller with one bool named "on" around the given states. The extra text goes in
    // ahead of "states" and must end with its own comma, or the JSON breaks before the fault under
    // test is reached.
    auto controller = [](const std::string& states, const std::string& extra = "") {
        return R"({"parameters": [{"name": "on", "type": "bool"}], )" + extra + R"("states": )" + states +
               "}";
    };
    // The expected text is searched for inside the error, so most rows leave out the file name.
    // Paths count from 0 and point at the offending value: of two states named "a" the second is
    // blamed, as /states/1/name.
    struct Case {
        std::string json, expected;
    } cases[] = {
        {"{", "bad.json: not valid JSON"},
        {"{}", "bad.json: /: a controller needs \"states\""},
        {controller(R"([{"name": "a", "transitions": [{"to": "nowhere", "hasExitTime": true}]}])"),
         "/states/0/transitions/0/to: no state named \"nowhere\""},
        {controller(
             R"([{"name": "a", "transitions": [{"to": "a", "conditions": [{"parameter": "off", "mode": "if"}]}]}])"),
         "/states/0/transitions/0/conditions/0/parameter: no parameter named \"off\""},
        {controller(
             R"([{"name": "a", "transitions": [{"to": "a", "conditions": [{"parameter": "on", "mode": "greater", "threshold": 1}]}]}])"),
         "/conditions/0/mode: mode \"greater\" does not suit parameter \"on\""},
        {controller(R"([{"name": "a", "transitions": [{"to": "a", "hasExitTme": true}]}])"),
         "/states/0/transitions/0/hasExitTme: unknown field"},
        {controller(R"([{"name": "a", "transitions": [{"to": "a"}]}])"),
         "/states/0/transitions/0: a transition needs a condition or an exit time"},
        {controller(R"([{"name": "a"}, {"name": "a"}])"), "/states/1/name: duplicate state \"a\""},
        {controller(
             R"([{"name": "a", "clip": "c"}])",
             R"("clips": {"c": {"curves": [{"property": "localScale", "keys": [{"time": 1, "value": [1, 1, 1]}, {"time": 0.5, "value": [1, 1, 1]}]}]}}, )"),
         "/clips/c/curves/0/keys/1/time: key times must increase"},
        {controller(
             R"([{"name": "a"}])",
             R"("clips": {"c": {"curves": [{"property": "localPosition", "keys": [{"time": 0, "value": [1, 1]}]}]}}, )"),
         "/clips/c/curves/0/keys/0/value: expected [x, y, z]"},
        {controller(
             R"([{"name": "a"}])",
             R"("clips": {"c": {"curves": [{"property": "wobble", "keys": [{"time": 0, "value": 1}]}]}}, )"),
         "/clips/c/curves/0/property: unknown property \"wobble\""},
        {controller(R"([{"name": "a", "clip": "missing"}])"), "/states/0/clip: no clip named \"missing\""},
    };
    for (const Case& c : cases) {
        auto load = ParseAnimatorController(c.json, "bad.json");
        EXPECT_FALSE(load) << c.json;
        EXPECT_NE(load.error.find(c.expected), std::string::npos)
            << load.error << "\n  wanted: " << c.expected;
    }
    auto missing = LoadAnimatorControllerFile("no/such/controller.json");
    EXPECT_NE(missing.error.find("no/such/controller.json: cannot be read"), std::string::npos);
}

TEST(AnimatorController, UnknownStateScriptIsReportedAndSkipped) {
    Engine engine;
    auto load =
        ParseAnimatorController(R"({"states": [{"name": "a", "scripts": ["NoSuchScript"]}]})", "s.json");
    // Parsing succeeds, because script names are looked up later, when an animator uses the
    // controller; the error capture therefore begins after it.
    ASSERT_TRUE(load) << load.error;
    LogCapture log(LogLevel::Error);
    auto* animator = GameObject::Create("A")->AddComponent<Animator>();
    animator->controller = load.controller;
    engine.Frame();
    EXPECT_TRUE(log.Contains("s.json: state \"a\" names the unknown state script \"NoSuchScript\""));
    EXPECT_EQ(animator->GetCurrentStateInfo().name, "a");
}

}  // namespace
}  // namespace kl
