#include "io/output_file.h"

#include <optional>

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

OutputStream::OutputStream(FileSystem& fs, const FileName& name)
    : fs_(fs), name_(name), file_(fs.CreateOrReplace(name)) {
  if (!file_) throw IoError(IoFailure::kCreateOutput, name_, fs_.LastFailureCause());
}

OutputStream::~OutputStream() {
  if (file_) file_->Close();
}

void OutputStream::Write(std::span<const std::uint8_t> bytes) {
  if (!file_) return;  // failed before
  if (file_->Write(bytes.data(), bytes.size()) == bytes.size()) return;
  std::string cause = fs_.LastFailureCause();  // before the close can replace it
  file_->Close();
  file_.reset();
  throw IoError(IoFailure::kWrite, name_, std::move(cause));
}

void OutputStream::Close() {
  if (!file_) return;
  const bool closed = file_->Close();
  file_.reset();
  if (!closed) throw IoError(IoFailure::kClose, name_, fs_.LastFailureCause());
}

void CreateFolders(FileSystem& fs, const FileName& name) {
  if (!fs.CreateFolders(name)) throw IoError(IoFailure::kCreateFolder, name, fs.LastFailureCause());
}

void ReplaceWholeFile(FileSystem& fs, const FileName& name,
                      std::span<const std::span<const std::uint8_t>> pieces) {
  FileName temporary;
  auto file = fs.CreateTemporary(name, temporary);
  if (!file) throw IoError(IoFailure::kCreateOutput, name, fs.LastFailureCause());
  std::optional<IoFailure> failure;
  std::string cause;  // taken at the failure, before the clean-up can replace it
  for (const auto piece : pieces) {
    if (file->Write(piece.data(), piece.size()) != piece.size()) {
      failure = IoFailure::kWrite;
      cause = fs.LastFailureCause();
      break;
    }
  }
  if (!file->Close() && !failure) {
    failure = IoFailure::kClose;
    cause = fs.LastFailureCause();
  }
  file.reset();
  if (!failure && !fs.Rename(temporary, name)) {
    failure = IoFailure::kReplace;
    cause = fs.LastFailureCause();
  }
  if (failure) {
    fs.Remove(temporary);
    throw IoError(*failure, name, std::move(cause));
  }
}

}  // namespace sprite2bmp
