#include "app/GameSummary.h"

#include <fmt/format.h>

#include "game/flow/LevelManagerV2.h"
#include "game/karts/KartController.h"
#include "game/road/Player.h"

namespace kl {
namespace {
// Levels completed since the game was installed in this process.
int levelsCompleted = 0;
ListenerId completionListener = 0;
}  // namespace

void StartGameSummary() {
    levelsCompleted = 0;
    if (completionListener == 0)
        completionListener = LevelManagerV2::OnCompleteLevel.Add([](int) { ++levelsCompleted; });
}

std::string GameSummaryFields() {
    std::string road = "null";
    if (const Player* player = Player::instance.Get())
        road = fmt::format(R"({{"travelled":{:.2f},"length":{:.2f},"completed":{},"karts":{}}})",
                           player->CurrentLengthAbs(), player->TotalLength(), player->IsLevelCompleted(),
                           KartController::instance ? KartController::instance->GetKartCount() : 0);
    return fmt::format(
        R"("level":{{"manager":{},"curLevelNum":{},"curRealLevelNum":{},"nextLevelNum":{},"nextRealLevelNum":{},"booted":{},"loading":{},"completedThisRun":{}}},"road":{})",
        LevelManagerV2::IsOk(), LevelManagerV2::CurLevelNum(), LevelManagerV2::CurRealLevelNum(),
        LevelManagerV2::NextLevelNum(), LevelManagerV2::NextRealLevelNum(), LevelManagerV2::BootFinished(),
        LevelManagerV2::IsLoading(), levelsCompleted, road);
}

}  // namespace kl
