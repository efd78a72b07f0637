/*
 * Writes the frame's stored bytes, already a complete BMP file, to the output unchanged, and turns
 * each failed step into a ConversionError that names it.
 */
#include "image/bmp_writer.h"

#include "stream/error.h"

namespace sprite2bmp {

void SaveBmp(const Frame& frame, FileSystem& fs, const FileName& name) {
  const auto file = fs.CreateOrReplace(name);
  if (!file) {
    throw ConversionError(ErrorKind::EFCreateError, "Cannot create file " + NameForReport(name),
                          FailureSite::kCreateOutput);
  }
  const auto bytes = frame.BmpFile();
  if (file->Write(bytes.data(), bytes.size()) != bytes.size()) {
    // The result of this close is dropped: the short write is the failure reported.
    file->Close();
    throw ConversionError(ErrorKind::EWriteError, "Stream write error", FailureSite::kWriteOutput);
  }
  if (!file->Close()) {
    throw ConversionError(ErrorKind::EWriteError, "Stream write error", FailureSite::kCloseOutput);
  }
}

}  // namespace sprite2bmp
