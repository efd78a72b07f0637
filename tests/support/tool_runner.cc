/*
 * Builds one shell command, reads the program's output through a pipe until it ends, then turns
 * the wait status into an exit code.
 */
#include "support/tool_runner.h"

#include <sys/wait.h>

#include <cstdio>

namespace sprite2bmp::testing {

std::string RunTool(const std::filesystem::path& dir, const std::string& arguments, int& status) {
  // If cd fails, the program is skipped and status gets cd's nonzero code.
  const std::string command =
      "cd '" + dir.string() + "' && '" SPRITE2BMP_EXECUTABLE "' " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[256];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int raw = ::pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

}  // namespace sprite2bmp::testing
