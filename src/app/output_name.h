// Names of the BMP files written for an archive.
#pragma once

#include <cstddef>

#include "stream/file_name.h"

namespace sprite2bmp {

/// The archive name with its extension replaced by "_<image>.bmp": the extension starts at the
/// last "." that comes after every "/", "\" and ":"; without one the suffix is appended.
FileName OutputName(const FileName& archive, std::size_t image);

}  // namespace sprite2bmp
