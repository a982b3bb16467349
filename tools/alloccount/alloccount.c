// Counts heap allocations at the malloc level (so Bullet's, Box2D's and the drivers' are counted
// too, not only operator new): malloc, calloc, realloc to a non-zero size, aligned_alloc,
// posix_memalign, memalign and valloc, on all threads and on the main thread alone.
// Preload it (LD_PRELOAD); totals go to stderr at exit, and kl_alloc_count() gives the main
// thread's count so far, which `kartline --frame-times` writes per frame when it finds it.
#define _GNU_SOURCE
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static atomic_ullong total, mainThread;
static __thread int isMain = -1;

static inline void Count(void) {
    atomic_fetch_add_explicit(&total, 1, memory_order_relaxed);
    if (isMain < 0) isMain = (syscall(SYS_gettid) == getpid());
    if (isMain) atomic_fetch_add_explicit(&mainThread, 1, memory_order_relaxed);
}

unsigned long long kl_alloc_count(void) {
    return atomic_load(&mainThread);
}
unsigned long long kl_alloc_total(void) {
    return atomic_load(&total);
}

__attribute__((destructor)) static void Report(void) {
    if (getenv("KL_ALLOC_QUIET")) return;
    char line[160];
    const int n = snprintf(line, sizeof line, "ALLOCS total=%llu mainthread=%llu\n",
                           (unsigned long long)atomic_load(&total), (unsigned long long)atomic_load(&mainThread));
    if (n > 0 && write(2, line, (size_t)n) < 0) {
    }
}

void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    Count();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    if (n) Count();
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    Count();
    return __libc_memalign(a, n);
}
void* valloc(size_t n) {
    Count();
    return __libc_memalign((size_t)sysconf(_SC_PAGESIZE), n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    Count();
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
