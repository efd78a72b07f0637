// Reads the colour table from two palette files.
#pragma once

#include "formats/color.h"
#include "stream/file_name.h"
#include "stream/file_system.h"

namespace sprite2bmp {

/// Fills entries 0 to 127 from `first` and 128 to 255 from `second`. Entry i's red, green and
/// blue are the bytes at 11, 13 and 15 + 8 x i of its file. A byte past the end of a file leaves
/// its component as the entry before had it (0 before any byte). Throws EFOpenError; `second` is
/// not opened when `first` fails.
void LoadColorTable(FileSystem& fs, const FileName& first, const FileName& second,
                    TColorTable& table);

}  // namespace sprite2bmp
