#pragma once
// The row of multiplier blocks past the road's end: each block raises its flags when the player
// enters it and plays its reach particles as the player passes its centre; the row answers which
// block a train of so many karts glides to.

#include <string>
#include <vector>

#include "game/road/RoadEndLinks.h"
#include "game/road_end/ProgPercentile.h"
#include "game/session/SessionLinks.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace kl {

class ParticleSystem;

/// A flag on a block: lowered (`bent`) until the block is entered, then raised (`straight`).
class LevelFlag final : public Behaviour {
public:
    Ref<MeshRenderer> straight, bent;

    void StartFlag();
    void DoReset();
    bool Raised() const { return raised_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Routine PlayEffectsLater();
    std::vector<Ref<ParticleSystem>> effects_;
    Tween grow_, shrink_;
    Vector3 straightScale_{1, 1, 1};
    bool raised_ = false;
};

class MultiplierBlock final : public RoadEndBlock {
public:
    std::string ui_text;
    Ref<Text> ui_text_com;
    Ref<Transform> targetPosition;
    Ref<Transform> reachParticleRoot;
    Ref<Transform> meshGroup;
    Ref<Canvas> targetCanvas;

    Transform* TargetPosition() const { return targetPosition ? targetPosition.Get() : GetTransform(); }
    Transform* MeshGroup() const override { return meshGroup ? meshGroup.Get() : GetTransform(); }
    const std::vector<Ref<LevelFlag>>& Flags() const { return flags_; }
    bool Done() const { return done_; }

    void PlayReachParticles() override { PlayReachParticle(); }
    void PlayReachParticle();
    void Taunt() override {}
    void DoReset();

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider* other) override;

private:
    void PointCanvasAtMainCamera();
    std::vector<Ref<LevelFlag>> flags_;
    std::vector<Ref<ParticleSystem>> reachParticles_;
    bool done_ = false;
};

/// The row: the target table and the reset of every block, for the level session.
class MultiplierBlocks final : public Behaviour, public IMultiplierBlocks {
public:
    AllProgPercentile progressForMultipliers;

    void DoReset() override;
    LevelEndTargetData TargetFor(int karts, int maxKarts) override;

    void DeclareImplementations(Implementations& out) override {
        out.Add<MultiplierBlocks, IMultiplierBlocks>(this);
    }
};

}  // namespace kl
