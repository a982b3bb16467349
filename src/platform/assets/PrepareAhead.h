#pragma once
/// Components whose costly set-up depends only on their authored fields and placement can start it
/// as soon as their scene's objects are made, frames before the scene wakes: the scene loader calls
/// PrepareAhead on each (main thread, the objects still asleep, every field set) once the whole
/// tree is built. The component hands pure work to a worker (AssetSystem::RunOnWorker), and where
/// it needs the result (Awake, Start) takes it if its inputs are still the same, else does the work
/// itself: the game's state never depends on when the worker ran.

namespace kl {

class IPrepareAhead {
public:
    virtual ~IPrepareAhead() = default;
    virtual void PrepareAhead() = 0;
};

}  // namespace kl
