#pragma once
// The three chest-key slots of the HUD, and the key that flies from the road into the next free one.

#include <array>
#include <memory>
#include <string>
#include <vector>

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
    /// Keys in flight, for tests and screenshots.
    int KeysInFlight() const { return inFlight_; }
    /// The icon a flight used: the template itself for a lone key, kept copies beside it for keys
    /// in the air together. For tests.
    Transform* FlyingIcon(int flight) const;

    void DeclareImplementations(Implementations& out) override { out.Add<KeySlots, IKeySlots>(this); }
    void Awake() override;
    void OnDestroy() override;

private:
    /// A key icon and its flight. Icons are kept and flown again, so a pickup makes no objects.
    struct Flight {
        Ref<Transform> icon;
        Tween scale, move, rotate;
        int keyNum = 0;
        bool busy = false;
        bool rising = false;  // spinning on its way up
    };

    void Fly(Transform* keyWorld);
    Flight* IdleFlight();
    void Rise(int flight);
    void Travel(int flight);
    void Land(int flight);
    /// The scale ping of a slot a key landed in.
    void PingSlot(int slot);
    /// Back to the template's rest: hidden, where it was authored.
    void Park(Flight& f);
    Routine Spin(int flight, float rotateSpeed);
    std::array<Image*, 3> Slots() const;

    bool HoldsKey(int slot) const { return shown_[slot]; }

    std::array<Tween, 3> slotTw_;
    std::array<Tween, 3> slotPing_;
    std::array<Vector3, 3> slotScale_{Vector3(1), Vector3(1), Vector3(1)};
    std::array<bool, 3> shown_{};
    int inFlight_ = 0;
    std::vector<Flight> flights_;
    Vector3 restPosition_{0}, restScale_{1};
    Quaternion restRotation_ = Quat::identity;
    Vector2 restAnchored_{0};
};

}  // namespace kl
