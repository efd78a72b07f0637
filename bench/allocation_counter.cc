/*
 * Replaces the global operator new and delete with malloc and free, adding one to a shared counter
 * on each request, even one that then throws.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t allocations = 0;  // the benchmarks run on one thread
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like a failure here.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace sprite2bmp::bench {

std::size_t AllocationCount() { return allocations; }

}  // namespace sprite2bmp::bench
