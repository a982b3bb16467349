/*
 * Gives SQLite an allocator that recycles small blocks through per-thread free lists and takes
 * larger ones from the heap. A block in use carries its capacity just before the pointer SQLite
 * sees, and freeing, resizing and size queries work from that number. Install has to run before
 * SQLite initializes, because sqlite3_config refuses the change afterwards.
 */
#include "platform/prefs/SqliteMemory.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/core/Sanitizers.h"

namespace kl::sqlite_memory {
namespace {

constexpr bool kPool = !kAddressSanitizer;

// Size classes of 64 bytes up to 1 KiB. Each block starts with its capacity (8 bytes, which keeps
// SQLite's 8-byte alignment), so any thread may free it into its own lists.
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 16;
constexpr std::size_t kLargest = kGrain * kClasses;
constexpr std::size_t kHeader = sizeof(std::uint64_t);

struct FreeBlock {
    FreeBlock* next;
};

// Set once a thread's lists are gone (at its exit): its last frees go straight to the heap.
thread_local bool listsGone = false;

struct Lists {
    FreeBlock* heads[kClasses] = {};
    ~Lists() {
        listsGone = true;
        for (FreeBlock*& head : heads)
            while (head) std::free(std::exchange(head, head->next));
    }
};

Lists* ThreadLists() {
    // The flag has no destructor, so it can still be read after this thread's lists are destroyed.
    if (listsGone) return nullptr;
    thread_local Lists lists;
    return &lists;
}

std::size_t Capacity(int bytes) {
    const auto n = static_cast<std::size_t>(bytes > 0 ? bytes : 1);
    // Small sizes round up to a whole class: 100 bytes give 128, kept in list 128 / 64 - 1 = 1.
    // Above 1024 they round to 8 bytes, so 1025 gives 1032 and stays out of the lists.
    if (n <= kLargest) return (n + kGrain - 1) / kGrain * kGrain;
    return (n + 7) / 8 * 8;
}

std::uint64_t* HeaderOf(void* p) {
    return static_cast<std::uint64_t*>(p) - 1;
}

void* Malloc(int bytes) {
    const std::size_t capacity = Capacity(bytes);
    if (capacity <= kLargest)
        if (Lists* lists = ThreadLists())
            if (FreeBlock*& head = lists->heads[capacity / kGrain - 1]) {
                auto* block = reinterpret_cast<std::uint64_t*>(std::exchange(head, head->next));
                // The list link overwrote the capacity while the block was free, so it must be
                // written again.
                block[0] = capacity;
                return block + 1;
            }
    auto* block = static_cast<std::uint64_t*>(std::malloc(kHeader + capacity));
    if (!block) return nullptr;
    block[0] = capacity;
    return block + 1;
}

void Free(void* p) {
    if (!p) return;
    std::uint64_t* block = HeaderOf(p);
    const std::size_t capacity = block[0];
    if (capacity <= kLargest)
        if (Lists* lists = ThreadLists()) {
            FreeBlock*& head = lists->heads[capacity / kGrain - 1];
            head = new (block) FreeBlock{head};
            return;
        }
    std::free(block);
}

int Size(void* p) {
    return p ? static_cast<int>(HeaderOf(p)[0]) : 0;
}

void* Realloc(void* p, int bytes) {
    if (!p) return Malloc(bytes);
    const std::size_t had = HeaderOf(p)[0];
    // Shrinking, or growing within the rounding, keeps the block: capacity 128 still serves 120
    // bytes but moves for 200.
    if (Capacity(bytes) <= had) return p;
    void* grown = Malloc(bytes);
    if (!grown) return nullptr;  // SQLite keeps the old block
    // The new capacity exceeds the old one here, so the whole old block fits.
    std::memcpy(grown, p, had);
    Free(p);
    return grown;
}

int Roundup(int bytes) {
    return static_cast<int>(Capacity(bytes));
}

int Init(void*) {
    return SQLITE_OK;
}
void Shutdown(void*) {}

}  // namespace

bool Install() {
    static bool installed = [] {
        if (!kPool) return false;
        static const sqlite3_mem_methods methods{Malloc,  Free, Realloc,  Size,
                                                 Roundup, Init, Shutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return installed;
}

}  // namespace kl::sqlite_memory
