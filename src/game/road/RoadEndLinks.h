#pragma once
// What the player's run reaches at the road's end that other parts of the game own: the level
// session, the multiplier blocks, unlock-as-you-play progress and the level manager. Each owner
// implements the interface on its own component and declares it to the engine's registry
// (platform/core/Implementers.h); the run finds it there. A part that is missing is skipped.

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
class IRunSession {
public:
    virtual ~IRunSession() = default;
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

/// The level manager as the road's end calls it.
class ILevelProgression {
public:
    virtual ~ILevelProgression() = default;
    /// The meta features (shop, keys, chest room...).
    virtual bool IsMetaEnabled() const = 0;
    virtual int DisplayedLevelNumber() const = 0;
    /// Advances and saves the level numbers past the current level.
    virtual void CompleteLevel() = 0;
    /// Loads the next level in the background; it becomes active once `whenToLoad` is true.
    virtual void LoadNextLevelWhen(std::function<bool()> whenToLoad) = 0;
};

/// Unlock-as-you-play progress, advanced at the road's end.
class IUnlockProgress {
public:
    virtual ~IUnlockProgress() = default;
    virtual void UpdateUnlockProgress(int displayedLevel) = 0;
    virtual void UpdateUnlockCurrentItem() = 0;
    virtual void UnlockNextLevelLoading(int displayedLevelMinusOne) = 0;
};

}  // namespace kl
