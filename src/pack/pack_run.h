// Packing frames into an archive: the way back from the files the converter writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "io/file_name.h"
#include "io/file_system.h"

namespace sprite2bmp {

/// What one packing run reads and writes.
struct PackInputs {
  FileName archive;
  FileName first_palette;
  FileName second_palette;
  /// The frames in image order; when empty, the files the converter writes for `archive`
  /// (OutputNames): STEM_0.bmp, STEM_1.bmp, ... (STEM_N.png where no BMP of that number
  /// exists) up to the first number with neither.
  std::vector<FileName> frames;
  /// Where those files are looked for; empty: beside the archive.
  FileName input_folder;
  /// A colour that no palette entry has takes the nearest entry instead of failing the run.
  bool nearest = false;
  /// Threads that decode, match and encode frames; 0: one per usable processor.
  std::size_t processors = 0;
};

struct PackSummary {
  std::size_t frames = 0;
  int width = 0;  // the frame size
  int height = 0;
  std::uint64_t bytes = 0;  // the archive's size
  /// Pixels whose colour `nearest` changed.
  std::size_t changed_pixels = 0;
};

/// A run that failed; what() is the message for the user, naming the file concerned.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the first palette, then the second, then every frame in order, and only then writes
/// the archive: to a temporary file beside it, renamed over it once complete. A file that does
/// not open or write throws IoError, any other fault PackError; either leaves the archive as it
/// was, without a temporary file.
PackSummary PackArchive(const PackInputs& inputs, FileSystem& fs);

}  // namespace sprite2bmp
