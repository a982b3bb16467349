#pragma once
// The three chest-key slots of the HUD, and the key that flies from the road into the next free one.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "platform/math/Math.h"
#include "platform/tween/Tween.h"

namespace kl {

class Image;
class Texture2D;

class KeySlots final : public Behaviour, public IKeySlots {
public:
    static inline Published<KeySlots> instance;

    static constexpr float chestDefaultTweenTime = 0.2f;
    static constexpr float chestKeyTravelTime = 0.6f;

    Ref<Image> keyUI1, keyUI2, keyUI3;
    /// The slot pictures, loaded from the content PNGs named below when the slots wake.
    std::shared_ptr<Texture2D> keyFound, keyHidden;
    std::string keyFoundPicture, keyHiddenPicture;
    Color keySlotDisableColor{0, 0, 0, 1};
    /// The tint of a slot that holds a key.
    Color keyFoundColor = Color::White();
    /// The flying key's template; copies are made beside it.
    Ref<Image> chestKeyEffect;

    const std::shared_ptr<Texture2D>& KeyFound() const { return keyFound; }
    const std::shared_ptr<Texture2D>& KeyHidden() const { return keyHidden; }

    void UpdateKeySlots(int keyNum);
    Image* GetTargetKeySlot(int keyNum) const;
    void SetActiveKeySlotUI(bool appear, bool animation) override;
    void ResetKeySlots() override;
    /// The key on the road was taken (the stored count already holds it): it flies into its slot.
    /// Without slots the world key is only hidden.
    static void AcquireChestKey(Transform* keyWorld);
    static void PingPongScale(Transform* tr, float pingScale, std::function<void()> onComplete);
    void MoveUpWhileRotating(Transform* tr, float upDistance, float rotateSpeed, float cycleTime,
                             std::function<void()> onComplete);
    /// Keys in flight, for tests and screenshots.
    int KeysInFlight() const { return inFlight_; }

    void DeclareImplementations(Implementations& out) override { out.Add<KeySlots, IKeySlots>(this); }
    void Awake() override;

private:
    void Fly(Transform* keyWorld);
    Routine Spin(Ref<Transform> tr, float rotateSpeed, std::shared_ptr<bool> moving);
    std::array<Image*, 3> Slots() const;

    bool HoldsKey(int slot) const { return shown_[slot]; }

    std::array<Tween, 3> slotTw_;
    std::array<bool, 3> shown_{};
    int inFlight_ = 0;
};

}  // namespace kl
