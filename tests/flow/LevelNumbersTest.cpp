/*
 * Checks the level counting and the review counter directly against a preferences store in memory,
 * without loading scenes. A test seeds the store, lets ReadAtBoot repair and load the numbers, and
 * then completes levels through the Complete helper, comparing both the fields and what was
 * written back. The displayed number only grows, while the real one has to stay inside the scene
 * list. Engine and store are shared state: an engine exists before the store is used, and the
 * store is closed at the end of each test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "game/flow/LevelNumbers.h"
#include "platform/core/Engine.h"
#include "platform/prefs/Prefs.h"

using namespace kl;

namespace {

// The test framework builds a new fixture for each test, so each starts with its own engine and an
// empty store in memory.
class LevelNumbersTest : public ::testing::Test {
protected:
    Engine engine;
    void SetUp() override { Prefs::UseMemory(); }
    void TearDown() override { Prefs::Close(); }

    // One completed level, the way the level manager runs it.
    static int Complete(LevelNumbers& n, const LevelListSettings& list) {
        // The completed level has to be noted before StepForward replaces the current number.
        // PlanAfter then needs it to choose what follows the new current level, and Save comes
        // last so that the store gets both.
        const int completed = n.curRealLevelNum;
        n.StepForward();
        n.PlanAfter(completed, list);
        n.Save();
        return n.curRealLevelNum;
    }
};

}  // namespace

TEST_F(LevelNumbersTest, FirstStartWithAnEmptyStore) {
    LevelNumbers n;
    n.ReadAtBoot({.sceneCount = 3});
    EXPECT_EQ(n.curLevelNum, 1);
    EXPECT_EQ(n.curRealLevelNum, 1);
    EXPECT_EQ(n.nextRealLevelNum, 2);
    // Real levels count from 1 and scene indices from 0, so level 1 is index 0.
    EXPECT_EQ(n.CurrentSceneIndex(), 0);
    EXPECT_EQ(Prefs::GetInt("curRealLevelNum", -9), 1);
}

TEST_F(LevelNumbersTest, RealLevelOfZeroOrLessIsCorrectedAndWrittenBack) {
    for (int stored : {0, -3}) {
        Prefs::SetInt("curRealLevelNum", stored);
        LevelNumbers n;
        n.ReadAtBoot({.sceneCount = 3});
        EXPECT_EQ(n.curRealLevelNum, 1) << stored;
        EXPECT_EQ(Prefs::GetInt("curRealLevelNum", -9), 1) << stored;
    }
}

TEST_F(LevelNumbersTest, AfterTheLastLevelPlayGoesOnFromLevelTwo) {
    const LevelListSettings list{.sceneCount = 3};
    LevelNumbers n;
    n.ReadAtBoot(list);
    std::vector<int> real, shown;
    for (int i = 0; i < 5; ++i) {
        real.push_back(Complete(n, list));
        shown.push_back(n.curLevelNum);
    }
    // With three scenes the real level runs 2, 3 and then back to 2, while the displayed number
    // goes on to 6.
    EXPECT_EQ(real, (std::vector<int>{2, 3, 2, 3, 2}));
    EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(Prefs::GetInt("curLevelNum", 0), 6);
    EXPECT_EQ(Prefs::GetInt("nextLevelNum", 0), 7);
}

TEST_F(LevelNumbersTest, RandomContinuationNeverPicksTheFirstOrTheNamedLevel) {
    // Three scenes: completing 2 makes 3 current, whose only candidate is itself (index 2);
    // completing 3 leaves index 1 only, so 2 comes next.
    const LevelListSettings list{.sceneCount = 3, .loadRandomlyAfterDone = true};
    Prefs::SetInt("curRealLevelNum", 2);
    LevelNumbers n;
    n.ReadAtBoot(list);
    EXPECT_EQ(n.nextRealLevelNum, 3);
    EXPECT_EQ(Complete(n, list), 3);
    EXPECT_EQ(n.nextRealLevelNum, 3);
    EXPECT_EQ(Complete(n, list), 3);
    EXPECT_EQ(n.nextRealLevelNum, 2);
    // Two scenes: completing 2 leaves no candidate, so 2 follows.
    const LevelListSettings two{.sceneCount = 2, .loadRandomlyAfterDone = true};
    LevelNumbers m;
    // The state is set by hand, as if the two scenes had been played through once, so ReadAtBoot
    // has no part in the result.
    m.curLevelNum = 4, m.curRealLevelNum = 2, m.nextRealLevelNum = 2;
    EXPECT_EQ(Complete(m, two), 2);
    EXPECT_EQ(m.nextRealLevelNum, 2);
    // Many draws over five scenes: never the first level, never the one just completed.
    const LevelListSettings five{.sceneCount = 5, .loadRandomlyAfterDone = true};
    for (int i = 0; i < 200; ++i) {
        LevelNumbers k;
        k.curLevelNum = 10, k.curRealLevelNum = 5, k.nextRealLevelNum = 6;
        // The first argument is a scene index, so 3 stands for real level 4. The next number 6 is
        // past the five scenes, which triggers the draw; with 1 and 4 excluded it can give 2, 3 or
        // 5.
        k.CheckLevelOverFlow(3, five);
        EXPECT_GE(k.nextRealLevelNum, 2);
        EXPECT_LE(k.nextRealLevelNum, 5);
        EXPECT_NE(k.nextRealLevelNum, 4);
    }
}

TEST_F(LevelNumbersTest, TheOverflowDrawIsMadeEvenWhenUnused) {
    const LevelListSettings list{.sceneCount = 3};
    RandomGenerator& rng = Random::Generator();
    const uint64_t before = rng.StateHash();
    LevelNumbers n;
    n.nextRealLevelNum = 4;
    n.CheckLevelOverFlow(2, list);
    // The generator moves on although random continuation is off. Removing that draw would shift
    // the results of whatever uses the same generator afterwards.
    EXPECT_NE(rng.StateHash(), before);
    EXPECT_EQ(n.nextRealLevelNum, 2);
}

TEST_F(LevelNumbersTest, StoredLevelPastTheListIsBroughtBackInRange) {
    Prefs::SetInt("curRealLevelNum", 9);
    LevelNumbers n;
    n.ReadAtBoot({.sceneCount = 3});
    // Level 9 of three is treated as a finished list, so play resumes at 2 with 3 planned after
    // it.
    EXPECT_EQ(n.curRealLevelNum, 2);
    EXPECT_EQ(n.nextRealLevelNum, 3);
    EXPECT_EQ(Prefs::GetInt("curRealLevelNum", 0), 2);
}

TEST_F(LevelNumbersTest, TheContinuationAlwaysNamesALevelOfTheList) {
    struct Case {
        LevelListSettings list;
        int expected;
    };
    // The continuation level is clamped to the list: with one scene the usual 2 becomes 1, a start
    // of 7 in three scenes becomes 3, and 0 becomes 1.
    for (const Case& c :
         {Case{{.sceneCount = 1}, 1}, Case{{.sceneCount = 1, .loadRandomlyAfterDone = true}, 1},
          Case{{.sceneCount = 3, .levelStartNumAfterAllDone = 7}, 3},
          Case{{.sceneCount = 3, .levelStartNumAfterAllDone = 0}, 1}}) {
        LevelNumbers n;
        // The last level is current and the planned one is one past the end, which is the state
        // that makes the overflow check act.
        n.curLevelNum = 4, n.curRealLevelNum = c.list.sceneCount, n.nextRealLevelNum = c.list.sceneCount + 1;
        n.CheckLevelOverFlow(c.list.sceneCount - 1, c.list);
        EXPECT_EQ(n.nextRealLevelNum, c.expected)
            << c.list.sceneCount << " " << c.list.levelStartNumAfterAllDone;
    }
}

TEST_F(LevelNumbersTest, HostileStoredNumbersAreRepairedOrStopAtTheTop) {
    constexpr int kTop = std::numeric_limits<int>::max();
    constexpr int kBottom = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string_view, int>> stored;
        // Here next is the displayed number that follows, not the next real level.
        int cur, real, next;      // after boot (and in the store for cur and real)
        int curAfter, nextAfter;  // after one completed level
    };
    // Displayed numbers stop at the largest int: from one below it, a completion reaches the top
    // and the next number stays there too. Values below 1 restart at 1, and a next level of -9 is
    // worked out again from the current 4 as 5.
    const Case cases[] = {
        {"displayed level at the top", {{LevelNumbers::kCurLevelNum, kTop}}, kTop, 1, 2, kTop, kTop},
        {"displayed level one below the top",
         {{LevelNumbers::kCurLevelNum, kTop - 1}},
         kTop - 1,
         1,
         2,
         kTop,
         kTop},
        {"negative displayed level", {{LevelNumbers::kCurLevelNum, -5}}, 1, 1, 2, 2, 3},
        {"lowest displayed level", {{LevelNumbers::kCurLevelNum, kBottom}}, 1, 1, 2, 2, 3},
        {"displayed level 0", {{LevelNumbers::kCurLevelNum, 0}}, 1, 1, 2, 2, 3},
        {"negative next level",
         {{LevelNumbers::kCurLevelNum, 4}, {LevelNumbers::kNextLevelNum, -9}},
         4,
         1,
         5,
         5,
         6},
        {"real level at the top", {{LevelNumbers::kCurRealLevelNum, kTop}}, 1, 2, 2, 2, 3},
        {"lowest real level", {{LevelNumbers::kCurRealLevelNum, kBottom}}, 1, 1, 2, 2, 3},
    };
    const LevelListSettings list{.sceneCount = 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case on an empty store; otherwise a number saved by the previous case would
        // be read as this one's.
        Prefs::UseMemory();
        for (const auto& [key, value] : c.stored) Prefs::SetInt(key, value);
        LevelNumbers n;
        n.ReadAtBoot(list);
        EXPECT_EQ(n.curLevelNum, c.cur);
        EXPECT_EQ(n.curRealLevelNum, c.real);
        EXPECT_EQ(n.nextLevelNum, c.next);
        EXPECT_EQ(Prefs::GetInt(LevelNumbers::kCurLevelNum, 1), c.cur);
        EXPECT_EQ(Prefs::GetInt(LevelNumbers::kCurRealLevelNum), c.real);
        Complete(n, list);
        EXPECT_EQ(n.curLevelNum, c.curAfter);
        EXPECT_EQ(n.nextLevelNum, c.nextAfter);
        EXPECT_GE(n.curRealLevelNum, 1);
        EXPECT_LE(n.curRealLevelNum, list.sceneCount);
    }
}

TEST(ReviewCounterTest, HostileStoredCountsNeitherWrapNorStayNegative) {
    Engine engine;
    struct Case {
        int stored, after;
        bool due;
    };
    // A count at the largest int stays there instead of wrapping to a negative one. Negative
    // counts start over, so this load becomes number 1.
    const Case cases[] = {
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), false},
        {-7, 1, false},
        {std::numeric_limits<int>::min(), 1, false},
        {-6, 1, false},  // -6 + 1 would count as the 5th load
        {9, 10, true},
    };
    for (const Case& c : cases) {
        Prefs::UseMemory();
        Prefs::SetInt(ReviewCounter::kKey, c.stored);
        ReviewCounter counter;
        counter.IncrementReviewRelatedData();
        EXPECT_EQ(Prefs::GetInt(ReviewCounter::kKey), c.after) << c.stored;
        EXPECT_EQ(counter.showReview, c.due) << c.stored;
    }
    Prefs::Close();
}

TEST(ReviewCounterTest, DueOnTheFifthTenthAndEveryTenthLoad) {
    std::vector<int> due;
    for (int n = 1; n <= 30; ++n)
        if (ReviewCounter::IsDue(n)) due.push_back(n);
    // Fifteen and 25 are missing: 5 is the only due load that is not a multiple of ten.
    EXPECT_EQ(due, (std::vector<int>{5, 10, 20, 30}));
}

TEST(ReviewCounterTest, CountsLoadsInTheStore) {
    Engine engine;
    Prefs::UseMemory();
    ReviewCounter counter;
    for (int i = 0; i < 4; ++i) counter.IncrementReviewRelatedData();
    EXPECT_FALSE(counter.showReview);
    counter.IncrementReviewRelatedData();
    EXPECT_TRUE(counter.showReview);
    // Showing the panel clears the flag but not the stored count, which stays at 5 so that the
    // next prompt falls on load 10.
    counter.TryShowReviewPanel();
    EXPECT_FALSE(counter.showReview);
    EXPECT_EQ(Prefs::GetInt("CC_STORE_REVIEW", 0), 5);
    Prefs::Close();
}
