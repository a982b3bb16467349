#include "app/Sandbox.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"

namespace kl {
namespace {

class SandboxRider final : public Behaviour {
public:
    float speed = 6.0f;
    float turnRate = 12.0f;  // degrees per second while moving

    void Update() override {
        if (!Input::GetMouseButton(0)) return;
        Transform* t = GetTransform();
        t->Rotate(Vec3::up, turnRate * Time::DeltaTime());
        t->Translate(Vec3::forward * speed * Time::DeltaTime());
    }
};

class SandboxCrate final : public Behaviour {
public:
    void Start() override { StartRoutine(Hop()); }

private:
    Routine Hop() {
        for (;;) {
            co_await WaitSeconds(Random::Range(0.2f, 0.6f));
            Transform* t = GetTransform();
            t->SetLocalPosition(t->LocalPosition() + Vector3(0, Random::Range(0.0f, 0.5f), 0));
            co_await NextFrame();
            t->SetLocalPosition(Vector3(t->LocalPosition().x, 0, t->LocalPosition().z));
        }
    }
};

}  // namespace

void BuildSandboxScene(Scene& scene) {
    GameObject* rider = GameObject::Create("Rider", &scene);
    rider->tag = "g_player";
    rider->AddComponent<SandboxRider>();
    for (int i = 0; i < 5; ++i) {
        GameObject* crate = GameObject::Create("Crate" + std::to_string(i), &scene);
        crate->GetTransform()->SetLocalPosition(
            Vector3(static_cast<float>(i % 2 ? 2 : -2), 0, 4.0f + 3.0f * i));
        crate->AddComponent<SandboxCrate>();
    }
}

}  // namespace kl
