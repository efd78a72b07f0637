// The conversion of one archive into BMP files.
#pragma once

#include "app/command_line.h"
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
/// stay.
void ConvertArchive(const ConversionInputs& inputs, FileSystem& fs);

}  // namespace sprite2bmp
