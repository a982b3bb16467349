#include "platform/core/Implementers.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Transform.h"

namespace kl {

std::vector<ImplementerRegistry::Entry>& ImplementerRegistry::ListOf(std::type_index type) {
    auto [it, added] = byType_.try_emplace(type);
    // Room for a level's worth from the start: a kind first enabled in play (an effect's first
    // play, a row of karts) then neither adds a list nor grows one.
    if (added) it->second.reserve(kReservedPerType);
    return it->second;
}

void ImplementerRegistry::Prepare(Component* owner) {
    Implementations list;
    try {
        owner->DeclareImplementations(list);
    } catch (const std::exception&) {
        return;  // reported when the component is enabled
    }
    for (size_t i = 0; i < list.Count(); ++i) ListOf(list[i].type);
}

void ImplementerRegistry::Add(Component* owner, uint64_t sequence) {
    Implementations list;
    owner->DeclareImplementations(list);
    for (size_t i = 0; i < list.Count(); ++i) {
        auto& entries = ListOf(list[i].type);
        // Dead owners leave no trace: their entries go when the next one arrives.
        std::erase_if(entries, [](const Entry& e) { return !ObjectTable::Resolve(e.owner); });
        entries.push_back({owner->Handle(), list[i].pointer, sequence});
    }
}

void ImplementerRegistry::Remove(Component* owner) {
    Implementations list;
    owner->DeclareImplementations(list);
    const ObjectHandle handle = owner->Handle();
    for (size_t i = 0; i < list.Count(); ++i) {
        auto it = byType_.find(list[i].type);
        if (it == byType_.end()) continue;
        std::erase_if(it->second, [handle](const Entry& e) { return e.owner == handle; });
    }
}

bool ImplementerRegistry::Live(const Entry& e) {
    // Only components are registered (Add takes one).
    const Object* owner = ObjectTable::Resolve(e.owner);
    return owner && !IsGoingAway(static_cast<const Component*>(owner));
}

bool IsGoingAway(const Component* component) {
    if (!component || component->IsPendingDestroy()) return true;
    for (const Transform* t = component->GetTransform(); t; t = t->Parent())
        if (t->GetGameObject()->IsPendingDestroy()) return true;
    return false;
}

ImplementerRegistry* Implementers::Current() {
    return Engine::HasCurrent() ? &Engine::Current().Registry() : nullptr;
}

}  // namespace kl
