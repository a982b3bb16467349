#pragma once
// Internal to the engine: the components that take part in one update step, in run order.

#include <cstdint>
#include <vector>

namespace kl {

class Component;

class UpdateList {
public:
    explicit UpdateList(int slot, uint8_t unusedBit) : slot_(slot), unusedBit_(unusedBit) {
        // Room from the start: a list that holds few components until play enables some would
        // otherwise grow in play.
        entries_.reserve(kInitialRoom);
        pending_.reserve(kInitialRoom);
        merged_.reserve(kInitialRoom);
    }

    void Add(Component* c, int order, uint64_t sequence);
    void Remove(Component* c);

    /// Calls call(c) for every component listed when the walk began. A component whose hook is
    /// the base one (it marks itself unused) is dropped from the list.
    template <typename F>
    void Run(F&& call);

    size_t Size() const { return entries_.size() + pending_.size(); }

private:
    struct Entry {
        Component* component;
        int order;
        uint64_t sequence;
    };
    void MergePending();
    /// Sorts the pending entries by `less` (execution order, then enabling sequence).
    template <typename Less>
    void SortPending(Less less);
    void Compact();
    static int32_t& SlotOf(Component* c, int slot);
    static uint8_t UnusedHooks(Component* c);

    static constexpr size_t kInitialRoom = 256;
    int slot_;
    uint8_t unusedBit_;
    std::vector<Entry> entries_;
    std::vector<Entry> pending_;
    std::vector<Entry> merged_;  // scratch for MergePending
    bool dirty_ = false;
};

}  // namespace kl
