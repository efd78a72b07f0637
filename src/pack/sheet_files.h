// A sprite sheet's files for packing: its description, the other pages' and their pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "image/frame_pixels.h"
#include "io/file_name.h"
#include "io/file_system.h"
#include "pack/sheet_reader.h"

namespace sprite2bmp {

struct LoadedSheet {
  std::vector<FileName> descriptions;  // per page, its JSON file
  std::vector<SheetPage> pages;
  std::vector<FramePixels> pictures;  // per page
  std::vector<SheetFrameRef> frames;  // in image order
  int width = 0;                      // the frame size
  int height = 0;
};

/// Reads the description `json`, then its picture (meta.image, beside it), then each page that
/// meta.related_multi_packs names and its picture. Throws IoError for a file that does not
/// open, PackError (naming the file) for anything that does not pack: see ParseSheetJson() and
/// OrderSheetFrames(), a picture that is no frame picture or has half-transparent pixels
/// without `alpha_threshold`, one of more than `max_pixels`, a cut outside its picture, and a
/// picture with covered pixels outside every cut (FindStrayPixels()), which would be lost.
LoadedSheet LoadSheet(FileSystem& fs, const FileName& json, int alpha_threshold,
                      std::uint64_t max_pixels);

}  // namespace sprite2bmp
