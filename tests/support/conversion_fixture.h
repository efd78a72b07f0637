// Runs whole conversions in memory and reads back what they wrote.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/convert_run.h"
#include "support/archive_builder.h"
#include "support/bmp_reader.h"
#include "support/caught_error.h"
#include "support/memory_file_system.h"

namespace sprite2bmp::test_support {

/// The options of a run that writes `format` (a sheet when `sheet`) on `processors` (0: as many
/// as this process may use).
inline ConversionOptions OptionsFor(ImageFormat format, std::size_t processors,
                                    bool sheet = false) {
  ConversionOptions options;
  options.format = format;
  options.processors = processors;
  options.sheet = sheet;
  return options;
}

/// "a.dat", "p", "p": the names InMemory() gives the archive and both palettes.
ConversionInputs InMemoryInputs();

/// A file system holding `archive` as "a.dat" and a palette file "p" of DistinctColors().
MemoryFileSystem InMemory(const Bytes& archive);

/// The same with a palette file "p" of `colors`.
MemoryFileSystem InMemory(const Bytes& archive, const ColorTable& colors);

/// The pictures of the first `count` outputs of `archive` (OutputName order). Throws
/// std::runtime_error naming the image when one is missing or is no well-formed BMP file.
std::vector<Picture> ReadOutputs(const MemoryFileSystem& fs, const FileName& archive,
                                 std::size_t count);

/// Converts `archive` (see InMemory()) and returns the picture of every image its header
/// announces. Throws std::runtime_error when an output is missing or malformed, or when the run
/// left any file besides the inputs and one output per image.
std::vector<Picture> ConvertArchiveBytes(const Bytes& archive);

/// ConvertArchiveBytes() of the archive built from `images`.
std::vector<Picture> ConvertImages(std::uint8_t frame_width, std::uint8_t frame_height,
                                   const std::vector<ArchiveImage>& images);

/// A picture drawn as text, top row first: '.' is the background, '0'-'9' and 'a'-'z' are the
/// colours of indices 0 to 35.
Picture Drawn(const std::vector<std::string>& rows);

/// A picture of the background alone.
Picture Background(int width, int height);

/// Shows a picture in the notation of Drawn() when a test fails ('?' for other colours).
void PrintTo(const Picture& picture, std::ostream* out);

}  // namespace sprite2bmp::test_support
