// The command line as the tool sees it.
#pragma once

#include <cstddef>
#include <vector>

#include "stream/file_name.h"

namespace sprite2bmp {

class CommandLine {
 public:
  /// `arguments` without the program's own name.
  explicit CommandLine(std::vector<FileName> arguments) : arguments_(std::move(arguments)) {}

  /// The argument at `position`, counted from 1; empty when there are fewer.
  FileName CommandArgument(std::size_t position) const {
    return position >= 1 && position <= arguments_.size() ? arguments_[position - 1] : FileName{};
  }

  std::size_t Count() const { return arguments_.size(); }

 private:
  std::vector<FileName> arguments_;
};

}  // namespace sprite2bmp
