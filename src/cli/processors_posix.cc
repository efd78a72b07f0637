/*
 * Counts the processors in the process's affinity mask where CPU_COUNT is defined, and otherwise
 * falls back to the hardware's count, or 1 if unknown.
 */
#include <sched.h>

#include <thread>

#include "cli/processors.h"

namespace sprite2bmp {

std::size_t UsableProcessorCount() {
#ifdef CPU_COUNT
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
#endif
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

}  // namespace sprite2bmp
