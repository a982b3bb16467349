#pragma once
// One cart of the train with its rider: its length between the front and back points, its speed
// effect, and what happens when it joins the train or is knocked off. The static operations switch
// the chosen cart and character of every kart in the scene.

#include <array>
#include <string_view>
#include <vector>

#include "game/karts/PartHome.h"
#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/physics/Rigidbody.h"
#include "shop/Products.h"

namespace kl {

class Rigidbody;
class Collider;
class ParticleSystem;
class KartController;
class KartState;
class SpriteParticle;
class RagdollControl;

class Kart final : public Behaviour {
public:
    static constexpr const char* kTag = "g_cart";

    // Authored.
    Ref<Transform> front, back;
    Ref<Rigidbody> cartBody;
    Ref<GameObject> speedParticle;
    AuthoredEvent<> onDead, onAdd;
    Ref<ParticleSystem> goodEmo, badEmo;
    /// The emoji sprites that pop above the kart as it joins and as it is lost.
    Ref<SpriteParticle> goodEmoji, badEmoji;

    Transform* Front() const { return front.Get(); }
    Transform* Back() const { return back.Get(); }
    float KartLength() const { return len_; }
    const std::vector<Ref<ParticleSystem>>& SpeedParticles() const { return speedParticles_; }
    KartController* Controller() const;

    /// Length = distance between the front and back points (0 while either is missing).
    void InitKart();
    void ReCalculateFrontBack(Transform* newFront, Transform* newBack);
    void StartSpeedParticle();
    /// Stops the effect; its holder stays active so a restart is immediate.
    void StopSpeedParticle();
    void OnAddition();
    /// Knocked off the train, where `last` (its state, already out of the train) had it: throws cart
    /// and rider and switches itself off as its own revive record (without a train, it goes).
    void OnDead(const KartState& last);
    /// The thrown cart, rider and effect back in the switched-off kart, as they were before the
    /// throw. Nothing happens unless they are out.
    void BringPartsHome();
    /// Ready to rejoin the train: its parts home, its speed effect off, its hit volume armed again.
    void PrepareRevive();
    bool PartsThrown() const { return partsThrown_; }
    /// How many times it was knocked off: a clean-up due for an older throw leaves a newer one alone.
    int Losses() const { return losses_; }

    static void SetCart(Cart cart);
    static void SetCharacter(Character character);
    /// Unlocks a product and equips it as cart or character, through the session's catalogue.
    static void SetProductItem(std::string_view productID);

    /// Seconds a thrown cart and rider stay in the scene.
    static constexpr float kCleanupDelay = 3.5f;

    /// Listed in the registry, so the session counts the level's karts without a scene search.
    void DeclareImplementations(Implementations& out) override { out.Add<Kart>(this); }
    void Awake() override;

private:
    void ThrowCart();

    float len_ = 0;
    std::vector<Ref<ParticleSystem>> speedParticles_;
    Ref<KartController> con_;
    PartHome cartHome_, emoHome_;
    // How the cart body rode, and the colliders its throw made solid (room kept from Awake).
    RigidbodyConstraints cartConstraints_ = RigidbodyConstraints::None;
    CollisionDetectionMode cartDetection_ = CollisionDetectionMode::Discrete;
    std::vector<Ref<Collider>> madeSolid_;
    Ref<RagdollControl> thrownRider_;
    int losses_ = 0;
    bool partsThrown_ = false;
};

/// What a lost kart throws: its rider, its cart and its bad-luck effect. Held in place, so a loss
/// allocates no list for them.
class ThrownParts {
public:
    /// Ignores null and anything past the room for the three.
    void Add(GameObject* part);
    const Ref<GameObject>* begin() const { return parts_.data(); }
    const Ref<GameObject>* end() const { return parts_.data() + count_; }
    size_t size() const { return count_; }

private:
    std::array<Ref<GameObject>, 3> parts_;
    size_t count_ = 0;
};

/// Hosts the delayed clean-up of thrown parts on an object that outlives the karts: after the delay
/// they go back into their kart while it is kept as a revive record, else they are destroyed. The
/// list has room for many at once, so a loss allocates nothing.
class KartCleanup final : public Behaviour {
public:
    /// The clean-up for a train's karts, on the session's object (else the train's own), added the
    /// first time: the train asks as it starts, so a loss finds it there.
    static KartCleanup* For(KartController* con);
    /// Cleans up `parts` thrown by `owner` (null: no record, they are only destroyed) after `seconds`.
    void Later(Kart* owner, const ThrownParts& parts, float seconds);
    size_t Pending() const { return pending_.size(); }

    void Awake() override;
    void Update() override;
    /// What is still loose in the air goes with it.
    void OnDestroy() override;

private:
    struct Due {
        Ref<Kart> owner;
        int loss = 0;
        ThrownParts parts;
        float left = 0;
    };
    static void Finish(const Due& due);
    static void DestroyLoose(const ThrownParts& parts);
    std::vector<Due> pending_;
};

}  // namespace kl
