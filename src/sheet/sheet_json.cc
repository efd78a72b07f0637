/*
 * Builds the JSON text that describes a sprite sheet, either one sheet or one page of several.
 * SheetJson() and PageJson() walk the images in order, have AddFrame() add an entry under each
 * listed image's PNG name, and close with the block from MetaJson(). Boxes are scaled by their
 * edges first and then turned into place and size by BoxJson().
 */
#include "sheet/sheet_json.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/output_name.h"
#include "sheet/sheet_keys.h"

namespace sprite2bmp {
namespace {

JsonValue SizeJson(int width, int height) {
  return JsonValue::Object()
      .Set(sheet_keys::kW, std::int64_t{width})
      .Set(sheet_keys::kH, std::int64_t{height});
}

}  // namespace

// The folders are those of this system: on POSIX "a:b.png" and "a\\b.png" are names of files.
JsonValue BoxJson(const PixelBox& box) {
  return JsonValue::Object()
      .Set(sheet_keys::kX, std::int64_t{box.left})
      .Set(sheet_keys::kY, std::int64_t{box.top})
      .Set(sheet_keys::kW, std::int64_t{box.Width()})
      .Set(sheet_keys::kH, std::int64_t{box.Height()});
}

namespace {

// The boxes of a sheet drawn `scale` times larger.
JsonValue ScaledBoxJson(const PixelBox& box, int scale) {
  // Scaling the edges scales the size as well: {2, 3, 10, 8} at scale 2 becomes {4, 6, 20, 16},
  // written as x 4, y 6, w 16, h 10.
  return BoxJson({box.left * scale, box.top * scale, box.right * scale, box.bottom * scale});
}

// Image `n`'s frame: its visible box `visible` lies at `at` on the sheet. Each image's file name
// is its own, so no key is set twice.
void AddFrame(JsonValue& frames, OutputNames& names, const ArchiveIndex& index, std::size_t n,
              const PixelBox& visible, const PixelBox& at, int scale) {
  const PixelBox whole{0, 0, index.frame_width, index.frame_height};
  // "trimmed" compares the unscaled boxes: in a 64 x 64 frame a visible box of {0, 0, 64, 64}
  // gives false and {8, 0, 64, 64} gives true.
  frames.SetNew(
      LastName(names.For(n)),
      JsonValue::Object()
          .Set(sheet_keys::kFrame, ScaledBoxJson(at, scale))
          .Set(sheet_keys::kRotated, false)
          .Set(sheet_keys::kTrimmed, visible != whole)
          .Set(sheet_keys::kSpriteSourceSize, ScaledBoxJson(visible, scale))
          .Set(sheet_keys::kSourceSize, SizeJson(whole.right * scale, whole.bottom * scale)));
}

JsonValue MetaJson(const FileName& sheet_name, const SheetLayout& layout, int scale) {
  // The image is named without its folder, so the picture has to lie beside the description, where
  // LoadSheet() looks for it. The scale is written as a string, "2" and not 2.
  return JsonValue::Object()
      .Set(sheet_keys::kImage, LastName(sheet_name))
      .Set(sheet_keys::kSize, SizeJson(layout.width * scale, layout.height * scale))
      .Set(sheet_keys::kFormat, "RGBA8888")
      .Set(sheet_keys::kScale, std::to_string(scale));
}

}  // namespace

std::string SheetJson(const FileName& archive, const FileName& sheet_name,
                      const ArchiveIndex& index, const std::vector<PixelBox>& visible,
                      const SheetLayout& layout, const std::vector<std::size_t>* images,
                      int scale) {
  JsonValue frames = JsonValue::Object();
  OutputNames names(archive, {}, ".png");
  for (std::size_t k = 0; k < visible.size(); ++k) {
    // k is the position in `visible` and in the places, not the image number: with images {4, 7},
    // k = 1 is named as image 7.
    AddFrame(frames, names, index, images != nullptr ? (*images)[k] : k, visible[k],
             layout.places[k], scale);
  }
  return JsonValue::Object()
      .Set(sheet_keys::kFrames, std::move(frames))
      .Set(sheet_keys::kMeta, MetaJson(sheet_name, layout, scale))
      .Text();
}

std::string PageJson(const FileName& archive, const FileName& page_name, const ArchiveIndex& index,
                     const std::vector<PixelBox>& visible, const std::vector<std::size_t>& images,
                     const std::vector<std::size_t>& pictures, const SheetLayout& layout,
                     bool with_empty, const std::vector<FileName>& related, int scale) {
  JsonValue frames = JsonValue::Object();
  OutputNames names(archive, {}, ".png");
  std::size_t next = 0;
  for (std::size_t k = 0; k < visible.size(); ++k) {
    // The places go by position in `pictures`, not by k: with pictures {1, 3}, k = 1 takes
    // places[0] and k = 3 takes places[1]. One forward index is enough only because `pictures`
    // rises; a number out of order would never match, and the pictures after it would be left out
    // too.
    if (next < pictures.size() && pictures[next] == k) {
      AddFrame(frames, names, index, images[k], visible[k], layout.places[next++], scale);
    } else if (with_empty && visible[k].Empty()) {
      AddFrame(frames, names, index, images[k], visible[k], PixelBox{}, scale);
    }
  }
  JsonValue others = JsonValue::Array();
  for (const FileName& name : related) others.Append(LastName(name));
  return JsonValue::Object()
      .Set(sheet_keys::kFrames, std::move(frames))
      .Set(
          sheet_keys::kMeta,
          MetaJson(page_name, layout, scale).Set(sheet_keys::kRelatedMultiPacks, std::move(others)))
      .Text();
}

}  // namespace sprite2bmp
