// The sprite2bmp program behind its thin main(): the classic run, many archives, listings.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/console.h"
#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// Exit codes: 0 done, 1 a file failed or --strict refused, 2 a usage error (nothing opened;
/// for --frames past an archive's last image, only what tells its image count).
/// `module_name` goes into failure reports; the progress line waits `progress_delay`.
int RunSprite2bmp(const std::vector<FileName>& arguments, FileSystem& fs, Console& console,
                  const std::string& module_name,
                  std::chrono::milliseconds progress_delay = std::chrono::seconds(1));

}  // namespace sprite2bmp
