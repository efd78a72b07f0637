// The bmp2sprite program behind its thin main(): options, packing, and what it says.
#pragma once

#include <vector>

#include "cli/console.h"
#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// Exit codes: 0 done, 1 failed (the archive unchanged), 2 a usage error (nothing opened).
int RunBmp2sprite(const std::vector<FileName>& arguments, FileSystem& fs, Console& console);

}  // namespace sprite2bmp
