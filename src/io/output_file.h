// Writing a whole file at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "io/file_name.h"
#include "io/file_system.h"
#include "io/io_error.h"

namespace sprite2bmp {

/// Creates or replaces `name` and writes `bytes` to it with one call. Throws IoError:
/// kCreateOutput when the file cannot be created, kWrite when fewer bytes were stored (the
/// partial file stays), kClose when closing reports lost data.
void WriteWholeFile(FileSystem& fs, const FileName& name, std::span<const std::uint8_t> bytes);

/// A file written piece by piece, for outputs too large to hold whole. Throws IoError as
/// WriteWholeFile() does; after a failure the partial file stays.
class OutputStream {
 public:
  /// Creates or replaces `name`.
  OutputStream(FileSystem& fs, const FileName& name);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  /// Closes the file; destroying the stream without it closes it as well, unchecked.
  void Close();

 private:
  FileSystem& fs_;
  FileName name_;
  std::unique_ptr<File> file_;
};

/// Creates the folder `name` and its missing parents; throws IoError kCreateFolder.
void CreateFolders(FileSystem& fs, const FileName& name);

/// A file replaced in one step: written to a new temporary file beside `name`, which Commit()
/// renames to `name` once it is whole and closed. Until then a file of that name stays as it
/// was; a replacement destroyed without Commit() removes its temporary file. Failures remove the
/// temporary file and throw IoError for `name`: kCreateOutput when no temporary file can be
/// created, kWrite when fewer bytes were stored, kClose when closing reports lost data, kReplace
/// when the rename fails.
class FileReplacement {
 public:
  FileReplacement(FileSystem& fs, const FileName& name);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(IoFailure failure, std::string cause);

  FileSystem& fs_;
  FileName name_;
  FileName temporary_;
  std::unique_ptr<File> file_;
};

/// Writes `pieces`, one after another, through a FileReplacement.
void ReplaceWholeFile(FileSystem& fs, const FileName& name,
                      std::span<const std::span<const std::uint8_t>> pieces);

}  // namespace sprite2bmp
