// Writing a whole file at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "io/file_name.h"
#include "io/file_system.h"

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

/// Writes `pieces`, one after another, to a new temporary file beside `name` and, once it is
/// whole and closed, renames it to `name`: a file of that name is either left as it was or
/// replaced by the whole new one. On failure the temporary file is removed and IoError thrown
/// for `name`: kCreateOutput when no temporary file can be created, kWrite when fewer bytes were
/// stored, kClose when closing reports lost data, kReplace when the rename fails.
void ReplaceWholeFile(FileSystem& fs, const FileName& name,
                      std::span<const std::span<const std::uint8_t>> pieces);

}  // namespace sprite2bmp
