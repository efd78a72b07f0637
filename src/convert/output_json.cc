#include "convert/output_json.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "cli/output_name.h"

namespace sprite2bmp {
namespace {

JsonValue SizeJson(int width, int height) {
  return JsonValue::Object().Set("w", std::int64_t{width}).Set("h", std::int64_t{height});
}

}  // namespace

std::string LastName(const FileName& name) {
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

JsonValue ColorTableJson(const ColorTable& colors) {
  JsonValue entries = JsonValue::Array();
  for (std::size_t i = 0; i < colors.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", unsigned{RedOf(colors[i])},
                  unsigned{GreenOf(colors[i])}, unsigned{BlueOf(colors[i])});
    entries.Append(
        JsonValue::Object().Set("index", static_cast<std::int64_t>(i)).Set("color", hex));
  }
  return entries;
}

std::string SheetJson(const FileName& archive, const FileName& sheet_name,
                      const ArchiveIndex& index, const std::vector<PixelBox>& visible,
                      const SheetLayout& layout, const std::vector<std::size_t>* images,
                      int scale) {
  JsonValue frames = JsonValue::Object();
  OutputNames names(archive, {}, ".png");
  const PixelBox whole{0, 0, index.frame_width, index.frame_height};
  const auto scaled = [scale](const PixelBox& box) {
    return BoxJson({box.left * scale, box.top * scale, box.right * scale, box.bottom * scale});
  };
  for (std::size_t n = 0; n < visible.size(); ++n) {
    frames.Set(LastName(names.For(images != nullptr ? (*images)[n] : n)),
               JsonValue::Object()
                   .Set("frame", scaled(layout.places[n]))
                   .Set("rotated", false)
                   .Set("trimmed", visible[n] != whole)
                   .Set("spriteSourceSize", scaled(visible[n]))
                   .Set("sourceSize", SizeJson(whole.right * scale, whole.bottom * scale)));
  }
  return JsonValue::Object()
      .Set("frames", std::move(frames))
      .Set("meta", JsonValue::Object()
                       .Set("image", LastName(sheet_name))
                       .Set("size", SizeJson(layout.width * scale, layout.height * scale))
                       .Set("format", "RGBA8888")
                       .Set("scale", std::to_string(scale)))
      .Text();
}

}  // namespace sprite2bmp
