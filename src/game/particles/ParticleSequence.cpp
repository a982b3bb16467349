/*
 * Lights groups of particle systems in timed steps and tells the caller when everything has been
 * lit. RunSequence starts Run, which hands each valid sequence a completion callback; the
 * sequence's Activate plays its groups and then calls it, raising the completed_ count that Run
 * waits on. Groups have to collect their systems through Init before a validity check can pass,
 * which is why a sequence initialises them in Awake. Finished means lit: nothing here waits for
 * the particles to die out.
 */
#include "game/particles/ParticleSequence.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/render/ParticleSystem.h"

namespace kl {

namespace {
void CollectSwitchedOn(GameObject* go, std::vector<Ref<ParticleSystem>>& out) {
    // A switched-off node ends its branch: nothing below it is collected or stopped.
    if (!go->ActiveSelf()) return;
    for (ParticleSystem* p : go->GetComponents<ParticleSystem>()) {
        p->Stop();
        out.emplace_back(p);
    }
    Transform* t = go->GetTransform();
    for (int i = 0; i < t->ChildCount(); ++i) CollectSwitchedOn(t->GetChild(i)->GetGameObject(), out);
}
}  // namespace

std::vector<Ref<ParticleSystem>> StopActiveParticleSystems(GameObject* root) {
    std::vector<Ref<ParticleSystem>> out;
    if (root) CollectSwitchedOn(root, out);
    return out;
}

// ---- groups -----------------------------------------------------------------------------------------

void GameParticle::Init() {
    // Both the sequence's Awake and the group's own Start call this; the first call wins, and
    // nodes switched on later are not added.
    if (inited_) return;
    inited_ = true;
    allSys_ = StopActiveParticleSystems(GetGameObject());
}

void GameParticle::Start() {
    // Systems below that woke after the collection started on their own: stopped again.
    Init();
    Stop();
}

void GameParticle::Play() {
    if (!IsValid()) return;
    for (const auto& p : allSys_)
        if (ParticleSystem* ps = p.Get()) ps->Play();
}

void GameParticle::Stop() {
    if (!IsValid()) return;
    for (const auto& p : allSys_)
        if (ParticleSystem* ps = p.Get()) ps->Stop();
}

// ---- sequences --------------------------------------------------------------------------------------

void ParticleSequence::Awake() {
    for (const auto& g : particles)
        if (GameParticle* group = g.Get()) group->Init();
}

bool ParticleSequence::IsValid() const {
    for (const auto& g : particles)
        if (!g || !g->IsValid()) return false;
    return true;
}

void ParticleSequence::CompleteActivation(ParticleSequenceRunner* runner, std::function<void()> onComplete) {
    // Also keeps a zero count out of the division in Activate. Here onComplete runs before this
    // method returns.
    if (particles.empty()) {
        if (onComplete) onComplete();
        return;
    }
    StartRoutine(Activate(Ref<ParticleSequenceRunner>(runner), std::move(onComplete)));
}

Routine ParticleSequence::Activate(Ref<ParticleSequenceRunner> runner, std::function<void()> onComplete) {
    if (useWaiter) co_await WaitSeconds(waitTime);
    const int count = static_cast<int>(particles.size());
    // With 3 seconds and 4 groups the step is 0.75. The wait follows each lit group, the last
    // included, so completion comes at 3 seconds; a skipped group takes no time, so with one
    // missing it comes at 2.25.
    const float step = completeActivationWithin / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        GameParticle* group = particles[size_t(i)].Get();
        if (!group || !group->IsValid()) continue;
        group->Play();
        if (!allAtOnce) co_await WaitSeconds(step);
        if (ParticleSequenceRunner* r = runner.Get()) r->onEachParticleActivation.Invoke(this, i, count);
    }
    if (onComplete) onComplete();
}

// ---- the runner -------------------------------------------------------------------------------------

void ParticleSequenceRunner::RunSequence(std::function<void()> onComplete) {
    cb_ = std::move(onComplete);
    // This ends the old Run, but the Activate routines belong to the sequences and may still
    // report back.
    StopAllRoutines();
    ++run_;  // completions of an earlier run no longer count
    completed_ = 0;
    running_ = true;
    StartRoutine(Run());
}

Routine ParticleSequenceRunner::Run() {
    std::vector<Ref<ParticleSequence>> valid;
    for (const auto& s : sequences)
        if (s && s->IsValid()) valid.push_back(s);
    const int run = run_;
    for (const auto& s : valid) {
        ParticleSequence* seq = s.Get();
        if (!seq) {
            ++completed_;  // gone since the count: nothing left to wait for
            continue;
        }
        // Read before the call because a sequence without groups completes inside it. Read
        // afterwards, completed_ would already include it and the wait below would not end.
        const int before = completed_;
        const Ref<ParticleSequenceRunner> self(this);
        seq->CompleteActivation(this, [self, seq = Ref<ParticleSequence>(seq), run] {
            if (!self || self->run_ != run) return;
            ++self->completed_;
            self->onSequenceActivationCompletion.Invoke(seq.Get());
        });
        if (!runAllInParallel) co_await WaitUntil([this, before] { return completed_ > before; });
    }
    const int total = static_cast<int>(valid.size());
    // With no valid sequence total is 0 and this passes at once, so the caller still gets its
    // callback a frame later.
    co_await WaitUntil([this, total] { return completed_ >= total; });
    co_await NextFrame();
    running_ = false;
    onAllSequenceActivationCompletion.Invoke();
    // Taken out and cleared before the call, so a callback that starts another run does not have
    // its new cb_ wiped.
    if (auto cb = std::move(cb_)) {
        cb_ = nullptr;
        cb();
    }
}

KL_REGISTER_TYPE(GameParticle, "GameParticle") {}

KL_REGISTER_TYPE(ParticleSequence, "ParticleSequence") {
    b.Field(
         "particles", &ParticleSequence::particles,
         [](const std::vector<Ref<GameParticle>>& groups, ReadContext& ctx) {
             if (groups.empty())
                 ctx.Error("a particle sequence needs one or more groups: an empty one would light nothing");
         })
        .Field("completeActivationWithin", &ParticleSequence::completeActivationWithin)
        .Field("allAtOnce", &ParticleSequence::allAtOnce)
        .Field("useWaiter", &ParticleSequence::useWaiter)
        .Field("waitTime", &ParticleSequence::waitTime);
}

KL_REGISTER_TYPE(ParticleSequenceRunner, "ParticleSequenceRunner") {
    b.Field("sequences", &ParticleSequenceRunner::sequences)
        .Field("runAllInParallel", &ParticleSequenceRunner::runAllInParallel)
        .Field("onAllSequenceActivationCompletion",
               &ParticleSequenceRunner::onAllSequenceActivationCompletion);
}

}  // namespace kl
