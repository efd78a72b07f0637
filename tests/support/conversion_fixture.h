// Runs whole conversions in memory and reads back what they wrote.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "stream/memory_file_system.h"
#include "support/archive_builder.h"
#include "support/bmp_reader.h"

namespace sprite2bmp::testing {

/// Converts an archive "a.dat" built from `images`, with DistinctColors() in both palette files
/// "p", and returns the pictures of a_0.bmp, a_1.bmp, ... Fails the test on a malformed file.
std::vector<Picture> ConvertImages(std::uint8_t frame_width, std::uint8_t frame_height,
                                   const std::vector<ArchiveImage>& images);

/// A picture drawn as text, top row first: '.' is the background, '0'-'9' and 'a'-'z' are the
/// colours of indices 0 to 35.
Picture Drawn(const std::vector<std::string>& rows);

/// Shows a picture in the notation of Drawn() when a test fails ('?' for other colours).
void PrintTo(const Picture& picture, std::ostream* out);

}  // namespace sprite2bmp::testing
