#include "game/chest_room/KeySlots.h"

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

void KeySlots::Awake() {
    if (!keyFound) keyFound = LoadChestPicture(keyFoundPicture);
    if (!keyHidden) keyHidden = LoadChestPicture(keyHiddenPicture);
    if (Image* effect = chestKeyEffect.Get(); effect && keyFound) effect->sprite = keyFound;
}

std::array<Image*, 3> KeySlots::Slots() const {
    return {keyUI1.Get(), keyUI2.Get(), keyUI3.Get()};
}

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
        slotTw_[i].Kill();
        if (!animation) {
            slot->GetGameObject()->SetActive(appear);
            continue;
        }
        slot->GetGameObject()->SetActive(true);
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

void KeySlots::PingPongScale(Transform* tr, float pingScale, std::function<void()> onComplete) {
    if (!tr) return;
    const Vector3 s = tr->LocalScale();
    const Ref<Transform> t(tr);
    Tweens::Scale(tr, s * pingScale, 0.2f).SetLink(tr).OnComplete([t, s, onComplete = std::move(onComplete)] {
        if (!t) return;
        Tweens::Scale(t.Get(), s, 0.2f).SetLink(t.Get()).OnComplete(onComplete);
    });
}

void KeySlots::MoveUpWhileRotating(Transform* tr, float upDistance, float rotateSpeed, float cycleTime,
                                   std::function<void()> onComplete) {
    if (!tr) return;
    auto moving = std::make_shared<bool>(true);
    StartRoutine(Spin(Ref<Transform>(tr), rotateSpeed, moving));
    Tweens::Move(tr, tr->Position() + Vec3::up * upDistance, cycleTime)
        .SetEase(Ease::InOutQuad)
        .SetLink(tr)
        .OnComplete([moving, onComplete = std::move(onComplete)] {
            *moving = false;
            if (onComplete) onComplete();
        });
}

Routine KeySlots::Spin(Ref<Transform> tr, float rotateSpeed, std::shared_ptr<bool> moving) {
    while (*moving && tr) {
        tr->SetLocalRotation(tr->LocalRotation() * Quat::Euler({0, 0, rotateSpeed * Time::DeltaTime()}));
        co_await NextFrame();
    }
}

void KeySlots::Fly(Transform* keyWorld) {
    keyWorld->GetGameObject()->SetActive(false);
    const int keyNum = ChestKeyStore::GetChestKeyCount();
    UpdateKeySlots(keyNum - 1);  // the target slot still looks empty until the key lands
    Image* effect = chestKeyEffect.Get();
    if (!effect) {
        UpdateKeySlots(keyNum);
        return;
    }
    Transform* tmpl = effect->GetTransform();
    GameObject* copy = Instantiate(effect->GetGameObject(), tmpl->Parent(), false);
    copy->SetActive(true);
    // Pictures are not authored fields, so the copy takes the template's.
    if (Image* img = copy->GetComponent<Image>()) img->sprite = effect->sprite;
    Transform* t = copy->GetTransform();
    t->SetLocalPosition(tmpl->LocalPosition());
    t->SetLocalRotation(Quat::identity);
    t->SetLocalScale(Vector3(1));
    // Over the world key's point on the screen.
    Camera* cam = Camera::Main();
    Canvas* canvas = effect->GetCanvas();
    auto* rect = copy->GetComponent<RectTransform>();
    if (cam && canvas && rect) {
        const Vector3 screen = cam->WorldToScreenPoint(keyWorld->Position());
        if (const auto point = canvas->ScreenToCanvasPoint({screen.x, screen.y}))
            rect->SetCanvasPosition(*point);
    }
    PingPongScale(t, 2, nullptr);
    ++inFlight_;
    const Ref<KeySlots> self(this);
    const Ref<Transform> key(t);
    MoveUpWhileRotating(t, 0.15f * static_cast<float>(Screen::Height()), 900, 0.5f, [self, key, keyNum] {
        if (!self || !key) return;
        Image* target = self->GetTargetKeySlot(keyNum);
        Tweens::LocalRotate(key.Get(), {0, 0, -23}, 0.4f).SetLink(key.Get());
        const Vector3 to = target ? PositionOver(key.Get(), target->GetTransform()) : key->Position();
        Tweens::Move(key.Get(), to, chestKeyTravelTime)
            .SetEase(Ease::InOutQuad)
            .SetLink(key.Get())
            .OnComplete([self, key, keyNum] {
                if (key) Destroy(key->GetGameObject());
                if (!self) return;
                --self->inFlight_;
                self->UpdateKeySlots(keyNum);
                if (Image* slot = self->GetTargetKeySlot(keyNum))
                    PingPongScale(slot->GetTransform(), 1.5f, nullptr);
            });
    });
}

}  // namespace kl
