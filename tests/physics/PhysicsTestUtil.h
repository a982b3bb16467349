/*
 * Builds small scenes in the current engine and turns contact callbacks into lines such as "Box
 * TriggerEnter2D Coin", receiver first, which tests compare in order. Make places an object and
 * attaches a recorder if given a log, AddCollider and AddBody equip it, and Steps advances the 3D
 * world. An Engine must exist before any of these are used. The recorder keeps a bare pointer to
 * the log, so the log must live as long as notices can arrive.
 */
#pragma once
// Shared scaffolding: a contact recorder component that writes every contact notice into one log, and
// small builders for bodies and colliders.

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Physics.h"

namespace kl::test {

using NoticeLog = std::vector<std::string>;

// A notice may name an object that can no longer be reached; it is then logged as "<gone>" and not
// dropped.
inline std::string NameOf(const Object* o) {
    return o ? std::string(o->Name()) : std::string("<gone>");
}

class ContactRecorder final : public Behaviour {
public:
    NoticeLog* log = nullptr;
    void OnTriggerEnter(Collider* other) override { Write("TriggerEnter", other); }
    void OnTriggerExit(Collider* other) override { Write("TriggerExit", other); }
    void OnCollisionEnter(const Collision& c) override { Write("CollisionEnter", c.collider.Get()); }
    void OnCollisionExit(const Collision& c) override { Write("CollisionExit", c.collider.Get()); }
    void OnTriggerEnter2D(Collider2D* other) override { Write("TriggerEnter2D", other); }
    void OnTriggerExit2D(Collider2D* other) override { Write("TriggerExit2D", other); }
    void OnCollisionEnter2D(const Collision2D& c) override { Write("CollisionEnter2D", c.collider.Get()); }
    void OnCollisionExit2D(const Collision2D& c) override { Write("CollisionExit2D", c.collider.Get()); }

private:
    void Write(const char* what, const Object* other) {
        if (log) log->push_back(std::string(Name()) + " " + what + " " + NameOf(other));
    }
};

// The position is set after parenting and is in world space: a child made at {0, 3, 5} under a
// parent at {0, 3, 5} stands in the same place as its parent.
inline GameObject* Make(const std::string& name, const Vector3& at, NoticeLog* log = nullptr,
                        Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, parent) : GameObject::Create(name);
    go->GetTransform()->SetPosition(at);
    if (log) go->AddComponent<ContactRecorder>()->log = log;
    return go;
}

template <typename C>
C* AddCollider(GameObject* go, bool trigger) {
    C* c = go->AddComponent<C>();
    c->isTrigger = trigger;
    return c;
}

inline Rigidbody* AddBody(GameObject* go, bool kinematic, bool gravity = false) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    rb->useGravity = gravity;
    return rb;
}

// Runs physics only, at 0.02 s a step, with no frame around it.
inline void Steps(int n) {
    auto& world = Engine::Current().GetSystem<PhysicsWorld>();
    for (int i = 0; i < n; ++i) world.Step(0.02f);
}

}  // namespace kl::test
