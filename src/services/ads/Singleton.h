#pragma once
// The persistent singleton of the service components. `Instance()` answers with the live one
// (every enabled one is in the engine's registry, so no scene search is needed); without one it
// makes a new object named after the type. Each new one moves under the persistent holder "Controllers"
// (found or made); the first stays, a later one destroys its own object.

#include <string>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Implementers.h"

namespace kl {

/// Keeps its object (a root) alive across scene loads: the holder of the service singletons.
class PersistentObject final : public Behaviour {
public:
    void Awake() override;
};

/// The persistent holder object of every service singleton.
inline constexpr const char* kSingletonHolderName = "Controllers";

namespace detail {
/// Moves a new singleton under the holder and names it; false when another instance already lives
/// (its object is then destroyed).
bool AdoptSingleton(Behaviour& self, std::string_view typeName, bool anotherLives);
/// The type's name without its namespace ("AdManager").
std::string SingletonName(const std::type_info& type);
}  // namespace detail

template <typename T>
class Singleton : public Behaviour {
public:
    /// The design's static `instance`: the live one, or null.
    static inline Published<T> instance;

    static T* Instance() {
        if (T* live = instance.Get()) return live;
        GameObject* go = GameObject::Create(detail::SingletonName(typeid(T)));
        return go->AddComponent<T>();
    }

    void DeclareImplementations(Implementations& out) override { out.Add<T>(static_cast<T*>(this)); }

protected:
    /// Call first from the subclass's Awake; false when this one is a duplicate on its way out.
    bool AwakeSingleton() {
        T* live = instance.Get();
        return detail::AdoptSingleton(*this, detail::SingletonName(typeid(T)), live && live != this);
    }
};

}  // namespace kl
