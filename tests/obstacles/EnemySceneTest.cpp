// The enemies scene as the game plays it: a train held through from the start meets every enemy
// kind in turn, loses karts to each and picks up waiting ones in between.

#include <gtest/gtest.h>

#include "game/flow/GameBoot.h"
#include "game/karts/KartController.h"
#include "game/obstacles/KartObstacle.h"
#include "game/road/Player.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/input/InputScript.h"
#include "platform/prefs/Prefs.h"

using namespace kl;

namespace {
// Along the road, as the scene places them.
const char* const kEnemies[] = {"Basketball", "Path Follower", "Ball Roll", "Ball Bounce",
                                "Piston",     "Pendulum",      "Lock",      "Move And Turn"};
constexpr int kFrames = 900;
}  // namespace

TEST(EnemyScene, HeldThroughTheTrainLosesKartsToEveryKindInTurn) {
    Application::SetHeadless(true);
    Prefs::UseMemory();
    Engine engine(EngineConfig{.fixedFrameTime = 1.0 / 60.0});
    std::string error;
    auto script = InputScript::Parse("60 tap\n90 press\n", "held through", error);
    ASSERT_TRUE(script) << error;
    engine.SetInputSource(std::make_shared<InputScript>(std::move(*script)));
    ASSERT_TRUE(InstallGame(engine, error, true, "enemies")) << error;
    engine.RunFrames(2);

    std::vector<KartObstacle*> enemies;
    for (const char* name : kEnemies) {
        GameObject* go = GameObject::Find(name);
        ASSERT_TRUE(go) << name;
        enemies.push_back(go->GetComponent<KartObstacle>());
        ASSERT_TRUE(enemies.back()) << name;
    }
    Player* player = Player::instance.Get();
    KartController* con = KartController::instance.Get();
    ASSERT_TRUE(con && player);
    engine.RunFrames(kFrames);
    for (size_t i = 0; i < enemies.size(); ++i)
        EXPECT_GE(enemies[i]->KartHitCount(), 1) << kEnemies[i] << " knocked off no kart";
    // No enemy took the whole train: the run went on to the next one.
    EXPECT_GT(con->GetKartCount(), 1);
    EXPECT_FALSE(player->HasDeathBeenStarted() || player->IsDead());
    // The karts trail one another (with their looks from the catalogue they have lengths), so an
    // enemy meets them one by one rather than all at the player.
    const auto karts = con->Karts();
    for (size_t i = 1; i < karts.size(); ++i)
        EXPECT_GT(
            Vec3::Distance(karts[i]->GetTransform()->Position(), karts[i - 1]->GetTransform()->Position()),
            1.0f)
            << "kart " << i;
}
