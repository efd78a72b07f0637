// The conversion of one archive into BMP files.
#pragma once

#include "app/command_line.h"
#include "stream/file_system.h"

namespace sprite2bmp {

/// Reads the palettes (arguments 2 and 3), then the archive (argument 1), and saves every image
/// next to the archive. The first failure throws ConversionError; files saved before it stay.
void ConvertArchive(const CommandLine& arguments, FileSystem& fs);

}  // namespace sprite2bmp
