/*
 * Shows how many keys the player holds in three slots and flies a picked-up key into its slot. A
 * pickup enters through AcquireChestKey and continues as a chain of tween callbacks: Fly places an
 * icon, Rise lifts and spins it, Travel moves it to the slot, and Land parks it and fills the
 * slot. The steps share flights_, which they address by index, and inFlight_, which goes up at the
 * start and down on landing. The stored key count must already include the new key, because the
 * target slot is worked out from it.
 */
#include "game/chest_room/KeySlots.h"

#include <algorithm>

#include "game/chest_room/ChestRoomStore.h"
#include "game/chest_room/ChestRoomUi.h"
#include "game/session/LevelBehaviour.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/InputState.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"
#include "platform/tween/ComponentTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace kl {

KL_REGISTER_TYPE(KeySlots, "KeySlots") {
    b.Field("keyUI1", &KeySlots::keyUI1)
        .Field("keyUI2", &KeySlots::keyUI2)
        .Field("keyUI3", &KeySlots::keyUI3)
        .Field("keyFoundColor", &KeySlots::keyFoundColor)
        .Field("keyFoundPicture", &KeySlots::keyFoundPicture)
        .Field("keyHiddenPicture", &KeySlots::keyHiddenPicture)
        .Field("keySlotDisableColor", &KeySlots::keySlotDisableColor)
        .Field("chestKeyEffect", &KeySlots::chestKeyEffect);
}

// Pictures that are already set are kept, and only missing ones are loaded.
void KeySlots::Awake() {
    if (!keyFound) keyFound = LoadChestPicture(keyFoundPicture);
    if (!keyHidden) keyHidden = LoadChestPicture(keyHiddenPicture);
    if (Image* effect = chestKeyEffect.Get(); effect && keyFound) effect->sprite = keyFound;
    // The authored scales are captured before a ping can change them, so PingSlot has a fixed size
    // to return to. A missing slot keeps the default scale of 1.
    const auto slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]) slotScale_[i] = slots[i]->GetTransform()->LocalScale();
    flights_.reserve(3);  // one per slot: keys in the air together
}

std::array<Image*, 3> KeySlots::Slots() const {
    return {keyUI1.Get(), keyUI2.Get(), keyUI3.Get()};
}

// Slot i is filled when the count is at least i + 1: a count of 2 fills slots 0 and 1 and leaves
// slot 2 empty. Zero or less empties all three, and more than 3 fills them all. With meta off the
// images are disabled and shown_ keeps its old values.
void KeySlots::UpdateKeySlots(int keyNum) {
    const bool meta = LevelBehaviour::MetaEnabled();
    const auto slots = Slots();
    for (int i = 0; i < 3; ++i) {
        Image* slot = slots[i];
        if (!slot) continue;
        if (!meta) {
            slot->SetEnabled(false);
            continue;
        }
        slot->SetEnabled(true);
        const bool found = keyNum >= i + 1;
        shown_[i] = found;
        const float alpha = slot->color.a;
        slot->sprite = found ? keyFound : keyHidden;
        slot->color = found ? keyFoundColor : keySlotDisableColor;
        slot->color.a = alpha;  // the slots' fade owns the alpha
    }
}

// Counts outside 1 to 3 fall to the nearest end, so callers need not clamp. The result is null
// when that slot's reference is empty.
Image* KeySlots::GetTargetKeySlot(int keyNum) const {
    if (keyNum == 2) return keyUI2.Get();
    if (keyNum >= 3) return keyUI3.Get();
    return keyUI1.Get();
}

void KeySlots::SetActiveKeySlotUI(bool appear, bool animation) {
    const auto slots = Slots();
    const bool meta = LevelBehaviour::MetaEnabled();
    for (int i = 0; i < 3; ++i) {
        Image* slot = slots[i];
        if (!slot) continue;
        if (!meta) {
            slot->SetEnabled(false);
            continue;
        }
        // An earlier fade is stopped in both modes, or it would go on writing the alpha of a slot
        // that has since been switched.
        slotTw_[i].Kill();
        if (!animation) {
            slot->GetGameObject()->SetActive(appear);
            continue;
        }
        slot->GetGameObject()->SetActive(true);
        // A fade-in starts from alpha 0 with the tint that the last UpdateKeySlots recorded. A
        // fade-out starts from the present alpha and leaves the object active but transparent.
        if (appear) {
            slot->color = HoldsKey(i) ? keyFoundColor : keySlotDisableColor;
            slot->color.a = 0;
        }
        slotTw_[i] = Tweens::Fade(slot, appear ? 1.0f : 0.0f, chestDefaultTweenTime);
    }
}

