// Saves a frame as a BMP file.
#pragma once

#include "image/frame.h"
#include "stream/file_name.h"
#include "stream/file_system.h"

namespace sprite2bmp {

/// Creates or replaces `name` and writes the frame to it with one call; a frame with a zero side
/// gives an empty file. Throws EFCreateError, or EWriteError when fewer bytes were stored (the
/// partial file stays).
void SaveBmp(const Frame& frame, FileSystem& fs, const FileName& name);

}  // namespace sprite2bmp
