#pragma once
/// A button that closes a page: its click switches the target page off.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace kl {

class Button;
class GameObject;

class BackButton final : public Behaviour {
public:
    Ref<Button> btn;
    Ref<GameObject> targetPage;

    void Awake() override;
};

}  // namespace kl
