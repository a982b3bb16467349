#pragma once
/// `ComponentAs<T>(c)`: what `dynamic_cast<T*>(c)` answers, with the answer kept per component
/// type. A dynamic_cast walks the type's bases on every call, and scene walks (lookups of
/// components, teardown, the pointer's raycast) ask it of every component they pass.

#include <type_traits>
#include <typeinfo>

#include "platform/core/Component.h"
#include "platform/core/TypeTable.h"

namespace kl {

template <typename T>
T* ComponentAs(const Component* c) {
    using Bare = std::remove_cv_t<T>;
    if constexpr (!std::is_base_of_v<Component, Bare>) {
        // Interfaces beside Component: a cross cast, asked the slow way.
        return dynamic_cast<T*>(const_cast<Component*>(c));
    } else {
        if (!c) return nullptr;
        // Fixed room, so a lookup never allocates; a type that finds none is asked again.
        thread_local TypeTable<bool, 256> known;
        auto* mutableC = const_cast<Component*>(c);
        if (const bool* is =
                known.FindOrAdd(&typeid(*c), [&] { return dynamic_cast<Bare*>(mutableC) != nullptr; }))
            return *is ? static_cast<Bare*>(mutableC) : nullptr;
        return dynamic_cast<Bare*>(mutableC);
    }
}

}  // namespace kl
