// Failures of the file layer, caught for a test to look at.
#pragma once

#include <optional>

#include "io/io_error.h"

namespace sprite2bmp::test_support {

/// Runs `action` and returns the IoError it threw, or nothing when it threw none.
template <typename Action>
std::optional<IoError> CaughtIoError(Action&& action) {
  try {
    action();
  } catch (const IoError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace sprite2bmp::test_support
