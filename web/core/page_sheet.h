// The sprite sheet of the archive open in the page, laid out and painted as the command line's
// --sheet does: every image is decoded in order once to measure its visible box, then
// LayOutSheet() places the boxes and the sheet's painter draws and encodes the picture.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/frame.h"
#include "image/pixel_box.h"
#include "page_archive.h"

namespace sprite2bmp {

class PageSheet {
 public:
  explicit PageSheet(PageArchive& archive) : archive_(archive) {}

  /// Decodes on in image order until `count` images (at most all) have their visible box
  /// measured; returns how many have.
  std::size_t Measure(std::size_t count);

  /// Once every image is measured, the sheet of the images --frames `frames` takes, as
  /// sprite2bmp --sheet --frames FRAMES --scale `scale` writes it: {"width", "height", "refusal":
  /// what sprite2bmp says of the list or of a sheet too large (null when neither), "image" and
  /// "description": the names of the two files}, and in `description` the text of STEM.json
  /// (left as it was when the list is refused). Empty before.
  std::string Layout(const std::string& frames, int scale, std::string& description) const;

  /// Makes in `png` the picture of the sheet that Layout(frames, scale) describes, as
  /// sprite2bmp --sheet writes it. False, and nothing made, before every image is measured, or
  /// when --frames or --scale would refuse what is given.
  bool Png(const std::string& frames, int scale, Bytes& png) const;

 private:
  PageArchive& archive_;
  Frame frame_;
  std::vector<PixelBox> visible_;  // per image, once measured
  std::size_t measured_ = 0;
};

}  // namespace sprite2bmp