void KeySlots::ResetKeySlots() {
    UpdateKeySlots(ChestKeyStore::GetChestKeyCount());
    for (Image* slot : Slots()) {
        if (!slot) continue;
        // Leaves the slots invisible until a fade raises their alpha. UpdateKeySlots in between
        // may restore the tint but keeps the alpha at 0.
        slot->color = Color(1, 1, 1, 0);
    }
}

void KeySlots::AcquireChestKey(Transform* keyWorld) {
    if (!keyWorld) return;
    KeySlots* slots = instance.Get();
    if (!slots) {
        keyWorld->GetGameObject()->SetActive(false);
        return;
    }
    slots->Fly(keyWorld);
}

// The slot is a zero-based index that is not checked here, so Land clamps it first. A slot
// authored at scale 0.8 grows to 1.2 and then returns to 0.8.
void KeySlots::PingSlot(int slot) {
    Image* image = Slots()[size_t(slot)];
    if (!image) return;
    Transform* t = image->GetTransform();
    slotPing_[size_t(slot)] =
        Tweens::Scale(t, slotScale_[size_t(slot)] * 1.5f, 0.2f).SetLink(t).OnComplete([this, slot] {
            // The image is looked up again because it may have gone while the first tween ran.
            if (Image* img = Slots()[size_t(slot)]) {
                Transform* tr = img->GetTransform();
                slotPing_[size_t(slot)] = Tweens::Scale(tr, slotScale_[size_t(slot)], 0.2f).SetLink(tr);
            }
        });
}

void KeySlots::OnDestroy() {
    // The icons may outlive the slots; their callbacks must not.
    for (Flight& f : flights_) {
        f.scale.Kill();
        f.move.Kill();
        f.rotate.Kill();
    }
    for (const Tween& t : slotPing_) t.Kill();
}

Transform* KeySlots::FlyingIcon(int flight) const {
    return flight >= 0 && flight < static_cast<int>(flights_.size()) ? flights_[size_t(flight)].icon.Get()
                                                                     : nullptr;
}

// Returns a pointer into flights_ that holds only until the vector grows, or null when there is no
// template.
KeySlots::Flight* KeySlots::IdleFlight() {
    Image* effect = chestKeyEffect.Get();
    if (!effect) return nullptr;
    // The rest pose is read once, before the first flight moves the template, and Park later
    // applies it to the copies too.
    if (flights_.empty()) {
        // The template flies itself while it is alone in the air; its rest is put back on landing.
        Transform* tmpl = effect->GetTransform();
        restPosition_ = tmpl->LocalPosition();
        restRotation_ = tmpl->LocalRotation();
        restScale_ = tmpl->LocalScale();
        if (auto* rect = effect->GetGameObject()->GetComponent<RectTransform>())
            restAnchored_ = rect->anchoredPosition;
        flights_.push_back({.icon = Ref<Transform>(tmpl)});
    }
    for (Flight& f : flights_)
        if (!f.busy && f.icon) return &f;
    // Keys in the air together: one more icon, kept for the next time.
    GameObject* copy = Instantiate(effect->GetGameObject(), effect->GetTransform()->Parent(), false);
    // Pictures are not authored fields, so the copy takes the template's.
    if (Image* img = copy->GetComponent<Image>()) img->sprite = effect->sprite;
    flights_.push_back({.icon = Ref<Transform>(copy->GetTransform())});
    // The template may be in mid-flight when it is copied, so the copy is first put into the
    // hidden rest pose.
    Park(flights_.back());
    return &flights_.back();
}

void KeySlots::Park(Flight& f) {
    // The tweens stop before the pose is restored, or they would move the icon away from it again.
    f.scale.Kill();
    f.move.Kill();
    f.rotate.Kill();
    f.busy = f.rising = false;
    Transform* t = f.icon.Get();
    if (!t) return;
    t->GetGameObject()->SetActive(false);
    t->SetLocalPosition(restPosition_);
    t->SetLocalRotation(restRotation_);
    t->SetLocalScale(restScale_);
    if (auto* rect = t->GetGameObject()->GetComponent<RectTransform>())
        rect->anchoredPosition = restAnchored_;
}

