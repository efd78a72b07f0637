// The page reads a sheet's picture whole: its inflater is pako's, which image/zlib_checks.h's
// page form hands the whole image data at once, so there is no stream to read rows from.
#include "image/png_rows.h"

namespace sprite2bmp {

HalfTransparentPixels ReadPngRows(const ReadBytes&, int, std::uint64_t, PictureRows&) {
  throw PngRowsDeclined("the page reads pictures whole");
}

}  // namespace sprite2bmp
