#include "io/output_file.h"

#include "io/io_error.h"

namespace sprite2bmp {

void WriteWholeFile(FileSystem& fs, const FileName& name, std::span<const std::uint8_t> bytes) {
  const auto file = fs.CreateOrReplace(name);
  if (!file) throw IoError(IoFailure::kCreateOutput, name, fs.LastFailureCause());
  if (file->Write(bytes.data(), bytes.size()) != bytes.size()) {
    std::string cause = fs.LastFailureCause();  // before the close can replace it
    file->Close();
    throw IoError(IoFailure::kWrite, name, std::move(cause));
  }
  if (!file->Close()) throw IoError(IoFailure::kClose, name, fs.LastFailureCause());
}

void CreateFolders(FileSystem& fs, const FileName& name) {
  if (!fs.CreateFolders(name)) throw IoError(IoFailure::kCreateFolder, name, fs.LastFailureCause());
}

}  // namespace sprite2bmp