// Each step's callback holds only this and the flight's number, which std::function keeps in
// place: a flight allocates nothing.
void KeySlots::Rise(int flight) {
    Flight& f = flights_[size_t(flight)];
    Transform* t = f.icon.Get();
    // A ping-pong of the scale while it rises.
    f.scale = Tweens::Scale(t, Vector3(2), 0.2f).SetLink(t).OnComplete([this, flight] {
        Flight& g = flights_[size_t(flight)];
        if (Transform* key = g.icon.Get()) g.scale = Tweens::Scale(key, Vector3(1), 0.2f).SetLink(key);
    });
    // Must be set before the routine starts, because Spin ends as soon as it finds the flag false.
    f.rising = true;
    StartRoutine(Spin(flight, 900));
    // The lift is 15 % of the screen height: 150 units on a screen 1000 high.
    f.move = Tweens::Move(t, t->Position() + Vec3::up * (0.15f * static_cast<float>(Screen::Height())), 0.5f)
                 .SetEase(Ease::InOutQuad)
                 .SetLink(t)
                 .OnComplete([this, flight] {
                     // Cleared before Travel so that Spin stops turning the icon while the
                     // rotation tween runs.
                     flights_[size_t(flight)].rising = false;
                     Travel(flight);
                 });
}

// The flight is looked up by index on every pass, since flights_ may have moved its elements while
// the routine was suspended.
Routine KeySlots::Spin(int flight, float rotateSpeed) {
    while (flights_[size_t(flight)].rising) {
        Transform* tr = flights_[size_t(flight)].icon.Get();
        if (!tr) co_return;
        tr->SetLocalRotation(tr->LocalRotation() * Quat::Euler({0, 0, rotateSpeed * Time::DeltaTime()}));
        co_await NextFrame();
    }
}

void KeySlots::Travel(int flight) {
    Flight& f = flights_[size_t(flight)];
    Transform* key = f.icon.Get();
    if (!key) return;
    // Uses the count noted at take-off, so a later pickup does not redirect a key already in the
    // air.
    Image* target = GetTargetKeySlot(f.keyNum);
    f.rotate = Tweens::LocalRotate(key, {0, 0, -23}, 0.4f).SetLink(key);
    // Without a target the icon waits in place for the travel time and still lands, which keeps
    // inFlight_ balanced.
    const Vector3 to = target ? PositionOver(key, target->GetTransform()) : key->Position();
    f.move = Tweens::Move(key, to, chestKeyTravelTime)
                 .SetEase(Ease::InOutQuad)
                 .SetLink(key)
                 .OnComplete([this, flight] { Land(flight); });
}

void KeySlots::Land(int flight) {
    Flight& f = flights_[size_t(flight)];
    const int keyNum = f.keyNum;
    // Emptied so that Park's Kill does not reach the tween whose callback is still running.
    f.move = Tween{};  // it is the one completing now
    Park(f);
    --inFlight_;
    UpdateKeySlots(keyNum);
    // Picks the same slot as GetTargetKeySlot: a count of 5 clamps to 3 and gives index 2.
    PingSlot(std::clamp(keyNum, 1, 3) - 1);
}

void KeySlots::Fly(Transform* keyWorld) {
    keyWorld->GetGameObject()->SetActive(false);
    const int keyNum = ChestKeyStore::GetChestKeyCount();
    UpdateKeySlots(keyNum - 1);  // the target slot still looks empty until the key lands
    Flight* f = IdleFlight();
    // With no icon to fly, the slot is filled at once.
    if (!f) {
        UpdateKeySlots(keyNum);
        return;
    }
    const int flight = static_cast<int>(f - flights_.data());
    Transform* t = f->icon.Get();
    t->GetGameObject()->SetActive(true);
    // This position remains only if the camera, canvas or rect is missing; otherwise the key's
    // screen point replaces it.
    t->SetLocalPosition(restPosition_);
    t->SetLocalRotation(Quat::identity);
    t->SetLocalScale(Vector3(1));
    // Over the world key's point on the screen.
    Camera* cam = Camera::Main();
    Image* img = t->GetGameObject()->GetComponent<Image>();
    Canvas* canvas = img ? img->GetCanvas() : nullptr;
    auto* rect = t->GetGameObject()->GetComponent<RectTransform>();
    if (cam && canvas && rect) {
        const Vector3 screen = cam->WorldToScreenPoint(keyWorld->Position());
        if (const auto point = canvas->ScreenToCanvasPoint({screen.x, screen.y}))
            rect->SetCanvasPosition(*point);
    }
    // Keeps IdleFlight from handing out this icon again until Park clears the flag.
    f->busy = true;
    f->keyNum = keyNum;
    ++inFlight_;
    Rise(flight);
}

}  // namespace kl
