// A sprite sheet's files for packing: its description, the other pages' and their pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/frame_pixels.h"
#include "io/file_name.h"
#include "io/file_system.h"
#include "sheet/sheet_reader.h"

namespace sprite2bmp {

/// Each frame's cut pixels, kept as a page's rows pass until the frame is packed: in a scratch
/// file (FileSystem::CreateScratch()), or in memory where there is none.
class SheetCuts {
 public:
  SheetCuts(FileSystem& fs, const FileName& beside) : fs_(&fs), beside_(beside) {}

  /// Keeps `bytes`; returns where they are.
  std::uint64_t Put(std::span<const std::uint8_t> bytes);
  /// Fills `out` with the bytes kept at `at`.
  void Get(std::uint64_t at, std::span<std::uint8_t> out);

 private:
  FileSystem* fs_;
  FileName beside_;
  std::unique_ptr<File> file_;
  bool no_scratch_ = false;
  std::vector<std::uint8_t> memory_;
  std::uint64_t size_ = 0;
};

/// A page's picture as its pass left it.
struct SheetPicture {
  int width = 0;
  int height = 0;
  std::vector<Color> palette;  // an indexed picture's
  /// Per frame of the page (in the order of SheetPage::frames), where its cut is kept.
  std::vector<std::uint64_t> cuts;
  StrayPixels stray;
};

struct LoadedSheet {
  std::vector<FileName> descriptions;  // per page, its JSON file
  std::vector<SheetPage> pages;
  std::vector<SheetPicture> pictures;  // per page
  std::vector<SheetFrameRef> frames;   // in image order
  int width = 0;                       // the frame size
  int height = 0;
  std::unique_ptr<SheetCuts> cuts;

  /// The frame `ref` as cut from its page's picture: see PlaceSheetCut().
  void Cut(const SheetFrameRef& ref, FramePixels& out);
};

/// Reads the description `json`, then its picture (meta.image, beside it), then each page that
/// meta.related_multi_packs names and its picture. A PNG picture that is not interlaced is read
/// a row at a time (ReadPngRows()), each frame's cut kept in SheetCuts as its last row passes;
/// any other picture, and one the row reader declines, is read whole. Throws IoError for a file
/// that does not open, PackError (naming the file) for anything that does not pack: see
/// ParseSheetJson() and OrderSheetFrames(), a picture that is no frame picture or has
/// half-transparent pixels without `alpha_threshold`, one of more than `max_pixels`, a cut
/// outside its picture, and a picture with covered pixels outside every cut
/// (StrayPixelFinder), which would be lost.
LoadedSheet LoadSheet(FileSystem& fs, const FileName& json, int alpha_threshold,
                      std::uint64_t max_pixels);

}  // namespace sprite2bmp
