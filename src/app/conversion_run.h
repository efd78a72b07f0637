// The conversion of one archive into BMP files.
#pragma once

#include <cstddef>

#include "app/command_line.h"
#include "app/processors.h"
#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// The files one conversion reads.
struct ConversionInputs {
  FileName archive;
  FileName first_palette;
  FileName second_palette;

  /// ARCHIVE PALETTE1 PALETTE2; missing ones are empty names, later ones are ignored.
  static ConversionInputs FromCommandLine(const CommandLine& arguments) {
    return {arguments.Argument(0), arguments.Argument(1), arguments.Argument(2)};
  }
};

/// Opens and reads the first palette, then the second, then the archive, and saves every image
/// next to the archive in image order. The first failure throws IoError; files saved before it
/// stay, and none after it is created. With more than one processor, images are decoded on a
/// thread of their own ahead of the writing.
void ConvertArchive(const ConversionInputs& inputs, FileSystem& fs,
                    std::size_t processors = UsableProcessorCount());

}  // namespace sprite2bmp
