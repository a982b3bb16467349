#pragma once
/// `ComponentAs<T>(c)`: what `dynamic_cast<T*>(c)` answers, with the answer kept per component
/// type. A dynamic_cast walks the type's bases on every call, and scene walks (lookups of
/// components, teardown, the pointer's raycast) ask it of every component they pass.

#include <array>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "platform/core/Component.h"

namespace kl {

template <typename T>
T* ComponentAs(const Component* c) {
    using Bare = std::remove_cv_t<T>;
    if constexpr (!std::is_base_of_v<Component, Bare>) {
        // Interfaces beside Component: a cross cast, asked the slow way.
        return dynamic_cast<T*>(const_cast<Component*>(c));
    } else {
        if (!c) return nullptr;
        struct Known {
            const std::type_info* type = nullptr;
            bool is = false;
        };
        // Fixed room, so a lookup never allocates; a type that finds none is asked again.
        thread_local std::array<Known, 256> known;
        const std::type_info* type = &typeid(*c);
        size_t at = (reinterpret_cast<uintptr_t>(type) >> 4) % known.size();
        auto* mutableC = const_cast<Component*>(c);
        for (int probe = 0; probe < 8; ++probe, at = (at + 1) % known.size()) {
            Known& k = known[at];
            if (!k.type) k = {type, dynamic_cast<Bare*>(mutableC) != nullptr};
            if (k.type == type) return k.is ? static_cast<Bare*>(mutableC) : nullptr;
        }
        return dynamic_cast<Bare*>(mutableC);
    }
}

}  // namespace kl
