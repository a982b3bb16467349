/*
 * Starts and stops a set of particle effects from the held state of the controls, and recolours
 * them when the player's road data changes. Awake finds the Player above this object and adds four
 * listeners to it; OnDestroy removes them by the ids kept. Without a Player, Update does nothing
 * and no listeners are added.
 */
#include "game/particles/BallParticleHandler.h"

#include <algorithm>

#include "game/controls/Controls.h"
#include "game/road/Player.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Time.h"
#include "platform/render/ParticleSystem.h"

namespace kl {

namespace {
Color Times(const Color& a, const Color& b) {
    return Color(std::clamp(a.r * b.r, 0.0f, 1.0f), std::clamp(a.g * b.g, 0.0f, 1.0f),
                 std::clamp(a.b * b.b, 0.0f, 1.0f), std::clamp(a.a * b.a, 0.0f, 1.0f));
}
}  // namespace

void BallParticleHandler::Awake() {
    player_ = GetGameObject()->GetComponentInParent<Player>(true);
    std::erase_if(effects, [](const Ref<ParticleSystem>& p) { return !p; });
    Player* player = player_.Get();
    if (!player) return;
    // The listeners live in the player's events, so each tests this reference before use in case
    // the handler has gone first.
    const Ref<BallParticleHandler> self(this);
    const auto stop = [self] {
        if (self) self->StopAndClear();
    };
    completed_ = player->onLevelCompleted.AddListener(stop);
    death_ = player->onDeath.AddListener(stop);
    deathStart_ = player->onStartDeath.AddListener(stop);
    roadData_ = player->onUpdateRoadData.AddListener([self] {
        if (self) self->Recolour();
    });
}

void BallParticleHandler::OnDestroy() {
    if (Player* player = player_.Get()) {
        player->onLevelCompleted.RemoveListener(completed_);
        player->onDeath.RemoveListener(death_);
        player->onStartDeath.RemoveListener(deathStart_);
        player->onUpdateRoadData.RemoveListener(roadData_);
    }
}

void BallParticleHandler::Update() {
    const Player* player = player_.Get();
    // Leaves here with the timer and the effects untouched; the death and level events do the
    // clearing themselves.
    if (!player || !Player::GameStarted() || player->IsDying() || player->HasLeftRoad()) return;
    if (ControlsRecord::Read().held) {
        for (const auto& p : effects)
            if (ParticleSystem* ps = p.Get(); ps && !ps->IsPlaying()) ps->Play();
        particle_timer_ = 0;
        return;
    }
    // The delay counts only while something plays, so effects already stopped are not cleared
    // again and again.
    const bool anyPlaying = std::any_of(effects.begin(), effects.end(),
                                        [](const Ref<ParticleSystem>& p) { return p && p->IsPlaying(); });
    if (!anyPlaying) {
        particle_timer_ = 0;
        return;
    }
    particle_timer_ += Time::DeltaTime();
    // With a delay of 0.8 the effects are cleared on the first frame that takes the released time
    // past 0.8 seconds; pressing again sooner puts the count back to 0.
    if (particle_timer_ > ballEffectStopDelay) {
        particle_timer_ = 0;
        StopAndClear();
    }
}

void BallParticleHandler::StopAndClear() {
    for (const auto& p : effects)
        if (ParticleSystem* ps = p.Get()) ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
}

void BallParticleHandler::Recolour() {
    Gradient g;
    g.mode = GradientMode::Blend;
    // From mainColor times particleColMax at 0 to mainColor times particleColMin at 1, while alpha
    // falls from 1 to 0.
    g.SetKeys({{Times(mainColor, particleColMax), 0}, {Times(mainColor, particleColMin), 1}},
              {{1, 0}, {0, 1}});
    for (const auto& p : effects)
        if (ParticleSystem* ps = p.Get()) ps->main.startColor = ParticleColor(g);
}

void BallDeformHandler::Awake() {
    player_ = GetGameObject()->GetComponentInParent<Player>(true);
}

Routine BallDeformHandler::JumpEndCOR() {
    co_await WaitSeconds(0.4f);
}

KL_REGISTER_TYPE(BallParticleHandler, "BallParticleHandler") {
    b.Field("effects", &BallParticleHandler::effects)
        .Field("ballEffectStopDelay", &BallParticleHandler::ballEffectStopDelay)
        .Field("mainColor", &BallParticleHandler::mainColor)
        .Field("particleColMin", &BallParticleHandler::particleColMin)
        .Field("particleColMax", &BallParticleHandler::particleColMax);
}
KL_REGISTER_TYPE(BallDeformHandler, "BallDeformHandler") {
    b.Field("squashAmount", &BallDeformHandler::squashAmount);
}

}  // namespace kl
