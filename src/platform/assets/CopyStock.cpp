/*
 * Keeps ready-made copies of templates so that taking one is usually a change of parent instead of
 * a full Instantiate. Each original has an entry with its waiting copies and a target, which grows
 * to the most copies taken in one frame or to what Expect asked for. Refill builds towards the
 * targets within a budget, under a shelf object in the dormant scene. Take hands copies out and
 * falls back to Instantiate when none is left.
 */
#include "platform/assets/CopyStock.h"

#include <algorithm>

#include "platform/assets/SceneBuilder.h"

namespace kl {

CopyStock::CopyStock(Engine& engine) : engine_(engine) {}
CopyStock::~CopyStock() = default;

const CopyStock::Entry* CopyStock::Find(const GameObject* original) const {
    for (const Entry& e : entries_)
        if (e.original.Get() == original) return &e;
    return nullptr;
}

void CopyStock::Prune() {
    // Templates that are gone take their stock with them.
    std::erase_if(entries_, [this](const Entry& e) {
        if (e.original) return false;
        for (const Ref<GameObject>& copy : e.ready)
            if (GameObject* go = copy.Get()) engine_.DestroyImmediate(go);
        return true;
    });
}

CopyStock::Entry& CopyStock::EntryFor(const GameObject* original) {
    // Pruning comes before the search, so nothing is erased after the returned reference is taken.
    Prune();
    for (Entry& e : entries_)
        if (e.original.Get() == original) return e;
    Entry& e = entries_.emplace_back();
    e.original = const_cast<GameObject*>(original);
    return e;
}

GameObject* CopyStock::Shelf() {
    if (!shelf_) shelf_ = GameObject::Create("Copy stock", engine_.Scenes().DormantScene());
    return shelf_.Get();
}

GameObject* CopyStock::Take(const GameObject* original, Transform* parent) {
    // Without an original or a parent the stock is bypassed and nothing is counted.
    if (!original || !parent) return Instantiate(original, parent, false);
    Entry& e = EntryFor(original);
    const int64_t frame = engine_.TimeData().frameCount;
    if (e.frame != frame) e.frame = frame, e.takenThisFrame = 0;
    // The target only rises here: three takes in one frame make it 3, and a single take in the
    // next frame leaves it at 3.
    e.target = std::max(e.target, ++e.takenThisFrame);
    while (!e.ready.empty()) {
        GameObject* copy = e.ready.back().Get();
        e.ready.pop_back();
        if (!copy) continue;  // destroyed on the shelf (engine teardown, a test)
        // Made as Instantiate makes one, under the shelf with the original's local pose: the move
        // is the rest of what Instantiate does (it wakes there).
        copy->GetTransform()->SetParent(parent, false);
        return copy;
    }
    return Instantiate(original, parent, false);
}

void CopyStock::Expect(const GameObject* original, size_t count) {
    if (!original) return;
    Entry& e = EntryFor(original);
    e.target = std::max(e.target, count);
}

size_t CopyStock::TakenThisFrame(const GameObject* original) const {
    const Entry* e = Find(original);
    // The count is reset only by the next Take, so one left from an earlier frame must read as 0.
    return e && e->frame == engine_.TimeData().frameCount ? e->takenThisFrame : 0;
}

// The budget covers all entries together, in order: with a count of 4 and entries short by 3 and
// 5, the first gets 3 and the second 1. Returns how many were made.
size_t CopyStock::Refill(size_t count) {
    Prune();
    size_t made = 0;
    for (Entry& e : entries_) {
        // Dead references would count towards the size and hide a shortage.
        std::erase_if(e.ready, [](const Ref<GameObject>& r) { return !r; });
        while (made < count && e.ready.size() < e.target) {
            GameObject* copy = Instantiate(e.original.Get(), Shelf()->GetTransform(), false);
            if (!copy) {
                // A later Take or Expect raises the target again, which allows another attempt.
                e.target = 0;  // said why; do not try again every frame
                break;
            }
            e.ready.emplace_back(copy);
            ++made;
        }
        if (made == count) break;
    }
    return made;
}

size_t CopyStock::Ready(const GameObject* original) const {
    const Entry* e = Find(original);
    if (!e) return 0;
    // Copies destroyed on the shelf keep their slot until Refill or Take drops it, so only live
    // ones are counted.
    return static_cast<size_t>(
        std::count_if(e->ready.begin(), e->ready.end(), [](const auto& r) { return bool(r); }));
}

}  // namespace kl
