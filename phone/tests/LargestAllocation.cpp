/*
 * Replaces the global operator new, which raises g_largestAllocation whenever a request exceeds
 * it, retrying if another thread updated it first.
 */
#include "LargestAllocation.h"
#include <cstdlib>
#include <new>

std::atomic<size_t> g_largestAllocation{0};

void* operator new(size_t n)
{
    size_t seen = g_largestAllocation.load();
    while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
