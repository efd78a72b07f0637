// The report printed when a run fails.
#pragma once

#include <string>

#include "io/io_error.h"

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

}  // namespace sprite2bmp
