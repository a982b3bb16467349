#pragma once
/// Copies of templates made ahead and kept asleep, handed out in place of fresh ones. Copying a
/// model tree is most of what a level start spends on the karts' looks; the stock makes those
/// copies a few a frame while the next level waits, built, behind the current one's end.
///
/// A template's stock grows to the most copies of it taken in one frame, so the next level start
/// finds what the last one used. Templates are loaded assets and stay as loaded: a copy made
/// ahead is what a copy made at the take would be.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"

namespace kl {

class CopyStock final : public EngineSystem {
public:
    explicit CopyStock(Engine& engine);
    ~CopyStock() override;

    /// A copy of `original` under `parent`, its local pose the original's (as
    /// Instantiate(original, parent, false)): one from the stock when there is one, else made now.
    GameObject* Take(const GameObject* original, Transform* parent);
    /// Keeps at least `count` copies of `original` from now on (one of several a caller picks from).
    void Expect(const GameObject* original, size_t count);
    /// Copies of `original` taken in this frame.
    size_t TakenThisFrame(const GameObject* original) const;
    /// Makes up to `count` copies toward the stock's targets; the number it made.
    size_t Refill(size_t count);
    /// Copies of `original` ready to hand out.
    size_t Ready(const GameObject* original) const;

private:
    struct Entry {
        Ref<GameObject> original;
        std::vector<Ref<GameObject>> ready;
        size_t target = 0;
        size_t takenThisFrame = 0;
        int64_t frame = -1;
    };
    void Prune();
    Entry& EntryFor(const GameObject* original);
    const Entry* Find(const GameObject* original) const;
    GameObject* Shelf();

    Engine& engine_;
    std::vector<Entry> entries_;
    Ref<GameObject> shelf_;  // in the dormant scene: nothing under it wakes
};

}  // namespace kl
