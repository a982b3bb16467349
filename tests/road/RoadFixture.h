#pragma once
// A road built in code: segments given by their anchors, with optional baked normals.

#include <gtest/gtest.h>

#include <vector>

#include "game/road/PathGenerator.h"
#include "game/road/Player.h"
#include "game/road/RoadEndLinks.h"
#include "platform/core/Engine.h"

namespace kl::test {

inline PathGenerator* MakeRoad(const std::vector<std::vector<Vector3>>& segments) {
    GameObject* go = GameObject::Create("Road");
    auto* road = go->AddComponent<PathGenerator>();
    for (const auto& anchors : segments) {
        PathDescription d;
        d.pathData.anchors = anchors;
        road->allPaths.push_back(d);
    }
    for (auto& s : road->allPaths) road->BuildFromData(s);
    return road;
}

/// A level session that glides the player to a fixed point and records what it was told.
class TestSession final : public Behaviour, public IRunSession {
public:
    void DeclareImplementations(Implementations& out) override { out.Add<IRunSession>(this); }
    Ref<Transform> target;
    bool endBlockReached = false;
    int particlesStarted = 0;
    int gameplayStarted = 0;
    bool openChest = false;
    bool nowLoadNextLevel = false;
    std::function<void()> onGameplay;

    LevelEndTargetData GetLevelEndTargetPointData() override {
        LevelEndTargetData d;
        d.targetPoint = target;
        d.isLastPoint = true;
        return d;
    }
    void StartMulParticleAndOrientCamera() override { ++particlesStarted; }
    void SetEndBlockReached(bool reached) override { endBlockReached = reached; }
    void StartLevelEndGameplay(bool chest) override {
        ++gameplayStarted;
        openChest = chest;
        if (onGameplay) onGameplay();
    }
    bool NowLoadNextLevel() const override { return nowLoadNextLevel; }
    float PlayerMoveSpeedAtFinal() const override { return 40; }
};

/// The level manager as the road's end sees it, recording its calls.
class TestLevelFlow final : public Behaviour, public ILevelProgression {
public:
    int levelNumber = 1;
    bool meta = true;
    std::function<void()> onComplete;
    std::function<bool()> gate;
    int completions = 0;

    void DeclareImplementations(Implementations& out) override { out.Add<ILevelProgression>(this); }
    bool IsMetaEnabled() const override { return meta; }
    int DisplayedLevelNumber() const override { return levelNumber; }
    void CompleteLevel() override {
        ++completions;
        if (onComplete) onComplete();
    }
    void LoadNextLevelWhen(std::function<bool()> whenToLoad) override { gate = std::move(whenToLoad); }
};

/// Unlock-as-you-play progress, recording the level numbers it is given.
class TestUnlock final : public Behaviour, public IUnlockProgress {
public:
    std::vector<int> calls;
    void DeclareImplementations(Implementations& out) override { out.Add<IUnlockProgress>(this); }
    void UpdateUnlockProgress(int level) override { calls.push_back(level); }
    void UpdateUnlockCurrentItem() override {}
    void UnlockNextLevelLoading(int level) override { calls.push_back(level); }
};

class RunTest : public ::testing::Test {
protected:
    Player* MakePlayer() {
        GameObject* go = GameObject::Create("Player");
        go->tag = "g_player";
        GameObject* group = GameObject::Create("Internal", go->GetTransform());
        auto* player = go->AddComponent<Player>();
        player->playerInternalGroup = group->GetTransform();
        return player;
    }
    /// Runs until the player waits for the tap, then taps it into the run.
    void StartRun() {
        engine.RunFrames(3);
        Player::SetGameStarted(true);
        engine.RunFrames(2);
    }
    void Press() { engine.InputData().PointerPressed({270, 480}); }
    void Release() { engine.InputData().PointerReleased({270, 480}); }

    Engine engine;
};

}  // namespace kl::test
