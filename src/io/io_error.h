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
  kCreateFolder,  // the folder for the output files cannot be created
  kReplace,       // a finished file could not take the place of the one it replaces
};

/// A failed file operation and the file it concerned. The programs decide how to report it.
class IoError : public std::runtime_error {
 public:
  IoError(IoFailure failure, FileName name, std::string cause = {})
      : std::runtime_error("file operation failed"),
        failure_(failure),
        name_(std::move(name)),
        cause_(std::move(cause)) {}

  IoFailure failure() const { return failure_; }
  const FileName& name() const { return name_; }
  /// The system's reason in words, as FileSystem::LastFailureCause() gave it; may be empty.
  const std::string& cause() const { return cause_; }

 private:
  IoFailure failure_;
  FileName name_;
  std::string cause_;
};

}  // namespace sprite2bmp
