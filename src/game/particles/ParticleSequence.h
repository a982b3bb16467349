#pragma once
// Groups of particle systems lit one after another over a time, and the runner that plays several
// such sequences (in parallel or one by one) and reports when all have finished.

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Events.h"

namespace kl {

class ParticleSystem;
class ParticleSequenceRunner;

/// The particle systems of `root` and of its descendants switched on below it, each stopped. Read
/// by switches, not by activity in the hierarchy: the children of an object waking up are not yet
/// marked active when its components wake.
std::vector<Ref<ParticleSystem>> StopActiveParticleSystems(GameObject* root);

/// The particle systems of one node and its active descendants, played and stopped together.
class GameParticle final : public Behaviour {
public:
    void Init();
    bool IsValid() const { return !allSys_.empty(); }
    void Play();
    void Stop();
    void Start() override;

private:
    std::vector<Ref<ParticleSystem>> allSys_;
    bool inited_ = false;
};

class ParticleSequence final : public Behaviour {
public:
    std::vector<Ref<GameParticle>> particles;
    float completeActivationWithin = 3;
    bool allAtOnce = false;
    bool useWaiter = false;
    float waitTime = 0.8f;

    /// Every group is present and valid (a sequence without groups counts as valid).
    bool IsValid() const;
    /// Lights the groups in turn and then calls `onComplete`; with no groups at all it calls it at
    /// once, so a runner never waits on a sequence that has nothing to light.
    void CompleteActivation(ParticleSequenceRunner* runner, std::function<void()> onComplete);

    void Awake() override;

private:
    Routine Activate(Ref<ParticleSequenceRunner> runner, std::function<void()> onComplete);
};

class ParticleSequenceRunner final : public Behaviour {
public:
    std::vector<Ref<ParticleSequence>> sequences;
    bool runAllInParallel = true;
    AuthoredEvent<> onAllSequenceActivationCompletion;
    OnDoAnything<ParticleSequence*> onSequenceActivationCompletion;
    /// The sequence, the group's index and the sequence's group count.
    OnDoAnything<ParticleSequence*, int, int> onEachParticleActivation;

    /// Stops the previous run and plays every valid sequence; `onComplete` (may be empty) once all
    /// have completed, a frame after the last.
    void RunSequence(std::function<void()> onComplete);
    bool Running() const { return running_; }

private:
    Routine Run();
    std::function<void()> cb_;
    int completed_ = 0;
    int run_ = 0;
    bool running_ = false;
};

}  // namespace kl
