#include "platform/physics/BulletHeap.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/Sanitizers.h"

namespace kl {
namespace {

constexpr bool kPoolBlocks = !kAddressSanitizer;

// Classes of 32 bytes << c up to 32 KiB, header included; larger blocks go straight to malloc.
constexpr int kClasses = 11;
constexpr uint32_t kLarge = 0xffffffffu;
constexpr uint64_t kMagic = 0x6b6c627470686561ull;

struct alignas(16) Header {
    uint64_t magic;
    uint32_t sizeClass;
    uint32_t unused;
};
static_assert(sizeof(Header) == 16);

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    std::mutex lock;
    FreeBlock* heads[kClasses] = {};
};

Lists& TheLists() {
    // Never destroyed: Bullet objects of static lifetime may free after exit begins.
    static Lists* lists = new Lists;
    return *lists;
}

int ClassOf(size_t total) {
    size_t capacity = 32;
    for (int c = 0; c < kClasses; ++c, capacity <<= 1)
        if (total <= capacity) return c;
    return -1;
}

void* Allocate(size_t size, int alignment) {
    if (alignment > 16) {
        // Bullet's own layout, which Free recognises by the missing header.
        char* real = static_cast<char*>(std::malloc(size + sizeof(void*) + size_t(alignment) - 1));
        if (!real) return nullptr;
        auto at = (reinterpret_cast<uintptr_t>(real) + sizeof(void*) + size_t(alignment) - 1) &
                  ~(uintptr_t(alignment) - 1);
        reinterpret_cast<void**>(at)[-1] = real;
        std::memset(reinterpret_cast<void*>(at), 0, size);
        return reinterpret_cast<void*>(at);
    }
    const size_t total = size + sizeof(Header);
    const int c = ClassOf(total);
    void* block = nullptr;
    if (c >= 0) {
        Lists& lists = TheLists();
        std::lock_guard hold(lists.lock);
        if (FreeBlock* head = lists.heads[c]) {
            lists.heads[c] = head->next;
            block = head;
        }
    }
    if (!block) block = std::malloc(c >= 0 ? size_t(32) << c : total);  // malloc aligns to 16
    if (!block) return nullptr;
    auto* header = static_cast<Header*>(block);
    header->magic = kMagic;
    header->sizeClass = c >= 0 ? uint32_t(c) : kLarge;
    std::memset(header + 1, 0, size);  // as Bullet's own heap hands them out
    return header + 1;
}

void Free(void* p) {
    if (!p) return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->magic != kMagic) {
        // Allocated before the lists were in use (or over-aligned): Bullet's default layout.
        std::free(static_cast<void**>(p)[-1]);
        return;
    }
    header->magic = 0;
    if (header->sizeClass == kLarge) {
        std::free(header);
        return;
    }
    Lists& lists = TheLists();
    std::lock_guard hold(lists.lock);
    auto* block = reinterpret_cast<FreeBlock*>(header);
    block->next = lists.heads[header->sizeClass];
    lists.heads[header->sizeClass] = block;
}

}  // namespace

void InstallBulletHeap() {
    static const bool installed = [] {
        if (kPoolBlocks) btAlignedAllocSetCustomAligned(&Allocate, &Free);
        return true;
    }();
    (void)installed;
}

void ReserveBulletBlocks() {
    if (!kPoolBlocks) return;
    // Free blocks enough for a crowd of thrown karts meeting at once (their pair algorithms and
    // caches, and the solver's contact pools as they grow), kept on top of what the level itself
    // holds: about 1.2 MiB when all are free.
    static constexpr int kCounts[kClasses] = {2048, 1024, 2048, 256, 128, 128, 32, 16, 16, 4, 4};
    Lists& lists = TheLists();
    std::lock_guard hold(lists.lock);
    for (int c = 0; c < kClasses; ++c) {
        int free = 0;
        for (const FreeBlock* b = lists.heads[c]; b && free < kCounts[c]; b = b->next) ++free;
        for (; free < kCounts[c]; ++free) {
            auto* block = static_cast<FreeBlock*>(std::malloc(size_t(32) << c));
            if (!block) return;
            block->next = lists.heads[c];
            lists.heads[c] = block;
        }
    }
}

namespace {
// Before main, so that Bullet's first block is already one of ours.
const bool kInstalledAtStart = (InstallBulletHeap(), true);
}  // namespace

}  // namespace kl
