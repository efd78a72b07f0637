// How much of the machine a run may use.
#pragma once

#include <cstddef>

namespace sprite2bmp {

/// The processors this process may run on (its affinity, as `taskset` sets it); at least 1.
std::size_t UsableProcessorCount();

}  // namespace sprite2bmp
