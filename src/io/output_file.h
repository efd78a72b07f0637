// The one writer of output files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "io/file_name.h"
#include "io/file_system.h"
#include "io/io_error.h"

namespace sprite2bmp {

/// How a file written takes the place of an existing file of its name.
enum class Replacing {
  /// Through a new temporary file beside it (beside the file a symbolic link names), renamed
  /// over it once whole, closed and, when it replaces a file, on the disk: until then a file of
  /// that name stays as it was, and a failure or an interrupt removes the temporary file. On
  /// POSIX the new file takes the permission bits of the one it replaces where the system
  /// allows; on Windows it takes the folder's permissions, and a read-only file is not replaced.
  kWhenWhole,
  /// Emptied and written in place, as the classic form writes its BMP files and nothing else: a
  /// failure leaves the part written, an interrupt removes the file.
  kInPlace,
};

/// A file written piece by piece. Failures throw IoError for its name: kCreateOutput when it
/// (or its temporary file) cannot be created, kWrite when fewer bytes were stored, kClose when
/// closing reports lost data, kReplace when the rename fails. A file destroyed without Commit()
/// is given up: its temporary file removed, or, written in place, closed as it is.
class OutputFile {
 public:
  OutputFile(FileSystem& fs, const FileName& name, Replacing replacing = Replacing::kWhenWhole);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Appends `bytes`.
  void Write(std::span<const std::uint8_t> bytes);
  /// Overwrites bytes written already, at `offset`.
  void WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
  /// Closes the file and puts it in place.
  void Commit();

 private:
  [[noreturn]] void FailWrite();
  [[noreturn]] void Fail(IoFailure failure, std::string cause);

  FileSystem& fs_;
  FileName name_;
  FileName temporary_;  // empty in place, and once renamed or removed
  std::unique_ptr<File> file_;
};

/// Writes `bytes` as the file `name` through an OutputFile.
void WriteWholeFile(FileSystem& fs, const FileName& name, std::span<const std::uint8_t> bytes,
                    Replacing replacing = Replacing::kWhenWhole);

/// Creates the folder `name` and its missing parents; throws IoError kCreateFolder.
void CreateFolders(FileSystem& fs, const FileName& name);

}  // namespace sprite2bmp
