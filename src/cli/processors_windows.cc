/*
 * Counts the set bits of the process's affinity mask, so 0x0F gives 4; a failed call or an empty
 * mask gives 1.
 */
#include <windows.h>

#include <bit>
#include <cstdint>

#include "cli/processors.h"

namespace sprite2bmp {

std::size_t UsableProcessorCount() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) ||
      process_mask == 0) {
    return 1;
  }
  return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
}

}  // namespace sprite2bmp
