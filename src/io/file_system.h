// The seam between the tool and the files it reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/file_name.h"

namespace sprite2bmp {

/// An open file. Every file the tool opens is held exclusively until it is destroyed.
class File {
 public:
  virtual ~File() = default;

  /// Reads up to `count` bytes at absolute `offset` (>= 0). Returns how many arrived: fewer at
  /// the end of the file, none at or past it or when the system refuses the read.
  virtual std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) = 0;

  /// The file's size in bytes.
  virtual std::int64_t Size() = 0;

  /// Appends `count` bytes. Returns how many were stored; fewer means the write failed.
  virtual std::size_t Write(const std::uint8_t* data, std::size_t count) = 0;

  /// Overwrites `count` bytes at absolute `offset`, inside what was written already, without
  /// moving the end where Write() appends. Returns how many were stored; fewer means the write
  /// failed. Files that cannot store none.
  virtual std::size_t WriteAt(std::int64_t /*offset*/, const std::uint8_t* /*data*/,
                              std::size_t /*count*/) {
    return 0;
  }

  /// Releases the file. False when the system reports that written data was lost.
  virtual bool Close() = 0;

  /// When the file's contents last changed, in units that only compare with those of other
  /// files of the same file system; none when that is not known.
  virtual std::optional<std::int64_t> ModificationTime() { return std::nullopt; }
};

/// What a name leads to, found without opening it.
struct FileFacts {
  enum class Kind {
    kNone,    // nothing has that name
    kFile,    // a regular file
    kFolder,  // a folder
    kLink,    // a symbolic link, looked at itself
    kOther,   // a FIFO, device or socket: opening it may wait for ever
  };
  Kind kind = Kind::kNone;
  /// Together the file's identity (device and inode on POSIX, volume and file index on
  /// Windows); both 0 where the file system cannot tell.
  std::uint64_t device = 0;
  std::uint64_t id = 0;
  /// How many names the file has (hard links).
  std::uint64_t links = 1;

  /// Whether both are known to be one file.
  bool SameFileAs(const FileFacts& other) const {
    return kind != Kind::kNone && (device != 0 || id != 0) && device == other.device &&
           id == other.id;
  }
};

/// A lock that one run holds on a name, so that another run waits or refuses; released, and its
/// lock file gone, when destroyed.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

/// Opens and creates files. The real one talks to the operating system; tests use one in memory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing file for reading without sharing; null when that is not possible.
  virtual std::unique_ptr<File> OpenForReading(const FileName& name) = 0;

  /// Creates the file or empties an existing one, for writing without sharing; null when that
  /// is not possible.
  virtual std::unique_ptr<File> CreateOrReplace(const FileName& name) = 0;

  /// Creates the folder `name` and any missing parents; true when it exists afterwards.
  virtual bool CreateFolders(const FileName& name) = 0;

  /// Why the last failed call of this thread failed, on this file system or one of its files,
  /// in words ("No such file or directory"); empty when nothing is known. Threads that share a
  /// file system each keep their own.
  virtual std::string LastFailureCause() const { return {}; }

  // Replacing a file in one step: write a new file beside it, then rename it over the old one.
  // A file system that cannot do this refuses.

  /// Creates a new file beside `beside` (in its folder, under its name and a suffix), for
  /// writing without sharing, and puts its name in `created`; null when that is not possible.
  /// Closing it reports lost data also when the data did not reach the disk.
  virtual std::unique_ptr<File> CreateTemporary(const FileName& /*beside*/, FileName& /*created*/) {
    return nullptr;
  }

  /// Gives the closed file `from` the name `to`, replacing a file of that name in one step;
  /// false when that is not possible.
  virtual bool Rename(const FileName& /*from*/, const FileName& /*to*/) { return false; }

  /// Deletes the closed file `name`; false when that is not possible.
  virtual bool Remove(const FileName& /*name*/) { return false; }

  /// Creates a file beside `beside` for the tool's own use while it runs, for writing and then
  /// reading back, without sharing; it vanishes when closed and leaves no name behind. Null when
  /// that is not possible; a file system whose files are all in memory has none.
  virtual std::unique_ptr<File> CreateScratch(const FileName& /*beside*/) { return nullptr; }

  /// The names, without the folder, of what the folder `name` holds (empty: the current
  /// folder), in no set order; none when it cannot be read or the file system cannot list.
  virtual std::optional<std::vector<FileName>> ListFolder(const FileName& /*name*/) {
    return std::nullopt;
  }

  /// What `name` is, looked at without opening it: through a symbolic link with
  /// `follow_links`, else the link itself. None when the system cannot tell (the cause in
  /// LastFailureCause()), or the file system cannot look.
  virtual std::optional<FileFacts> Examine(const FileName& /*name*/, bool /*follow_links*/) {
    return std::nullopt;
  }

  /// Takes the lock of `name` (the file NAME.lock beside it, which `lock_name` receives) for
  /// as long as the result lives; it is removed when released or when an interrupt ends the
  /// process. Null when another process or run holds it (cause "held by another program") or it
  /// cannot be created.
  virtual std::unique_ptr<HeldLock> Lock(const FileName& /*name*/, FileName& /*lock_name*/) {
    return nullptr;
  }
};

/// The operating system's file system.
FileSystem& RealFileSystem();

}  // namespace sprite2bmp
