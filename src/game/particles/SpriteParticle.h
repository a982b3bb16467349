#pragma once
// Emoji above a kart: a sprite that rises, fades in and faces the camera, then destroys itself. The
// holder in content is a hidden template; every spawn plays a copy of it.

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/tween/Tween.h"

namespace kl {

class ParticleSystem;

/// The rising, fading, camera-facing sprite of an emoji copy.
class SpriteParticleSystem final : public Behaviour {
public:
    float height = 4;
    float moveDuration = 0.7f;
    bool appearFadeAnimation = true;
    float fadeDuration = 0.4f;

    /// Takes its start from where it is; `restingLook` gives the sprite's colour and turn when this
    /// is a copy of one in flight.
    void Init(const SpriteParticleSystem* restingLook = nullptr);
    void Play();
    /// Ends the tweens; a holder that flew itself goes home hidden, a copy is destroyed whole.
    void Stop();
    /// Back to the hidden template's look: sprite off, its colour and turn as they were.
    void Hide();
    bool IsPlaying() const { return isPlaying_; }

    void Update() override;
    void OnDestroy() override;

private:
    Ref<Transform> root_, camera_;
    Ref<SpriteRenderer> sprite_;
    Vector3 initPos_{0, 0, 0};
    Quaternion restRotation_ = Quat::identity;
    Color initCol_ = Color::White();
    Tween move_, fade_;
    bool inited_ = false;
    bool isPlaying_ = false;
};

/// The emoji holder: a hidden template that flies itself out of its kart and back, or, while it
/// is already in the air, spawns a playing copy of itself.
class SpriteParticle final : public Behaviour {
public:
    /// What plays (the holder or a copy); null when the holder has no sprite system below it.
    GameObject* SpawnEmoParticle();
    /// After its own flight: back under its parent as it was, hidden. False when it flew no flight
    /// of its own or its parent is gone (then it is to be destroyed).
    bool Land();
    bool IsFlying() const { return flying_; }
    void Awake() override;

private:
    bool flying_ = false;
    Ref<Transform> home_;
    int homeIndex_ = 0;
    Vector3 homePosition_{0, 0, 0};
    Quaternion homeRotation_ = Quat::identity;
    Vector3 homeScale_{1, 1, 1};
};

/// Picks, once per kart, which good and which bad emoji it shows.
class EmoParticleHandler final : public Behaviour {
public:
    Ref<SpriteRenderer> goodRenderer, badRenderer;
    std::vector<std::string> goodMats, badMats;
    void Awake() override;
};

/// A particle emoji: plays in place, or as a copy that lives for a while.
class EmojiParticle final : public Behaviour {
public:
    void SpawnEmoParticle(bool cloneInScene, float lifeTime);
    void SetParticlesActive(bool active);
    RoutineHandle DelayedCall(float delay, std::function<void()> onComplete);
    void Awake() override;
    void Start() override;

private:
    Routine StopAfter(float lifeTime);
    Routine CallAfter(float delay, std::function<void()> onComplete);
    Routine DestroyAfter(float lifeTime);
    std::vector<Ref<ParticleSystem>> syss_;
    bool playing_ = false;
};

}  // namespace kl
