// Builds archive and palette files from images: the reader's inverse, kept obviously simple.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/color_table.h"

namespace sprite2bmp::test_support {

using Bytes = std::vector<std::uint8_t>;

struct ArchiveImage {
  ArchiveImage(std::uint8_t x, std::uint8_t y, std::uint8_t width, std::uint8_t height, Bytes data,
               std::optional<std::uint32_t> offset = std::nullopt)
      : x(x), y(y), width(width), height(height), data(std::move(data)), offset(offset) {}

  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  Bytes data;  // stored indices or run-length items, exactly as they go on file
  /// Where the data says it lies; by default right after the previous image's data.
  std::optional<std::uint32_t> offset;
};

/// Header, index, then every image's data in order (images with an explicit offset add no data).
Bytes BuildArchive(std::uint8_t frame_width, std::uint8_t frame_height,
                   const std::vector<ArchiveImage>& images);

/// `count` images of one pixel each, image i of colour index i at column i % 3 of row `row`.
std::vector<ArchiveImage> OnePixelImages(std::size_t count, std::uint8_t row = 0);

/// A full-length palette file (2058 bytes) whose entry i holds `colors[i]`; the preamble and
/// the ignored bytes are filled with noise so that reading them would show.
Bytes BuildPalette(const ColorTable& colors);

/// Palette files for a table: both halves come from one file of the whole table.
ColorTable DistinctColors();

}  // namespace sprite2bmp::test_support
