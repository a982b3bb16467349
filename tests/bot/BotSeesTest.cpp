// What the bot reads off the screen and off a hazard's motion.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/bot/BotScreens.h"
#include "game/bot/HazardWatch.h"

namespace kl {
namespace {

TEST(BotScreens, ButtonsAreReadByTheirLabels) {
    const struct {
        const char* label;
        float share;
        ButtonRole role;
    } cases[] = {
        {"No thanks", 0.05f, ButtonRole::Decline},
        {"\xe2\x96\xb6 REVIVE", 0.05f, ButtonRole::WatchAd},
        {"GET 5X! 415 AD", 0.05f, ButtonRole::WatchAd},  // the bonus claimed by an ad
        {"NEXT", 0.05f, ButtonRole::GoOn},
        {"TAP TO RESTART", 0.05f, ButtonRole::GoOn},
        {"\xe2\x9c\x95", 0.01f, ButtonRole::Close},
        {"TEST AD Puzzle Pier Match three by the sea PLAY", 0.05f, ButtonRole::Other},  // a banner
        {"SHOP 0/0", 0.05f, ButtonRole::Other},
        {"", 0.9f, ButtonRole::TapAnywhere},
        {"", 0.1f, ButtonRole::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(RoleOf(c.label, c.share), c.role) << '"' << c.label << '"';
}

// A part fed `frames` places from a motion given per frame.
HazardTrack Watched(int frames, const std::function<HazardPlace(int)>& motion) {
    HazardTrack track;
    for (int f = 0; f < frames; ++f) track.Add(motion(f));
    return track;
}

// A gate that rests for most of its cycle and swings across the road for a short part of it.
HazardPlace Gate(int frame, int period) {
    const int phase = frame % period;
    const float out = phase < 60 ? std::sin(float(phase) / 60.0f * 3.14159f) : 0.0f;
    return {.along = 100, .side = 4 * (1 - out), .low = 0, .high = 1, .half = 0.3f};
}

TEST(HazardTrack, FindsTheRhythmOnceAWholeCycleRepeatedAndForetellsIt) {
    for (const int period : {40, 150, 330, HazardTrack::kLongestPeriod}) {
        // Not before the motion has shown itself twice: a single cycle tells no rhythm.
        EXPECT_EQ(Watched(2 * period - 31, [&](int f) { return Gate(f, period); }).Period(), 0) << period;
        // Long enough for the window of kept places to have slid on, when the period is short.
        const int frames = std::max(2 * period + 30, HazardTrack::kLongest + 200);
        const HazardTrack track = Watched(frames, [&](int f) { return Gate(f, period); });
        EXPECT_EQ(track.Period(), period);
        for (const int ahead : {1, 25, period, 3 * period + 7}) {
            HazardPlace p;
            ASSERT_TRUE(track.Predict(ahead, p));
            EXPECT_NEAR(p.side, Gate(frames - 1 + ahead, period).side, 1e-4f) << period << " +" << ahead;
        }
    }
}

TEST(HazardTrack, ARestingPartIsOnlyTakenAsStillAfterALongWatch) {
    auto resting = [](int) { return HazardPlace{.along = 50, .side = 3, .low = -1, .high = 0}; };
    HazardPlace p;
    EXPECT_FALSE(Watched(HazardTrack::kStillAfter - 30, resting).Predict(30, p));
    const HazardTrack still = Watched(HazardTrack::kStillAfter + 30, resting);
    EXPECT_TRUE(still.Still());
    ASSERT_TRUE(still.Predict(30, p));
    EXPECT_FLOAT_EQ(p.side, 3);
    // One that starts to move after resting is no longer still, and is unknown again.
    HazardTrack moving = still;
    moving.Add({.along = 50, .side = 1, .low = -1, .high = 0});
    EXPECT_FALSE(moving.Still());
    EXPECT_FALSE(moving.Predict(30, p));
    EXPECT_FLOAT_EQ(moving.Envelope().side, 1);
}

TEST(HazardTrack, MotionWithoutARhythmIsJudgedByItsPlaceOnlyAfterTheLongestWatch) {
    // A wander that never repeats.
    auto wander = [](int f) { return HazardPlace{.along = 10 + 0.05f * float(f), .side = 0, .high = 1}; };
    HazardPlace p;
    const HazardTrack early = Watched(HazardTrack::kLongest - 1, wander);
    EXPECT_EQ(early.Period(), 0);
    EXPECT_FALSE(early.Predict(10, p));
    ASSERT_TRUE(Watched(HazardTrack::kLongest, wander).Predict(10, p));
    EXPECT_NEAR(p.along, 10 + 0.05f * float(HazardTrack::kLongest - 1), 1e-3f);
}

}  // namespace
}  // namespace kl
