/*
 * Words the refusal of half-transparent pixels, with one form for a single pixel and another for
 * several.
 */
#include "engine/pack_error.h"

#include "io/number_text.h"

namespace sprite2bmp {

std::string PixelsText(std::size_t count) {
  return GroupedNumber(count) + (count == 1 ? " pixel" : " pixels");
}

// One pixel at (3, 4) gives "pixel (3, 4) is half-transparent"; 1,234 give "1,234 pixels are
// half-transparent, the first at (3, 4)".
std::string HalfTransparentText(const HalfTransparentPixels& half) {
  std::string first = "(";
  first.append(std::to_string(half.x)).append(", ").append(std::to_string(half.y)).append(")");
  std::string text = half.count == 1 ? std::string("pixel ") : PixelsText(half.count);
  text.append(half.count == 1 ? "" : " are half-transparent, the first at ").append(first);
  if (half.count == 1) text.append(" is half-transparent");
  text.append(
      " (alpha 1 to 254); nothing written (--alpha-threshold N: alpha below N "
      "uncovered, the rest opaque)");
  return text;
}

}  // namespace sprite2bmp
