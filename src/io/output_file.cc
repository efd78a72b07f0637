#include "io/output_file.h"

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

}  // namespace sprite2bmp
