// The failures of the file layer that end a run.
#pragma once

#include <stdexcept>
#include <string>

#include "io/file_name.h"

namespace sprite2bmp {

/// What the file layer could not do.
enum class IoFailure {
  kOpenInput,     // an input file does not open for reading
  kCreateOutput,  // an output file cannot be created or emptied
  kWrite,         // fewer bytes reached an output file than were written
  kClose,         // closing an output file reported lost data
  kReplace,       // a finished file could not take the place of the one it replaces
};

/// A failed file operation and the file it concerned. The programs decide how to report it.
class IoError : public std::runtime_error {
 public:
  IoError(IoFailure failure, FileName name)
      : std::runtime_error("file operation failed"), failure_(failure), name_(std::move(name)) {}

  IoFailure failure() const { return failure_; }
  const FileName& name() const { return name_; }

 private:
  IoFailure failure_;
  FileName name_;
};

}  // namespace sprite2bmp
