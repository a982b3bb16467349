/*
 * Puts the state of the running game into JSON fields: stored coins, session, level manager and
 * road. StartGameSummary resets the count of completed levels and ties it to the manager's
 * completion event; GameSummaryFields reads that count together with the current player and
 * session. The text has no outer braces, so the caller has to place it inside an object.
 */
#include "app/GameSummary.h"

#include <fmt/format.h>

#include "game/flow/LevelManagerV2.h"
#include "game/karts/KartController.h"
#include "game/road/Player.h"
#include "game/session/LevelBehaviour.h"
#include "platform/prefs/Prefs.h"

namespace kl {
namespace {
// Levels completed since the game was installed in this process.
int levelsCompleted = 0;
// Zero means not registered yet. A second StartGameSummary resets the count but adds no second
// listener, which would count each level twice.
ListenerId completionListener = 0;
}  // namespace

void StartGameSummary() {
    levelsCompleted = 0;
    if (completionListener == 0)
        completionListener = LevelManagerV2::OnCompleteLevel.Add([](int) { ++levelsCompleted; });
}

std::string GameSummaryFields() {
    std::string road = "null";
    // Without a player the field keeps the JSON word null, so the key is there in either case. In
    // these formats a doubled brace prints a single one.
    if (const Player* player = Player::instance.Get())
        road = fmt::format(R"({{"travelled":{:.2f},"length":{:.2f},"completed":{},"karts":{}}})",
                           player->CurrentLengthAbs(), player->TotalLength(), player->IsLevelCompleted(),
                           KartController::instance ? KartController::instance->GetKartCount() : 0);
    // The balance as stored: the summary reads it without creating the key.
    std::string session = "null";
    if (const LevelBehaviour* s = LevelBehaviour::instance.Get())
        session = fmt::format(R"({{"state":"{}","revived":{},"levelLoads":{}}})",
                              SessionStateName(s->State()), s->reviveDoneOneTime, s->levelLoadCount);
    const std::string coins = fmt::format(R"("coins":{})", Prefs::GetInt(LevelBehaviour::kCoinKey, 0));
    return coins + R"(,"session":)" + session + "," +
           fmt::format(
               R"("level":{{"manager":{},"curLevelNum":{},"curRealLevelNum":{},"nextLevelNum":{},"nextRealLevelNum":{},"booted":{},"loading":{},"completedThisRun":{}}},"road":{})",
               LevelManagerV2::IsOk(), LevelManagerV2::CurLevelNum(), LevelManagerV2::CurRealLevelNum(),
               LevelManagerV2::NextLevelNum(), LevelManagerV2::NextRealLevelNum(),
               LevelManagerV2::BootFinished(), LevelManagerV2::IsLoading(), levelsCompleted, road);
}

}  // namespace kl
