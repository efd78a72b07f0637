// Frames from a sprite sheet: the JSON-hash description that sprite2bmp writes beside a sheet
// picture, read back. Free of files, so that the page's core can call it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/frame_pixels.h"
#include "image/pixel_box.h"

namespace sprite2bmp {

/// A description that cannot be packed; what() says why, naming the entry concerned.
class SheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One image of a sheet: its number (from its name, "STEM_N.png"), the box cut from the
/// picture and the place in the frame where the cut goes; both empty for an image without
/// visible pixels.
struct SheetFrame {
  std::size_t number = 0;
  std::string name;
  PixelBox cut;
  PixelBox place;
};

/// One sheet's description.
struct SheetPage {
  std::string image;                 // meta.image: the picture, beside the description
  std::vector<std::string> related;  // meta.related_multi_packs: the other pages' descriptions
  int frame_width = -1;              // every entry's sourceSize; -1 without entries
  int frame_height = -1;
  std::vector<SheetFrame> frames;  // in the order of their numbers
};

/// Parses a JSON-hash description. Refuses (SheetError) what does not read as frames: no
/// "frames" object or "meta.image", an entry without a number in its name or a number twice,
/// a field missing or not a whole number, `rotated`, a cut whose size is not its place's, a
/// place outside the frame, entries of different `sourceSize`, frames larger than an archive
/// holds, and a `meta.scale` other than 1.
SheetPage ParseSheetJson(std::span<const std::uint8_t> text);

/// The frames of all pages in number order, which must run 0, 1, 2, ... without a gap and with
/// one frame size; refuses otherwise. Each is {page, frame}.
struct SheetFrameRef {
  std::size_t page = 0;
  const SheetFrame* frame = nullptr;
};
std::vector<SheetFrameRef> OrderSheetFrames(const std::vector<SheetPage>& pages);

/// Refuses a cut of `frame` that does not lie inside a picture of the size given.
void CheckCutWithin(const SheetFrame& frame, int picture_width, int picture_height);

/// Frame `frame` of a sheet whose frames are `width` x `height`: the pixels of its cut (row by
/// row, `frame.cut.Width()` a row) and, for a picture with a palette, their entries, placed at
/// `frame.place`, uncovered elsewhere. An indexed picture gives an indexed frame with its
/// palette.
void PlaceSheetCut(std::span<const Color> pixels, std::span<const std::uint8_t> entries,
                   const std::vector<Color>& palette, const SheetFrame& frame, int width,
                   int height, FramePixels& out);

/// The covered pixels of a page's picture that no frame's cut takes, which packing would drop.
struct StrayPixels {
  std::uint64_t count = 0;
  int x = 0;  // the first, row by row from the top left
  int y = 0;
  /// The frames whose cuts lie nearest to the first runs of them (at most three, first found
  /// first; frames without a cut are never near), and whether more were near.
  std::vector<std::string> near;
  bool more_near = false;
};

/// Finds them as the picture's rows pass, from the top, in one pass.
class StrayPixelFinder {
 public:
  /// `page` must outlive the finder.
  StrayPixelFinder(const SheetPage& page, int picture_width);
  /// Row `y` of the picture, each row once, in order.
  void Row(int y, std::span<const Color> row);
  const StrayPixels& Found() const { return stray_; }

 private:
  struct Edge {
    int row;
    int change;
    const PixelBox* cut;
  };
  const SheetPage& page_;
  std::vector<Edge> edges_;
  std::vector<std::uint32_t> covering_;  // per column, the cuts that cover the current row
  std::size_t next_ = 0;
  int runs_ = 0;
  StrayPixels stray_;
};

}  // namespace sprite2bmp
