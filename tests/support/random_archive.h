// Archives of every shape the converter draws, for properties that must hold whatever an archive
// holds.
#pragma once

#include <cstdint>

#include "support/archive_builder.h"

namespace sprite2bmp::test_support {

struct RandomArchive {
  Bytes archive;
  /// The colour table, with entries that repeat and entries that are magenta.
  ColorTable colors{};
};

/// The same seed gives the same archive on every platform. Images are stored, run-length or
/// random bytes; they lie partly or wholly outside the frame, have rows longer and shorter than
/// their width and an extra row that draws, share data or point past the end, and the last one
/// may end early. Frames are up to 255 pixels wide, now and then with a side of 0.
RandomArchive MakeRandomArchive(std::uint32_t seed);

}  // namespace sprite2bmp::test_support
