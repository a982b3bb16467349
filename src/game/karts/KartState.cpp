#include "game/karts/KartState.h"

#include <vector>

#include "game/karts/Kart.h"
#include "game/karts/KartLinks.h"

namespace kl {

namespace {

// Blocks of the one size a state takes (with its shared count), kept when given back; the list
// has room for every block ever made, so giving one back never allocates. Game code runs on the
// main thread only.
class StateBlocks {
public:
    void* Take(size_t size) {
        if (size_ == 0) size_ = size;
        if (size != size_) return ::operator new(size);
        if (free_.empty()) return Make();
        void* p = free_.back();
        free_.pop_back();
        return p;
    }
    void Give(void* p, size_t size) {
        if (size != size_) return ::operator delete(p);
        free_.push_back(p);
    }
    /// Makes blocks until `count` have been made; the size must be known (a state made once).
    void Reserve(size_t count) {
        if (size_ == 0) return;
        while (made_ < count) free_.push_back(Make());
    }
    ~StateBlocks() {
        for (void* p : free_) ::operator delete(p);
    }

private:
    void* Make() {
        free_.reserve(++made_);
        return ::operator new(size_);
    }
    size_t size_ = 0;
    size_t made_ = 0;
    std::vector<void*> free_;
};

// One pool per kind of thing kept in blocks: the states and their catch-up tweens.
template <typename Owner>
StateBlocks& Blocks() {
    static StateBlocks blocks;
    return blocks;
}

// The value type comes first, so that the rebinding of allocate_shared keeps the pool.
template <typename T, typename Owner>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U, Owner>&) {}
    T* allocate(size_t n) { return static_cast<T*>(Blocks<Owner>().Take(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { Blocks<Owner>().Give(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const BlockAllocator<U, Owner>&) const {
        return true;
    }
};

using DirtyTween = KTweener::TweenHandle<float>;

}  // namespace

std::shared_ptr<KartState> KartState::Create(Kart* kart, IKartPlayer* player) {
    std::shared_ptr<KartState> s =
        std::allocate_shared<KartState>(BlockAllocator<KartState, KartState>(), Key());
    s->kart = kart;
    s->player = player;
    return s;
}

std::shared_ptr<KTweener::TweenHandle<float>> KartState::CreateDirtyTween() {
    return std::allocate_shared<DirtyTween>(BlockAllocator<DirtyTween, DirtyTween>());
}

void KartState::Reserve(size_t count) {
    // The first of each tells the block size.
    Create(nullptr, nullptr).reset();
    CreateDirtyTween().reset();
    Blocks<KartState>().Reserve(count);
    Blocks<DirtyTween>().Reserve(count);
}

KartState::~KartState() {
    // Its tween reads and writes this state through a plain pointer: it must not outlive it.
    if (dirtyTweener) dirtyTweener->Kill();
}

}  // namespace kl
