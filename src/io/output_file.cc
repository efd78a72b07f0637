#include "io/output_file.h"

#include <optional>

#include "io/io_error.h"

namespace sprite2bmp {

void WriteWholeFile(FileSystem& fs, const FileName& name, std::span<const std::uint8_t> bytes) {
  const auto file = fs.CreateOrReplace(name);
  if (!file) throw IoError(IoFailure::kCreateOutput, name);
  if (file->Write(bytes.data(), bytes.size()) != bytes.size()) {
    file->Close();
    throw IoError(IoFailure::kWrite, name);
  }
  if (!file->Close()) throw IoError(IoFailure::kClose, name);
}

void ReplaceWholeFile(FileSystem& fs, const FileName& name,
                      std::span<const std::span<const std::uint8_t>> pieces) {
  FileName temporary;
  auto file = fs.CreateTemporary(name, temporary);
  if (!file) throw IoError(IoFailure::kCreateOutput, name);
  std::optional<IoFailure> failure;
  for (const auto piece : pieces) {
    if (file->Write(piece.data(), piece.size()) != piece.size()) {
      failure = IoFailure::kWrite;
      break;
    }
  }
  if (!file->Close() && !failure) failure = IoFailure::kClose;
  file.reset();
  if (!failure && !fs.Rename(temporary, name)) failure = IoFailure::kReplace;
  if (failure) {
    fs.Remove(temporary);
    throw IoError(*failure, name);
  }
}

}  // namespace sprite2bmp
