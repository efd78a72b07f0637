// The report printed when a run fails.
#pragma once

#include <string>

#include "io/io_error.h"

namespace sprite2bmp {

/// The longest report, line end excluded; longer ones are cut at the end.
inline constexpr std::size_t kMaxReportLength = 1023;

/// "Exception <kind> in module <module> at <location>.\n<message>.\r\n"
std::string FailureReport(const IoError& error, const std::string& module_name);

}  // namespace sprite2bmp
