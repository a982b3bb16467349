#pragma once
// What the game flow needs of the parts it starts: the run that the level's first tap starts, and
// the level session's shop elements on the end-road copy. Each part implements its interface on
// its own component and declares it to the engine's registry (platform/core/Implementers.h).

namespace kl {

class GameObject;

/// The run that the level's tap starts (the player).
class IRunStarter {
public:
    virtual ~IRunStarter() = default;
    virtual void StartRun() = 0;
};

/// The shop elements of the level session, hidden while the end road waits between levels.
class IEndRoadShop {
public:
    virtual ~IEndRoadShop() = default;
    virtual void HideShopElements() = 0;
};

}  // namespace kl
