#pragma once
// Counts heap allocations of the benchmark executable that includes it (include it in one .cpp
// only: it replaces the global operator new and delete).

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<size_t> allocations{0};
}

// Out of line, so the compiler does not pair an inlined free() with a new-expression.
[[gnu::noinline]] void* operator new(size_t size) {
    ++bench::allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
