#include "game/flow/LevelNumbers.h"

#include <algorithm>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/prefs/Prefs.h"

namespace kl {

void LevelNumbers::ReadAtBoot(const LevelListSettings& list) {
    curLevelNum = Prefs::GetInt(kCurLevelNum, 1);
    curRealLevelNum = Prefs::GetInt(kCurRealLevelNum, 1);
    if (curRealLevelNum <= 0) {
        curRealLevelNum = 1;
        Prefs::SetInt(kCurRealLevelNum, 1);
    }
    nextLevelNum = Prefs::GetInt(kNextLevelNum, 2);
    nextRealLevelNum = Prefs::GetInt(kNextRealLevelNum, 2);

    if (list.sceneCount > 0 && curRealLevelNum > list.sceneCount) {
        // The list got shorter since this number was stored: continue as if that level overflowed.
        Log::Warning("Stored real level {} is past the {} level scenes; continuing by the overflow rule",
                     curRealLevelNum, list.sceneCount);
        nextRealLevelNum = curRealLevelNum;
        CheckLevelOverFlow(-1, list);
        curRealLevelNum = nextRealLevelNum;
    }

    nextRealLevelNum = curRealLevelNum + 1;
    CheckLevelOverFlow(curRealLevelNum - 1, list);
    Prefs::SetInt(kCurRealLevelNum, curRealLevelNum);
}

void LevelNumbers::StepForward() {
    curRealLevelNum = nextRealLevelNum;
    curLevelNum = curLevelNum + 1;
}

void LevelNumbers::PlanAfter(int completedRealLevelNum, const LevelListSettings& list) {
    nextLevelNum = curLevelNum + 1;
    nextRealLevelNum = curRealLevelNum + 1;
    CheckLevelOverFlow(completedRealLevelNum - 1, list);
}

void LevelNumbers::Save() const {
    Prefs::SetInt(kCurLevelNum, curLevelNum);
    Prefs::SetInt(kCurRealLevelNum, curRealLevelNum);
    Prefs::SetInt(kNextLevelNum, nextLevelNum);
    Prefs::SetInt(kNextRealLevelNum, nextRealLevelNum);
}

void LevelNumbers::CheckLevelOverFlow(int currentLevelIndex, const LevelListSettings& list) {
    if (nextRealLevelNum <= list.sceneCount) return;
    std::vector<int> candidates;
    for (int i = 1; i < list.sceneCount; ++i)
        if (i != currentLevelIndex) candidates.push_back(i);
    const int r = Random::Range(0, static_cast<int>(candidates.size()));
    const int randomChoice = candidates.empty() ? 2 : candidates[r] + 1;
    nextRealLevelNum = list.loadRandomlyAfterDone ? randomChoice : list.levelStartNumAfterAllDone;
    // A one-level list, or a continuation level the list does not have, would name no scene at all.
    if (list.sceneCount > 0 && (nextRealLevelNum < 1 || nextRealLevelNum > list.sceneCount)) {
        Log::Warning("Level {} to continue with is not among the {} level scenes; playing level {} instead",
                     nextRealLevelNum, list.sceneCount, std::clamp(nextRealLevelNum, 1, list.sceneCount));
        nextRealLevelNum = std::clamp(nextRealLevelNum, 1, list.sceneCount);
    }
}

void ReviewCounter::IncrementReviewRelatedData() {
    const int count = Prefs::GetInt(kKey, 0) + 1;
    Prefs::SetInt(kKey, count);
    if (IsDue(count)) showReview = true;
}

}  // namespace kl
