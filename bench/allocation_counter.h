// Counts the program's calls to operator new, so that benchmarks can report allocations.
#pragma once

#include <cstddef>

namespace sprite2bmp::bench {

/// Calls to operator new since the program started.
std::size_t AllocationCount();

}  // namespace sprite2bmp::bench
