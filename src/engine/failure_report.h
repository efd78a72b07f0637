// The report printed when a run fails.
#pragma once

#include <string>

#include "io/io_error.h"
#include "io/run_inputs.h"

namespace sprite2bmp {

/// The longest report, line end excluded; longer ones are cut at the end.
inline constexpr std::size_t kMaxReportLength = 1023;

/// "Exception <kind> in module <module> at <location>.\n<message>.\r\n"
std::string FailureReport(const IoError& error, const std::string& module_name);

/// The failure in words, for standard error: "cannot open palette 'low.pal': No such file or
/// directory". `input_kind` says what an input that does not open is ("palette", "archive").
std::string FailureMessage(const IoError& error, const std::string& input_kind);

/// A failure to replace a file with a new one written beside it, for standard error: "cannot
/// write the new 'walk.dat': No space left on device; 'walk.dat' is unchanged".
std::string ReplaceFailureMessage(const IoError& error);

/// Why `output` is not written, in words after its quoted name: "'walk_3.bmp' is an input of
/// this run", "... is a symbolic link", "... is a folder", "... is a FIFO, device or socket, not a
/// file"; empty for OutputObstacle::Kind::kNone.
std::string OutputObstacleText(const FileName& output, const OutputObstacle& obstacle);

/// "'x.pal' is a FIFO, device or socket, not a file" for an input of kind `kind` (InputKind())
/// that opening might wait on for ever; empty for any other kind.
std::string InputKindText(const FileName& input, FileFacts::Kind kind);

/// The report and message of a run that ran out of memory: "Exception EOutOfMemory in module
/// <module> at 00401D10.\nOut of memory.\r\n".
std::string OutOfMemoryReport(const std::string& module_name);

}  // namespace sprite2bmp
