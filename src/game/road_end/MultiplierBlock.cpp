/*
 * Runs the blocks past the road's end and the flags on them. A block gathers its flags and reach
 * particles on waking and holds them quiet; the first player contact latches it and raises the
 * flags, while the reach particles wait for their own call. The row turns a kart count into the
 * block to glide to. DoReset passes from the row through its blocks to their flags and brings them
 * back to the waiting state, so a level can be played again.
 */
#include "game/road_end/MultiplierBlock.h"

#include "game/effects/Haptic.h"
#include "game/particles/ParticleSequence.h"
#include "game/road/Player.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"

namespace kl {

namespace {
// Seconds for the growth, for the shrink and for the delay of the effects, so the effects start
// about when the flag is at its largest.
constexpr float kFlagPop = 0.1f;

// Switches the renderer's whole object, so anything below it goes along; an unset reference is
// ignored.
void ShowRenderer(const Ref<MeshRenderer>& r, bool on) {
    if (MeshRenderer* m = r.Get()) m->GetGameObject()->SetActive(on);
}

// The collider may sit on the player's own object, on one above it or on one below it, so all
// three are searched.
bool IsPlayerObject(const Collider* other) {
    if (!other) return false;
    const GameObject* go = other->GetGameObject();
    return go->GetComponent<Player>() || go->GetComponentInChildren<Player>() ||
           go->GetComponentInParent<Player>();
}
}  // namespace

// ---- flags ------------------------------------------------------------------------------------------

void LevelFlag::Awake() {
    effects_ = StopActiveParticleSystems(GetGameObject());
    // Taken before any pop can change it: both the pop and the reset return to this scale.
    if (MeshRenderer* s = straight.Get()) straightScale_ = s->GetTransform()->LocalScale();
    ShowRenderer(bent, true);
    ShowRenderer(straight, false);
}

void LevelFlag::Start() {
    // Effects that woke after the flag (their own play on waking) wait for the flag too.
    if (!raised_)
        for (const auto& p : effects_)
            if (ParticleSystem* ps = p.Get()) ps->Stop();
}

void LevelFlag::OnDestroy() {
    grow_.Kill();
    shrink_.Kill();
}

void LevelFlag::StartFlag() {
    // Start checks this, so a flag raised before its own Start does not have its effects stopped.
    raised_ = true;
    ShowRenderer(straight, true);
    ShowRenderer(bent, false);
    if (MeshRenderer* s = straight.Get()) {
        // Both legs of an earlier pop are ended first; a shrink still running would pull the scale
        // against the new growth.
        grow_.Kill();
        shrink_.Kill();
        // The callback runs later, when the flag may be gone, so it holds a reference it can test
        // instead of a bare pointer.
        const Ref<LevelFlag> self(this);
        // The pop is relative to the flag's authored size: its "1" is the scale it was made with.
        grow_ = Tweens::Scale(s->GetTransform(), straightScale_ * 1.2f, kFlagPop).OnComplete([self] {
            if (!self) return;
            if (MeshRenderer* r = self->straight.Get())
                self->shrink_ = Tweens::Scale(r->GetTransform(), self->straightScale_, kFlagPop);
        });
    }
    StartRoutine(PlayEffectsLater());
}

Routine LevelFlag::PlayEffectsLater() {
    co_await WaitSeconds(kFlagPop);
    for (const auto& p : effects_)
        if (ParticleSystem* ps = p.Get()) ps->Play();
    Haptic::Play(HapticPattern::SoftImpact);
}

// The routine is stopped first, or effects still waiting out their delay would play on a lowered
// flag. The tweens end before the scale is restored, since a live one would overwrite it.
void LevelFlag::DoReset() {
    StopAllRoutines();
    grow_.Kill();
    shrink_.Kill();
    raised_ = false;
    for (const auto& p : effects_)
        if (ParticleSystem* ps = p.Get()) ps->Stop();
    ShowRenderer(straight, false);
    ShowRenderer(bent, true);
    if (MeshRenderer* s = straight.Get()) s->GetTransform()->SetLocalScale(straightScale_);
}

// ---- blocks -----------------------------------------------------------------------------------------

void MultiplierBlock::Awake() {
    // Collects the particles and flags once, for the later calls to go through. Those calls test
    // each reference, so one that has since gone is passed over.
    if (Transform* root = reachParticleRoot.Get())
        for (ParticleSystem* p : root->GetGameObject()->GetComponentsInChildren<ParticleSystem>(true))
            reachParticles_.emplace_back(p);
    for (LevelFlag* f : GetGameObject()->GetComponentsInChildren<LevelFlag>(true)) flags_.emplace_back(f);
    if (Text* t = ui_text_com.Get(); t && t->text != ui_text) t->text = ui_text;
    PointCanvasAtMainCamera();
    for (const auto& p : reachParticles_)
        if (ParticleSystem* ps = p.Get()) ps->Stop();
    done_ = false;
}

void MultiplierBlock::Start() {
    // Particles that started by themselves after Awake are silenced here, unless the player is
    // already in the block.
    if (done_) return;
    for (const auto& p : reachParticles_)
        if (ParticleSystem* ps = p.Get()) ps->Stop();
}

void MultiplierBlock::PointCanvasAtMainCamera() {
    if (Canvas* c = targetCanvas.Get()) {
        Camera* main = Camera::Main();
        if (main && c->worldCamera.Get() != main) c->worldCamera = main;
    }
}

// The latch lets just one entry count, however many colliders the player brings, until DoReset
// opens the block again.
void MultiplierBlock::OnTriggerEnter(Collider* other) {
    if (done_ || !IsPlayerObject(other)) return;
    done_ = true;
    for (const auto& f : flags_)
        if (LevelFlag* flag = f.Get()) flag->StartFlag();
}

void MultiplierBlock::PlayReachParticle() {
    for (const auto& p : reachParticles_)
        if (ParticleSystem* ps = p.Get()) ps->Play();
}

void MultiplierBlock::DoReset() {
    PointCanvasAtMainCamera();
    for (const auto& p : reachParticles_)
        if (ParticleSystem* ps = p.Get()) ps->Stop();
    for (const auto& f : flags_)
        if (LevelFlag* flag = f.Get()) flag->DoReset();
    done_ = false;
}

// ---- the row ----------------------------------------------------------------------------------------

void MultiplierBlocks::DoReset() {
    for (MultiplierBlock* b : GetGameObject()->GetComponentsInChildren<MultiplierBlock>(true)) b->DoReset();
}

// Translates the table's answer into scene objects. With five entries, the simple count rule and 3
// karts, index is 5 - 3 = 2 and the next block is entry 1. With 5 karts or more it is entry 0,
// marked as the last point and with no next block.
LevelEndTargetData MultiplierBlocks::TargetFor(int karts, int maxKarts) {
    LevelEndTargetData out;
    const ProgTarget target = progressForMultipliers.Evaluate(karts, maxKarts);
    const auto& data = progressForMultipliers.data;
    // Only an empty table leaves the index negative; the result then has no target point.
    if (target.index < 0) return out;
    MultiplierBlock* block = data[size_t(target.index)].block.Get();
    // A table entry without its block leaves no target: the session falls back to the road's end.
    if (!block) return out;
    out.targetPoint = block->TargetPosition();
    out.isLastPoint = target.endPoint;
    out.block = block;
    if (target.nextIndex >= 0) out.nextBlock = data[size_t(target.nextIndex)].block.Get();
    return out;
}

KL_REGISTER_TYPE(LevelFlag, "LevelFlag") {
    b.Field("straight", &LevelFlag::straight).Field("bent", &LevelFlag::bent);
}

KL_REGISTER_TYPE(MultiplierBlock, "MultiplierBlock") {
    b.Field("ui_text", &MultiplierBlock::ui_text)
        .Field("ui_text_com", &MultiplierBlock::ui_text_com)
        .Field("targetPosition", &MultiplierBlock::targetPosition)
        .Field("reachParticleRoot", &MultiplierBlock::reachParticleRoot)
        .Field("meshGroup", &MultiplierBlock::meshGroup)
        .Field("targetCanvas", &MultiplierBlock::targetCanvas)
        .Method("PlayReachParticle", &MultiplierBlock::PlayReachParticle)
        .Method("DoReset", &MultiplierBlock::DoReset);
}

KL_REGISTER_TYPE(MultiplierBlocks, "MultiplierBlocks") {
    b.Field("progressForMultipliers", &MultiplierBlocks::progressForMultipliers);
}

}  // namespace kl
