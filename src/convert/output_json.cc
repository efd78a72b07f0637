/*
 * Builds the JSON text that describes a sprite sheet: "frames" has an entry for each placed image,
 * keyed by file name, and "meta" describes the sheet picture. A single sheet and one page of
 * several share the frame builder and differ in the function they pass it, which maps an image
 * number to its box on the sheet or to nothing. Names are written without their folders.
 */
#include "convert/output_json.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "cli/output_name.h"

namespace sprite2bmp {
namespace {

JsonValue SizeJson(int width, int height) {
  return JsonValue::Object().Set("w", std::int64_t{width}).Set("h", std::int64_t{height});
}

}  // namespace

std::string LastName(const FileName& name) {
  // The 0 ends the list, since find_last_of() reads it as a C string.
  const FileNameChar separators[] = {'\\', ':', '/', 0};
  const auto last = name.find_last_of(separators);
  return FileNameToUtf8(last == FileName::npos ? name : name.substr(last + 1));
}

JsonValue BoxJson(const PixelBox& box) {
  return JsonValue::Object()
      .Set("x", std::int64_t{box.left})
      .Set("y", std::int64_t{box.top})
      .Set("w", std::int64_t{box.Width()})
      .Set("h", std::int64_t{box.Height()});
}

namespace {

// The frames of images `place` gives a box to (empty: no frame), in image order.
template <typename PlaceOf>
JsonValue FramesJson(const FileName& archive, const ArchiveIndex& index,
                     const std::vector<PixelBox>& visible, PlaceOf place) {
  JsonValue frames = JsonValue::Object();
  OutputNames names(archive, {}, ".png");
  const PixelBox whole{0, 0, index.frame_width, index.frame_height};
  for (std::size_t n = 0; n < visible.size(); ++n) {
    // Asked once for each image, in rising order; PageJson() counts on that.
    const std::optional<PixelBox> at = place(n);
    if (!at) continue;
    frames.Set(LastName(names.For(n)), JsonValue::Object()
                                           .Set("frame", BoxJson(*at))
                                           .Set("rotated", false)
                                           .Set("trimmed", visible[n] != whole)
                                           .Set("spriteSourceSize", BoxJson(visible[n]))
                                           .Set("sourceSize", SizeJson(whole.right, whole.bottom)));
  }
  return frames;
}

JsonValue MetaJson(const FileName& sheet_name, const SheetLayout& layout) {
  return JsonValue::Object()
      .Set("image", LastName(sheet_name))
      .Set("size", SizeJson(layout.width, layout.height))
      .Set("format", "RGBA8888")
      .Set("scale", "1");
}

}  // namespace

std::string SheetJson(const FileName& archive, const FileName& sheet_name,
                      const ArchiveIndex& index, const std::vector<PixelBox>& visible,
                      const SheetLayout& layout) {
  // Places are indexed by image number here, so the layout needs one for each image, empty ones
  // included.
  return JsonValue::Object()
      .Set("frames", FramesJson(archive, index, visible,
                                [&](std::size_t n) { return std::optional(layout.places[n]); }))
      .Set("meta", MetaJson(sheet_name, layout))
      .Text();
}

std::string PageJson(const FileName& archive, const FileName& page_name, const ArchiveIndex& index,
                     const std::vector<PixelBox>& visible, const std::vector<std::size_t>& pictures,
                     const SheetLayout& layout, bool with_empty,
                     const std::vector<FileName>& related) {
  // Position in both `pictures` and the layout's places, which run in parallel: with pictures {2,
  // 5}, image 2 takes places[0] and image 5 places[1]. The numbers must rise; with {5, 2}, image 2
  // would be passed over before its turn and get no frame.
  std::size_t next = 0;
  JsonValue frames =
      FramesJson(archive, index, visible, [&](std::size_t n) -> std::optional<PixelBox> {
        if (next < pictures.size() && pictures[next] == n) return layout.places[next++];
        // Gives images that show nothing an entry with a default box; those with pixels that are
        // not in `pictures` get none.
        if (with_empty && visible[n].Empty()) return PixelBox{};
        return std::nullopt;
      });
  JsonValue others = JsonValue::Array();
  for (const FileName& name : related) others.Append(LastName(name));
  return JsonValue::Object()
      .Set("frames", std::move(frames))
      .Set("meta", MetaJson(page_name, layout).Set("related_multi_packs", std::move(others)))
      .Text();
}

}  // namespace sprite2bmp
