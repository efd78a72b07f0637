// The JSON that sprite2bmp writes beside its images, and the pieces the manifest shares with it.
// Free of files, so that the page's core gives the very same text.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/color_table.h"
#include "engine/json_value.h"
#include "image/pixel_box.h"
#include "io/file_name.h"
#include "sheet/sheet_layout.h"

namespace sprite2bmp {

/// {"x", "y", "w", "h"} of the box.
JsonValue BoxJson(const PixelBox& box);

/// The sheet's description in the "JSON hash" form of sprite-sheet packers: per image, keyed by
/// its single PNG file's name, where it lies on the sheet and where its trimmed box lies in the
/// frame; an image without visible pixels has empty boxes. `visible` and the layout's places
/// are those of images 0, 1, 2, ..., or when given, of the image numbers in `images`. With a
/// `scale` over 1 the sheet is drawn that many times larger: every size and place is too, and
/// "meta" says the scale.
std::string SheetJson(const FileName& archive, const FileName& sheet_name,
                      const ArchiveIndex& index, const std::vector<PixelBox>& visible,
                      const SheetLayout& layout, const std::vector<std::size_t>* images = nullptr,
                      int scale = 1);

/// One page's description when the images lie on several sheets: SheetJson()'s form, where
/// `visible[k]` is image `images[k]`'s box; the pictures `pictures` (positions k, rising) lie
/// at `layout.places`, the images without visible pixels are listed too when `with_empty`, and
/// `meta.related_multi_packs` names the other pages' JSON files.
std::string PageJson(const FileName& archive, const FileName& page_name, const ArchiveIndex& index,
                     const std::vector<PixelBox>& visible, const std::vector<std::size_t>& images,
                     const std::vector<std::size_t>& pictures, const SheetLayout& layout,
                     bool with_empty, const std::vector<FileName>& related, int scale);

}  // namespace sprite2bmp
