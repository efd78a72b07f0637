/*
 * Cuts a command line into arguments in one pass, in which quotes only switch whether blanks
 * separate.
 */
#include "cli/command_line_split.h"

namespace sprite2bmp {
namespace {

bool IsBlank(FileNameChar c) { return c >= 1 && c <= 32; }

}  // namespace

std::vector<FileName> SplitCommandLine(std::basic_string_view<FileNameChar> line) {
  std::vector<FileName> arguments;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    FileName argument;
    bool quoted = false;
    // Quotes may open and close in the middle of an argument: a" "b comes out as one argument of
    // three characters.
    for (; at < line.size() && (quoted || !IsBlank(line[at])); ++at) {
      if (line[at] == '"') {
        quoted = !quoted;
      } else {
        argument += line[at];
      }
    }
    if (!argument.empty()) arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace sprite2bmp
