#pragma once
// The level manager's numbers: the displayed level (counts up for ever) and the real level (the
// position in the authored scene list, which wraps to earlier levels once the list is used up).

#include <string_view>

namespace kl {

struct LevelListSettings {
    int sceneCount = 0;
    int levelStartNumAfterAllDone = 2;
    bool loadRandomlyAfterDone = false;
};

class LevelNumbers {
public:
    static constexpr std::string_view kCurLevelNum = "curLevelNum";
    static constexpr std::string_view kCurRealLevelNum = "curRealLevelNum";
    static constexpr std::string_view kNextLevelNum = "nextLevelNum";
    static constexpr std::string_view kNextRealLevelNum = "nextRealLevelNum";

    int curLevelNum = -1;
    int nextLevelNum = -1;
    int curRealLevelNum = -1;
    int nextRealLevelNum = -1;

    /// Boot: read the store, correct a real number of 0 or less to 1 (written back), plan the next
    /// level and write "curRealLevelNum". A stored real number past the end of the list (levels
    /// removed by an update) is brought back in range by the overflow rule first. A displayed
    /// number below 1 (there is no such level) is repaired to 1 the same way, and a next displayed
    /// number below 1 to the one after the current level. The numbers never pass the int range:
    /// counting stops at its top.
    void ReadAtBoot(const LevelListSettings& list);

    /// After a completed level: cur ← next, plan the level after it (overflow against the level just
    /// completed). Returns the real number of the completed level. Raising events and saving are the
    /// caller's, between the steps (see StepForward / PlanAfter).
    void StepForward();
    void PlanAfter(int completedRealLevelNum, const LevelListSettings& list);
    /// Writes the four numbers in one transaction: a kill leaves all of them old or all new.
    /// False when they could not be made durable (logged by the store).
    bool Save() const;

    /// What follows the last authored level. The random draw is always made, used or not.
    void CheckLevelOverFlow(int currentLevelIndex, const LevelListSettings& list);

    /// 0-based scene index of the current level.
    int CurrentSceneIndex() const { return curRealLevelNum - 1; }
};

/// Counts level loads in the store; a review prompt falls due on the 5th, 10th, 20th, 30th… load.
/// A stored negative count is taken as 0; the count stops at the top of the int range.
class ReviewCounter {
public:
    static constexpr std::string_view kKey = "CC_STORE_REVIEW";
    bool showReview = false;

    void IncrementReviewRelatedData();
    void TryShowReviewPanel() {
        if (showReview) showReview = false;
    }
    static bool IsDue(int loadCount) { return (loadCount % 5 == 0 && loadCount < 10) || loadCount % 10 == 0; }
};

}  // namespace kl
