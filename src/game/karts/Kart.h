#pragma once
// One cart of the train with its rider: its length between the front and back points, its speed
// effect, and what happens when it joins the train or is knocked off. The static operations switch
// the chosen cart and character of every kart in the scene.

#include <array>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "shop/Products.h"

namespace kl {

class Rigidbody;
class ParticleSystem;
class KartController;
class KartState;
class SpriteParticle;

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
    /// Knocked off the train, where `last` (its state, already out of the train) had it: records the
    /// revive copy, throws cart and rider, and goes.
    void OnDead(const KartState& last);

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
    float len_ = 0;
    std::vector<Ref<ParticleSystem>> speedParticles_;
    Ref<KartController> con_;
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

/// Hosts the delayed clean-up of thrown karts on an object that outlives them.
class KartCleanup final : public Behaviour {
public:
    static void DestroyLater(GameObject* host, const ThrownParts& objects, float seconds);

private:
    static Routine DestroyAfter(ThrownParts objects, float seconds);
};

}  // namespace kl
