/*
 * Takes over the C allocation functions and keeps a running total of live heap bytes together with
 * its highest value. The replacements call glibc's allocator and report blocks to added and
 * removed, which update two atomics shared by all threads. HeapPeak sets the peak back to the
 * current total when built and reads the growth later, so instances share one peak and building a
 * second restarts the measurement of the first.
 */
#include "heapcounter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>

// glibc's own allocator under its other names; every allocation of the process goes
// through the functions below, which keep the count.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

// Counts the usable size of the block, not the requested one, because removed has just the pointer
// to go by and must take off the same amount.
void added(void* pointer) {
    if (!pointer)
        return;
    const std::int64_t live =
        g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(pointer))) +
        static_cast<std::int64_t>(malloc_usable_size(pointer));
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void removed(void* pointer) {
    if (pointer)
        g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)));
}

} // namespace

extern "C" {

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* pointer, size_t size) {
    // The old block has to be measured before the call, as it may be gone afterwards.
    removed(pointer);
    void* p = __libc_realloc(pointer, size);
    // A null result for size 0 means glibc has freed the block, so nothing is counted back in.
    if (p)
        added(p);
    else if (pointer && size != 0)
        added(pointer); // the old block stays
    return p;
}

void free(void* pointer) {
    removed(pointer);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) {
    return memalign(4096, size);
}

} // extern "C"

namespace qel::bench {

HeapPeak::HeapPeak() : m_start(g_live.load()) {
    g_peak.store(m_start);
}

double HeapPeak::addedMiB() const {
    return double(g_peak.load() - m_start) / (1024.0 * 1024.0);
}

std::size_t HeapPeak::liveBytes() {
    return static_cast<std::size_t>(g_live.load());
}

} // namespace qel::bench
