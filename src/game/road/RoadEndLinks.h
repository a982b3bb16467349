#pragma once
// What the player's run reaches at the road's end that other parts of the game own: the level
// session, the multiplier blocks, unlock-as-you-play progress and the level manager. Each is a
// small interface here; the part that owns it fills it in (the level session derives from
// RunSession, the blocks from RoadEndBlock, the rest are hooks). An unset hook is skipped.

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

namespace kl {

/// A block the player may glide to at the road's end.
class RoadEndBlock : public Behaviour {
public:
    /// The visual group whose forward tells when the player is level with the block.
    virtual Transform* MeshGroup() const { return GetTransform(); }
    virtual void PlayReachParticles() {}
    virtual void Taunt() {}
};

/// Where the glide at the road's end goes.
struct LevelEndTargetData {
    Ref<Transform> targetPoint;
    bool isLastPoint = false;  // the end block
    Ref<RoadEndBlock> block;
    Ref<RoadEndBlock> nextBlock;
};

/// The level session as the player's run sees it.
class RunSession : public Behaviour {
public:
    static inline Ref<RunSession> current;

    virtual void StartMulParticleAndOrientCamera() {}
    virtual LevelEndTargetData GetLevelEndTargetPointData() = 0;
    virtual void SetEndBlockReached(bool reached) = 0;
    virtual void StartLevelEndGameplay(bool openChest) = 0;
    /// The gate of the next level's load.
    virtual bool NowLoadNextLevel() const = 0;
    virtual float PlayerMoveSpeedAtFinal() const { return 40; }
    /// The run began: the shop button stops taking presses (with the meta features on).
    virtual void SetShopButtonInteractable(bool /*interactable*/) {}
};

/// The level manager and unlock-as-you-play as the road end calls them. The level manager is
/// called for real unless a hook stands in for it (tests); unlock-as-you-play is reached only
/// through its hooks, which that part sets. An unset unlock hook is skipped.
struct RoadEndHooks {
    // Stand-ins for the level manager's static operations.
    static inline std::function<bool()> isOk;
    static inline std::function<bool()> metaEnabled;
    static inline std::function<int()> curLevelNum;
    static inline std::function<void()> doNextLevelCalculation;
    static inline std::function<void(std::function<bool()> whenToLoad)> loadNextLevel;
    // Unlock as you play.
    static inline std::function<void(int displayedLevel)> updateUnlockProgress;
    static inline std::function<void()> updateUnlockCurrentItem;
    static inline std::function<void(int displayedLevelMinusOne)> unlockNextLevelLoading;

    static bool LevelManagerOk();
    /// The meta features: on when no level manager exists.
    static bool MetaEnabled();
    static int CurLevelNum();
    static void DoNextLevelCalculation();
    static void LoadNextLevel(std::function<bool()> whenToLoad);

    static void Reset() {
        isOk = {};
        metaEnabled = {};
        curLevelNum = {};
        doNextLevelCalculation = {};
        loadNextLevel = {};
        updateUnlockProgress = {};
        updateUnlockCurrentItem = {};
        unlockNextLevelLoading = {};
    }
};

}  // namespace kl
