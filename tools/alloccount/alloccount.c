// Counts heap allocations at the malloc level (so Bullet's, Box2D's and the drivers' are counted
// too, not only operator new): malloc, calloc, realloc to a non-zero size, aligned_alloc,
// posix_memalign, memalign and valloc, on all threads and on the main thread alone.
// Preload it (LD_PRELOAD); totals go to stderr at exit, and kl_alloc_count() gives the main
// thread's count so far, which `kartline --frame-times` writes per frame when it finds it.
//
// Tracing: KL_ALLOC_TRACE=FILE also writes the call stack of every main-thread allocation in the
// frames KL_ALLOC_TRACE_FRAMES=FIRST-LAST (default 200-900) to FILE, and the process's memory map
// as tracing starts and at exit, for tools/alloccount/trace.py to name. Frames are counted from kl_alloc_count's
// callers: --frame-times asks twice a frame (as a frame starts and as it ends), so it is needed.
#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static atomic_ullong total, mainThread, queries;
static __thread int isMain = -1;
static __thread int inTrace;

enum { kDepth = 40 };
static int traceFd = -1;
static long long traceFirst = 200, traceLast = 900;

static long long Frame(void) {
    const unsigned long long q = atomic_load_explicit(&queries, memory_order_relaxed);
    return q ? (long long)((q - 1) / 2) : -1;
}

static char* PutHex(char* p, unsigned long long v) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    *p++ = '0';
    *p++ = 'x';
    while (n) *p++ = digits[--n];
    return p;
}

static char* PutDec(char* p, unsigned long long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *p++ = digits[--n];
    return p;
}

// One line per allocation: "A frame size addr addr ...". Raw addresses only: naming them here
// would allocate; the map written at exit lets the script name them offline.
static void WriteMap(void);

static void Trace(size_t size) {
    if (traceFd < 0 || inTrace) return;
    const long long frame = Frame();
    if (frame < traceFirst || frame > traceLast) return;
    inTrace = 1;
    // The map as the traced frames start too: a GL driver is unloaded before exit.
    static int mapped;
    if (!mapped) {
        mapped = 1;
        WriteMap();
    }
    void* stack[kDepth];
    const int depth = backtrace(stack, kDepth);
    char line[kDepth * 20 + 64];
    char* p = line;
    *p++ = 'A';
    *p++ = ' ';
    p = PutDec(p, (unsigned long long)frame);
    *p++ = ' ';
    p = PutDec(p, size);
    // Skip Trace and the hook itself.
    for (int i = 2; i < depth; ++i) {
        *p++ = ' ';
        p = PutHex(p, (unsigned long long)(size_t)stack[i]);
    }
    *p++ = '\n';
    if (write(traceFd, line, (size_t)(p - line)) < 0) {
    }
    inTrace = 0;
}

static inline void Count(size_t size) {
    atomic_fetch_add_explicit(&total, 1, memory_order_relaxed);
    if (isMain < 0) isMain = (syscall(SYS_gettid) == getpid());
    if (isMain) {
        atomic_fetch_add_explicit(&mainThread, 1, memory_order_relaxed);
        Trace(size);
    }
}

unsigned long long kl_alloc_count(void) {
    atomic_fetch_add_explicit(&queries, 1, memory_order_relaxed);
    return atomic_load(&mainThread);
}
unsigned long long kl_alloc_total(void) {
    return atomic_load(&total);
}

__attribute__((constructor)) static void StartTrace(void) {
    const char* path = getenv("KL_ALLOC_TRACE");
    if (!path || !*path) return;
    const char* frames = getenv("KL_ALLOC_TRACE_FRAMES");
    if (frames && sscanf(frames, "%lld-%lld", &traceFirst, &traceLast) != 2) {
        fprintf(stderr, "alloccount: KL_ALLOC_TRACE_FRAMES must be FIRST-LAST, not '%s'\n", frames);
        _exit(2);
    }
    // backtrace loads its unwinder on first use, which allocates: do that now, untraced.
    inTrace = 1;
    void* warm[2];
    backtrace(warm, 2);
    inTrace = 0;
    traceFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (traceFd < 0) {
        fprintf(stderr, "alloccount: cannot write the trace to '%s': %s\n", path, strerror(errno));
        _exit(2);
    }
}

static void WriteMap(void) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char buf[4096];
    ssize_t n;
    if (write(traceFd, "MAPS\n", 5) < 0) {
    }
    while ((n = read(maps, buf, sizeof buf)) > 0)
        if (write(traceFd, buf, (size_t)n) < 0) break;
    if (write(traceFd, "END\n", 4) < 0) {
    }
    close(maps);
}

__attribute__((destructor)) static void Report(void) {
    if (traceFd >= 0) {
        inTrace = 1;
        WriteMap();
        close(traceFd);
        traceFd = -1;
    }
    if (getenv("KL_ALLOC_QUIET")) return;
    char line[160];
    const int n = snprintf(line, sizeof line, "ALLOCS total=%llu mainthread=%llu\n",
                           (unsigned long long)atomic_load(&total), (unsigned long long)atomic_load(&mainThread));
    if (n > 0 && write(2, line, (size_t)n) < 0) {
    }
}

void* malloc(size_t n) {
    Count(n);
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    Count(a * b);
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    if (n) Count(n);
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    Count(n);
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    Count(n);
    return __libc_memalign(a, n);
}
void* valloc(size_t n) {
    Count(n);
    return __libc_memalign((size_t)sysconf(_SC_PAGESIZE), n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    Count(n);
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
