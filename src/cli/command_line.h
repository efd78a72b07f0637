// The command line as the tool sees it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/file_name.h"

namespace sprite2bmp {

class CommandLine {
 public:
  /// `arguments` without the program's own name.
  explicit CommandLine(std::vector<FileName> arguments) : arguments_(std::move(arguments)) {}

  /// The argument at `index`, counted from 0; empty when there are fewer.
  FileName Argument(std::size_t index) const {
    return index < arguments_.size() ? arguments_[index] : FileName{};
  }

  std::size_t Count() const { return arguments_.size(); }

 private:
  std::vector<FileName> arguments_;
};

/// What a command line of the three operands ARCHIVE PALETTE1 PALETTE2 lacks when it gives only
/// `given` (fewer than three) of them: "missing PALETTE1 and PALETTE2".
inline std::string MissingOperands(std::size_t given) {
  const char* const missing[] = {"ARCHIVE, PALETTE1 and PALETTE2", "PALETTE1 and PALETTE2",
                                 "PALETTE2"};
  return std::string("missing ") + missing[given];
}

}  // namespace sprite2bmp
