// The command line as one string, as Windows hands it over.
#pragma once

#include <string_view>
#include <vector>

#include "io/file_name.h"

namespace sprite2bmp {

/// Splits `line` into arguments, the program's name first. Blanks (the characters 1 to 32)
/// separate arguments; a pair of double quotes groups blanks into an argument and is removed;
/// there is no escape character, so `"C:\a b\"` is one argument ending in a backslash; an
/// argument that comes out empty (an empty pair of quotes) is dropped, and the ones after it
/// move up. A quote left open runs to the end of the line.
std::vector<FileName> SplitCommandLine(std::basic_string_view<FileNameChar> line);

}  // namespace sprite2bmp
