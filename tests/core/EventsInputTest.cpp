/*
 * Checks the parts that carry happenings into the game: event listeners, scripted input, the
 * pointer state built from it, and the seeded random generator. A script is parsed from text into
 * events, handed to an Engine as its input source, and read back one frame at a time through
 * InputState. Parsing either gives a script or fills the error string, so the parser tests look at
 * both results. The event and random tests need no Engine.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/input/InputScript.h"

using namespace kl;

// The first listener captures `second` by reference because its id is known only after the later
// Add. It must be filled in before Invoke, or the Remove would name no listener.
TEST(Events, ListenersChangedDuringACallTakeEffectAfterIt) {
    OnDoAnything<int> event;
    std::vector<std::string> calls;
    ListenerId second = 0;
    event.Add([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.Remove(second);  // removed before its turn: skipped
        event.Add([&](int w) { calls.push_back("late " + std::to_string(w)); });  // next call only
    });
    second = event.Add([&](int) { calls.push_back("second"); });
    event.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    calls.clear();
    // This call adds one more late listener, which again has to wait, so "late 2" appears once and
    // not twice. The Remove now names an id that is already gone, and the expected calls show that
    // this does nothing.
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "late 2"}));
}

TEST(Events, AuthoredListenersComeFirstAndSurviveRemoveAll) {
    AuthoredEvent<> clicked;
    std::vector<std::string> calls;
    clicked.AddListener([&] { calls.push_back("code"); });
    // Added after the code listener yet expected before it: the kind of listener decides the
    // order, not the time it was added.
    clicked.AddPersistentListener([&] { calls.push_back("authored"); });
    clicked.Invoke();
    clicked.RemoveAllListeners();
    clicked.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"authored", "code", "authored"}));
}

TEST(InputScript, BadLinesNameFileLineAndProblem) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The frame limit covers releases as well as the written frame. For example, `1000000000 tap`
    // starts on an allowed frame but would release on 1000000001, so it is refused. "run.txt" is
    // just the name put into messages; the text is passed in directly.
    const Case cases[] = {
        {"10 prss", "run.txt:1: unknown action 'prss'"},
        {"# ok\nx press", "run.txt:2: frame 'x' is not a whole number from 1 to 1000000000"},
        {"0 press", "run.txt:1: frame '0'"},
        {"20 press\n10 release", "run.txt:2: frame 10 comes before frame 20"},
        {"5 move 1", "run.txt:1: 'move' takes a position 'x y'"},
        {"5 key-down hyper", "run.txt:1: unknown key 'hyper'"},
        {"5 hold", "run.txt:1: 'hold' takes a number of frames"},
        {"5", "run.txt:1: expected '<frame> <action>'"},
        // Frames near the top of int64 would overflow a release frame.
        {"9223372036854775807 tap", "run.txt:1: frame '9223372036854775807' is not a whole number from 1 to"},
        {"99999999999999999999 press", "run.txt:1: frame '99999999999999999999'"},
        {"1000000000 tap", "run.txt:1: 'tap' releases on the next frame, past the last one"},
        {"5 hold 9223372036854775807", "run.txt:1: 'hold 9223372036854775807' releases past the last frame"},
        // Positions are finite pixels on the 540x960 screen.
        {"5 press nan 10", "run.txt:1: 'press' takes an optional position 'x y'"},
        {"5 move inf 3", "run.txt:1: 'move' takes a position 'x y'"},
        {"5 tap 1e400 3", "run.txt:1: 'tap' takes an optional position 'x y'"},
        {"5 press -1 10", "run.txt:1: position -1 10 is off the screen (x 0 to 540, y 0 to 960)"},
        {"5 hold 3 10 960.5", "run.txt:1: position 10 960.5 is off the screen"},
        {"5 move 541 0", "run.txt:1: position 541 0 is off the screen"},
        // What the file holds is quoted printable and short.
        {"5 pr\x1b[2Jess", "run.txt:1: unknown action 'pr\\x1b[2Jess'"},
        {"5 key-down \xff\x01", "run.txt:1: unknown key '\\xff\\x01'"},
        {"\x7f press", "run.txt:1: frame '\\x7f'"},
        {"5 " + std::string(100, 'a'), "run.txt:1: unknown action '" + std::string(40, 'a') + "...' ("},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(InputScript::Parse(c.text, "run.txt", error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test. Entries in the table may therefore stop before the end of the full
        // message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

TEST(InputScript, TakesTheWholeScreenAndTheLastFrame) {
    std::string error;
    // Two lines may share a frame, since only going backwards is refused. Both last lines release
    // on frame 1000000000: the tap one frame after 999999999, and the hold after its length of 1.
    auto script = InputScript::Parse(
        "5 press 0 0\n6 move 540 960\n7 release 2.5e2 0.5\n999999999 tap\n"
        "999999999 hold 1 270 480\n",
        "run.txt", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->LastFrame(), InputScript::kLastFrame);
    // Index 2 is the release line, after the press and the move. It shows that exponent notation
    // is read as a plain number, 2.5e2 being 250.
    EXPECT_EQ(script->Events()[2].position, Vector2(250, 0.5f));
}

TEST(InputScript, DrivesThePointerFrameByFrame) {
    std::string error;
    // The tap presses on frame 2 and releases on frame 3. The hold presses on frame 4 and releases
    // two frames later, on frame 6.
    auto script = InputScript::Parse("2 tap 10 20\n4 hold 2\n# comment\n7 key-down space\n8 key-up space\n",
                                     "s", error);
    ASSERT_TRUE(script) << error;
    Engine engine;
    engine.SetInputSource(std::make_shared<InputScript>(std::move(*script)));
    std::string trace;
    for (int f = 1; f <= 8; ++f) {
        engine.Frame();
        const InputState& in = engine.InputData();
        // Capital D, H and U are pointer down, held and up; small k is the key going down and
        // capital K the key held. Down and up last one frame, and held is already false on the
        // release frame.
        trace += std::to_string(f) + ":" + (in.PointerDown() ? "D" : "") + (in.PointerHeld() ? "H" : "") +
                 (in.PointerUp() ? "U" : "") + (in.KeyDown(KeyCode::Space) ? "k" : "") +
                 (in.KeyHeld(KeyCode::Space) ? "K" : "") + " ";
    }
    EXPECT_EQ(trace, "1: 2:DH 3:U 4:DH 5:H 6:U 7:kK 8: ");
    EXPECT_EQ(Input::MousePosition(), Vector2(270, 480)) << "a press without a position is at the centre";
}

TEST(InputState, PressAndReleaseBetweenTwoFramesStillCount) {
    InputState s;
    s.PointerPressed({1, 1});
    s.PointerReleased({1, 1});
    // BeginFrame turns what arrived since the last one into this frame's answers. The second call
    // has nothing new to report, so both edges are cleared.
    s.BeginFrame();
    EXPECT_TRUE(s.PointerDown());
    EXPECT_TRUE(s.PointerUp());
    EXPECT_FALSE(s.PointerHeld());
    s.BeginFrame();
    EXPECT_FALSE(s.PointerDown());
    EXPECT_FALSE(s.PointerUp());
}

TEST(RandomTest, SeededSequencesRepeatAndRangesHoldTheirBounds) {
    RandomGenerator a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t x = a.NextUInt();
        EXPECT_EQ(x, b.NextUInt());
        differs |= x != c.NextUInt();
    }
    EXPECT_TRUE(differs);
    RandomGenerator r(7);
    bool sawMin = false, sawTop = false;
    // The seed is fixed, so the draws are the same on each run and the check that both 0 and 2
    // turn up cannot fail by chance.
    for (int i = 0; i < 2000; ++i) {
        const int v = r.Range(0, 3);  // max is exclusive for ints
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        sawMin |= v == 0;
        sawTop |= v == 2;
        const float f = r.Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        ASSERT_LE(glm::length(r.InsideUnitSphere()), 1.0f + 1e-5f);
        ASSERT_NEAR(glm::length(r.OnUnitSphere()), 1.0f, 1e-4f);
    }
    EXPECT_TRUE(sawMin && sawTop);
    // An empty or reversed integer range gives back its first argument.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
}
