#include "io/output_file.h"

#include <utility>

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

FileReplacement::FileReplacement(FileSystem& fs, const FileName& name)
    : fs_(fs), name_(name), file_(fs.CreateTemporary(name, temporary_)) {
  if (!file_) throw IoError(IoFailure::kCreateOutput, name_, fs_.LastFailureCause());
}

FileReplacement::~FileReplacement() {
  if (temporary_.empty()) return;
  file_.reset();
  fs_.Remove(temporary_);
}

void FileReplacement::Fail(IoFailure failure, std::string cause) {
  file_.reset();
  fs_.Remove(temporary_);
  temporary_.clear();
  throw IoError(failure, name_, std::move(cause));
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (!file_) return;  // committed or failed before
  if (file_->Write(bytes.data(), bytes.size()) == bytes.size()) return;
  std::string cause = fs_.LastFailureCause();  // before the close can replace it
  file_->Close();
  Fail(IoFailure::kWrite, std::move(cause));
}

void FileReplacement::Commit() {
  if (!file_) return;
  if (!file_->Close()) Fail(IoFailure::kClose, fs_.LastFailureCause());
  file_.reset();
  if (!fs_.Rename(temporary_, name_)) Fail(IoFailure::kReplace, fs_.LastFailureCause());
  temporary_.clear();
}

void ReplaceWholeFile(FileSystem& fs, const FileName& name,
                      std::span<const std::span<const std::uint8_t>> pieces) {
  FileReplacement replacement(fs, name);
  for (const auto piece : pieces) replacement.Write(piece);
  replacement.Commit();
}

}  // namespace sprite2bmp
