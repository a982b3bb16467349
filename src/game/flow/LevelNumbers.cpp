/*
 * Works out which level is current and which follows it, keeping a displayed number and a real
 * scene number for each in the preference store. ReadAtBoot comes first and repairs what it finds.
 * After a completed level, StepForward, PlanAfter and Save run in that order. Planning ends in
 * CheckLevelOverFlow, which brings a real number past the list back into it.
 */
#include "game/flow/LevelNumbers.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/prefs/Prefs.h"

namespace kl {
namespace {

// Counting up stops at the top of the range: a stored number there must not wrap negative.
int OneMore(int n) {
    return n < std::numeric_limits<int>::max() ? n + 1 : n;
}

}  // namespace

void LevelNumbers::ReadAtBoot(const LevelListSettings& list) {
    Prefs::Batch batch;  // the repairs and the real number land together
    curLevelNum = Prefs::GetInt(kCurLevelNum, 1);
    if (curLevelNum < 1) {
        Log::Warning("Stored level number {} is below 1; playing on as level 1", curLevelNum);
        curLevelNum = 1;
        Prefs::SetInt(kCurLevelNum, 1);
    }
    curRealLevelNum = Prefs::GetInt(kCurRealLevelNum, 1);
    if (curRealLevelNum <= 0) {
        curRealLevelNum = 1;
        Prefs::SetInt(kCurRealLevelNum, 1);
    }
    nextLevelNum = Prefs::GetInt(kNextLevelNum, 2);
    if (nextLevelNum < 1) {
        Log::Warning("Stored next level number {} is below 1; taking {}", nextLevelNum, OneMore(curLevelNum));
        nextLevelNum = OneMore(curLevelNum);
        Prefs::SetInt(kNextLevelNum, nextLevelNum);
    }
    nextRealLevelNum = Prefs::GetInt(kNextRealLevelNum, 2);

    if (list.sceneCount > 0 && curRealLevelNum > list.sceneCount) {
        // The list got shorter since this number was stored: continue as if that level overflowed.
        Log::Warning("Stored real level {} is past the {} level scenes; continuing by the overflow rule",
                     curRealLevelNum, list.sceneCount);
        nextRealLevelNum = curRealLevelNum;
        // Index -1 matches no scene, so a random draw leaves out no current level. With 10 scenes,
        // a stored 12 and random play off, levelStartNumAfterAllDone = 2 turns 12 into 2, and the
        // plan below then makes the next one 3.
        CheckLevelOverFlow(-1, list);
        curRealLevelNum = nextRealLevelNum;
    }

    nextRealLevelNum = OneMore(curRealLevelNum);
    CheckLevelOverFlow(curRealLevelNum - 1, list);
    Prefs::SetInt(kCurRealLevelNum, curRealLevelNum);
}

void LevelNumbers::StepForward() {
    curRealLevelNum = nextRealLevelNum;
    curLevelNum = OneMore(curLevelNum);
}

// Needs StepForward to have run, because it counts on from the new current numbers. The caller
// passes the completed number since curRealLevelNum no longer holds it.
void LevelNumbers::PlanAfter(int completedRealLevelNum, const LevelListSettings& list) {
    nextLevelNum = OneMore(curLevelNum);
    nextRealLevelNum = OneMore(curRealLevelNum);
    CheckLevelOverFlow(completedRealLevelNum - 1, list);
}

bool LevelNumbers::Save() const {
    Prefs::Batch batch;
    Prefs::SetInt(kCurLevelNum, curLevelNum);
    Prefs::SetInt(kCurRealLevelNum, curRealLevelNum);
    Prefs::SetInt(kNextLevelNum, nextLevelNum);
    Prefs::SetInt(kNextRealLevelNum, nextRealLevelNum);
    return batch.Commit();
}

void LevelNumbers::CheckLevelOverFlow(int currentLevelIndex, const LevelListSettings& list) {
    if (nextRealLevelNum <= list.sceneCount) return;
    std::vector<int> candidates;
    // Starts at 1, so a random pick never returns to the first scene. With 5 scenes and index 4
    // excluded, the candidates are 1, 2 and 3; a draw of 1 picks index 2, which is real level 3.
    for (int i = 1; i < list.sceneCount; ++i)
        if (i != currentLevelIndex) candidates.push_back(i);
    const int r = Random::Range(0, static_cast<int>(candidates.size()));
    const int randomChoice = candidates.empty() ? 2 : candidates[r] + 1;
    nextRealLevelNum = list.loadRandomlyAfterDone ? randomChoice : list.levelStartNumAfterAllDone;
    // A one-level list, or a continuation level the list does not have, would name no scene at all.
    if (list.sceneCount > 0 && (nextRealLevelNum < 1 || nextRealLevelNum > list.sceneCount)) {
        Log::Warning("Level {} to continue with is not among the {} level scenes; playing level {} instead",
                     nextRealLevelNum, list.sceneCount, std::clamp(nextRealLevelNum, 1, list.sceneCount));
        // The sceneCount test keeps the clamp's upper bound from falling below its lower one.
        nextRealLevelNum = std::clamp(nextRealLevelNum, 1, list.sceneCount);
    }
}

void ReviewCounter::IncrementReviewRelatedData() {
    const int count = OneMore(std::max(Prefs::GetInt(kKey, 0), 0));
    Prefs::SetInt(kKey, count);
    // Only ever raises the flag, so a prompt that fell due stays due through later loads until
    // TryShowReviewPanel clears it.
    if (IsDue(count)) showReview = true;
}

}  // namespace kl
