// The archive open in the page and its palettes, held in memory, with any image drawn on request
// exactly as a run through every image before it would draw it.
//
// The decoder carries its kept values from one image to the next, so image n decodes exactly only
// from the state the images before it left. A first pass parses images without drawing and keeps
// a copy of the decoder every kCheckpointEvery images; any image is then at most that many parses
// away, and memory stays small however many images the index claims.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "archive/input_warnings.h"
#include "archive/pixel_decoder.h"
#include "image/frame.h"
#include "image/index_frame.h"
#include "io/file_stream.h"
#include "io/memory_file.h"

namespace sprite2bmp {

using Bytes = std::vector<std::uint8_t>;

inline FileStream InMemory(Bytes bytes) {
  return FileStream(std::make_unique<MemoryFile>(std::move(bytes)));
}

class PageArchive {
 public:
  /// The palettes' bytes (first, second) and the archive's, under the files' names.
  PageArchive(InputNames names, std::array<Bytes, 2> palettes, Bytes archive);

  const InputNames& Names() const { return names_; }
  /// The palettes as read, for a packing run.
  const std::array<Bytes, 2>& PaletteBytes() const { return palette_bytes_; }
  const Palettes& LoadedPalettes() const { return palettes_; }
  const ColorTable& Colors() const { return palettes_.colors; }
  /// The archive's bytes, shared with any reader that needs a stream of its own.
  const std::shared_ptr<const Bytes>& ArchiveBytes() const { return archive_bytes_; }
  const ArchiveFacts& Facts() const { return facts_; }
  const ArchiveIndex& Index() const { return facts_.index; }
  std::size_t FrameArea() const {
    return static_cast<std::size_t>(Index().frame_width) *
           static_cast<std::size_t>(Index().frame_height);
  }

  /// Parses on until `count` images (at most all) have been passed once; returns how many have.
  std::size_t Scan(std::size_t count);

  /// Draws image n (below the image count) into `frame`, or its entries into `entries`.
  void Draw(std::size_t n, Frame& frame);
  void Draw(std::size_t n, IndexFrame& entries);

  /// The images --frames `text` takes from this archive, ascending (every one for an empty
  /// text, as without --frames); none, with what sprite2bmp says of the list or of --scale
  /// `scale` (without the program's name) in `error`, when it refuses either.
  std::optional<std::vector<std::size_t>> Chosen(const std::string& text, int scale,
                                                 std::string& error) const;

 private:
  static constexpr std::size_t kCheckpointEvery = 64;

  template <typename Picture>
  void DrawInto(std::size_t n, Picture& picture);
  // Passes image scanned_ without drawing it.
  void ScanOne();
  // Keeps the decoder as it stands before image scanned_ when that image begins a checkpoint.
  void KeepCheckpoint();

  InputNames names_;
  std::array<Bytes, 2> palette_bytes_;
  Palettes palettes_;
  PixelDecoder start_;    // as the first image finds it
  PixelDecoder scanner_;  // before image scanned_
  PixelDecoder cursor_;   // before image cursor_image_
  std::shared_ptr<const Bytes> archive_bytes_;
  FileStream archive_;
  ArchiveFacts facts_;
  std::vector<PixelDecoder> checkpoints_;  // [k]: before image k x kCheckpointEvery
  std::size_t scanned_ = 0;
  std::size_t cursor_image_ = 0;
};

}  // namespace sprite2bmp
