// Runs the built program as a user would, from a folder of its own.
#pragma once

#include <filesystem>
#include <string>

namespace sprite2bmp::testing {

/// Runs `sprite2bmp ARGUMENTS` (given as shell words) in `dir` and returns what it wrote to
/// standard output; `status` gets its exit code, or -1 when it did not exit normally.
std::string RunTool(const std::filesystem::path& dir, const std::string& arguments, int& status);

}  // namespace sprite2bmp::testing
