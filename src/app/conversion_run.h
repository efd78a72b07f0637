// The conversion of one archive into BMP files.
#pragma once

#include <cstdint>
#include <functional>

#include "app/command_line.h"
#include "archive/archive_index.h"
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

/// What a conversion knows once it has read its inputs and before it writes anything.
struct InputFacts {
  std::int64_t first_palette_size = 0;
  std::int64_t second_palette_size = 0;
  std::int64_t archive_size = 0;
  const ArchiveIndex& index;
};

/// How a conversion writes. The defaults give the classic run.
struct ConversionOptions {
  /// The folder that receives the images (created with its parents when missing); empty: next
  /// to the archive.
  FileName output_folder;
  /// Looks at the inputs before anything is written; returning false ends the run there.
  std::function<bool(const InputFacts&)> check_inputs;
};

/// Opens and reads the first palette, then the second, then the archive, and saves every image
/// next to the archive (or in the output folder) in image order. The first failure throws
/// IoError; files saved before it stay. False when `options.check_inputs` stopped the run before
/// anything was written.
bool ConvertArchive(const ConversionInputs& inputs, FileSystem& fs,
                    const ConversionOptions& options = {});

}  // namespace sprite2bmp
