#pragma once
/// Bookkeeping shared by the 3D and 2D worlds' records of colliders and bodies.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Transform.h"

namespace kl {

/// Takes a record out of a list that keeps each record's index in `slot`, and hands it over.
template <typename T>
std::unique_ptr<T> SwapRemove(std::vector<std::unique_ptr<T>>& list, size_t slot) {
    std::swap(list[slot], list.back());
    list[slot]->slot = slot;
    std::unique_ptr<T> taken = std::move(list.back());
    list.pop_back();
    return taken;
}

/// Names the chain of parents above a transform, to notice a collider moved elsewhere.
inline uint64_t ParentChainKey(const Transform* t) {
    uint64_t key = 1469598103934665603ull;
    for (const Transform* p = t->Parent(); p; p = p->Parent())
        key = (key ^ reinterpret_cast<uintptr_t>(p)) * 1099511628211ull;
    return key;
}

/// The same, with the transform's LossyScale read on the same walk up.
inline uint64_t ParentChainKey(const Transform* t, Vector3& lossyScale) {
    uint64_t key = 1469598103934665603ull;
    lossyScale = t->LocalScale();
    for (const Transform* p = t->Parent(); p; p = p->Parent()) {
        key = (key ^ reinterpret_cast<uintptr_t>(p)) * 1099511628211ull;
        lossyScale *= p->LocalScale();
    }
    return key;
}

}  // namespace kl
