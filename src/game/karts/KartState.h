#pragma once
// The train's bookkeeping for one kart: where it is on the road, its neighbours, and whether it is
// closing a gap left by a lost kart.

#include <cstddef>
#include <memory>

#include "game/effects/KTween.h"
#include "platform/core/Object.h"

namespace kl {

class Kart;
class IKartPlayer;

class KartState {
public:
    /// From blocks that lost karts gave back (or `Reserve` set aside), so a join in play allocates
    /// nothing once the train has been as long before.
    static std::shared_ptr<KartState> Create(Kart* kart, IKartPlayer* player);
    /// A catch-up tween handle from blocks kept the same way.
    static std::shared_ptr<KTweener::TweenHandle<float>> CreateDirtyTween();
    /// Sets blocks aside for this many states (and their tweens) at once, for the joins to come.
    static void Reserve(size_t count);

    Ref<IKartPlayer> player;
    Ref<Kart> kart;
    float travelledDistance = 0;
    int pathDescription = -1;  // segment index, −1 in multiplier mode or before placement
    Ref<Kart> previousKart, nextKart;
    std::weak_ptr<KartState> aheadState, behindState;
    bool isStateDirty = false;
    float dirtyMoveSpeed = 0;
    std::shared_ptr<KTweener::BaseTweenHandle> dirtyTweener;
    bool isInMulState = false;

    IKartPlayer* Player() const { return player.Get(); }
    Kart* GetKart() const { return kart.Get(); }
    int PathDescription() const { return pathDescription; }
    float TravelledDistance() const { return travelledDistance; }
    Kart* AheadKart() const { return previousKart.Get(); }
    Kart* BehindKart() const { return nextKart.Get(); }
    KartState* AheadState() const { return aheadState.lock().get(); }
    KartState* BehindState() const { return behindState.lock().get(); }
    bool IsStateDirty() const { return isStateDirty; }
    KTweener::BaseTweenHandle* DirtyTweener() const { return dirtyTweener.get(); }
    float DirtyMoveSpeed() const { return dirtyMoveSpeed; }
    bool IsInMulState() const { return isInMulState; }

    struct Key {
    private:
        friend class KartState;
        Key() = default;
    };
    explicit KartState(Key) {}
    ~KartState();
    KartState(const KartState&) = delete;
    KartState& operator=(const KartState&) = delete;
};

}  // namespace kl
