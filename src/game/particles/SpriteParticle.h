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

    void Init();
    void Play();
    /// Ends the tweens and destroys the whole copy.
    void Stop();
    bool IsPlaying() const { return isPlaying_; }

    void Update() override;
    void OnDestroy() override;

private:
    Ref<Transform> root_, camera_;
    Ref<SpriteRenderer> sprite_;
    Vector3 initPos_{0, 0, 0};
    Color initCol_ = Color::White();
    Tween move_, fade_;
    bool inited_ = false;
    bool isPlaying_ = false;
};

/// The emoji holder: it spawns a playing copy of itself.
class SpriteParticle final : public Behaviour {
public:
    /// The copy, already playing; null when the holder has no sprite system below it.
    GameObject* SpawnEmoParticle();
    void Awake() override;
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
