/*
 * Gives each object a table slot and takes it back through a free list linked by slot index. Head
 * 0 means the list is empty, since slot 0 is the null handle, and the table then grows.
 */
#include "platform/core/Object.h"

namespace kl {
namespace {
uint32_t& FreeHead() {
    static uint32_t head = 0;
    return head;
}
size_t& Live() {
    static size_t live = 0;
    return live;
}
}  // namespace

ObjectHandle ObjectTable::Register(Object* object) {
    auto& slots = Slots();
    uint32_t index = FreeHead();
    if (index != 0) {
        FreeHead() = slots[index].nextFree;
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].object = object;
    slots[index].nextFree = 0;
    ++Live();
    return {index, slots[index].generation};
}

void ObjectTable::Unregister(ObjectHandle handle) {
    auto& slots = Slots();
    if (handle.index == 0 || handle.index >= slots.size()) return;
    Slot& s = slots[handle.index];
    // A stale handle stops here, so a slot never enters the free list twice.
    if (s.generation != handle.generation) return;
    s.object = nullptr;
    // A new generation makes every handle to the old object read as null.
    if (++s.generation == 0) s.generation = 1;
    // The slot freed last is reused first: after {5, 1} is freed, the next Register returns {5,
    // 2}.
    s.nextFree = FreeHead();
    FreeHead() = handle.index;
    --Live();
}

size_t ObjectTable::LiveCount() {
    return Live();
}

}  // namespace kl
