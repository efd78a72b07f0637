/*
 * Carries an output file from creation to its final name, turning each failed step into an
 * IoError. An open `file_` means writing may go on; a non-empty `temporary_` names a file still to
 * be removed. Commit() ends both states, so the destructor then has nothing to undo.
 */
#include "io/output_file.h"

#include <utility>

namespace sprite2bmp {

// `temporary_` is declared before `file_`, so it is already constructed when CreateTemporary()
// fills it in here.
OutputFile::OutputFile(FileSystem& fs, const FileName& name, Replacing replacing)
    : fs_(fs),
      name_(name),
      file_(replacing == Replacing::kInPlace ? fs.CreateOrReplace(name)
                                             : fs.CreateTemporary(name, temporary_)) {
  if (!file_) throw IoError(IoFailure::kCreateOutput, name_, fs_.LastFailureCause());
}

OutputFile::~OutputFile() {
  file_.reset();
  if (!temporary_.empty()) fs_.Remove(temporary_);
}

void OutputFile::Fail(IoFailure failure, std::string cause) {
  file_.reset();
  if (!temporary_.empty()) fs_.Remove(temporary_);
  // Keeps the destructor from removing the same name again when the exception unwinds the owner.
  temporary_.clear();
  throw IoError(failure, name_, std::move(cause));
}

void OutputFile::FailWrite() {
  std::string cause = fs_.LastFailureCause();  // before the close can replace it
  file_->Close();
  Fail(IoFailure::kWrite, std::move(cause));
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (!file_) return;  // committed or failed before
  if (file_->Write(bytes.data(), bytes.size()) != bytes.size()) FailWrite();
}

void OutputFile::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (!file_) return;
  if (file_->WriteAt(offset, bytes.data(), bytes.size()) != bytes.size()) FailWrite();
}

void OutputFile::Commit() {
  if (!file_) return;
  if (!file_->Close()) Fail(IoFailure::kClose, fs_.LastFailureCause());
  file_.reset();
  if (temporary_.empty()) return;
  // `temporary_` is still set here, so when the rename fails, Fail() removes the finished file.
  if (!fs_.Rename(temporary_, name_)) Fail(IoFailure::kReplace, fs_.LastFailureCause());
  temporary_.clear();
}

void WriteWholeFile(FileSystem& fs, const FileName& name, std::span<const std::uint8_t> bytes,
                    Replacing replacing) {
  OutputFile file(fs, name, replacing);
  // If this throws, the destructor of `file` gives up the output.
  file.Write(bytes);
  file.Commit();
}

void CreateFolders(FileSystem& fs, const FileName& name) {
  if (!fs.CreateFolders(name)) throw IoError(IoFailure::kCreateFolder, name, fs.LastFailureCause());
}

}  // namespace sprite2bmp
