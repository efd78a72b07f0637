// File names on Windows: UTF-16, shown in the console's code page.
#pragma once

#include <string>

#include "io/file_name.h"

namespace sprite2bmp {

/// `name` in the code page `code_page`. A character the code page cannot show becomes "?" (no
/// look-alike substitute, so a name is never shown as another, existing name); in UTF-8
/// (65001) every name is shown whole.
std::string EncodeForCodePage(const FileName& name, unsigned code_page);

/// The code page of the console that shows standard output; the system's ANSI code page when
/// the process has no console.
unsigned ReportCodePage();

/// The system's words for the error `code` (a GetLastError() value) in the report's code page,
/// without the closing full stop and line end.
std::string SystemMessage(unsigned long code);

}  // namespace sprite2bmp
