// A file system in memory, for tests and fuzzing: files can refuse to open, to be created or to
// be replaced, and the disk can run full. Threads may share it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "io/file_system.h"

namespace sprite2bmp {

class MemoryFileSystem final : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  void AddFile(const FileName& name, Bytes contents);
  /// The file's bytes, or null when there is no such file.
  const Bytes* Contents(const FileName& name) const;
  std::vector<FileName> Names() const;

  /// Opening `name` for reading fails, as for a file that another process holds (or, with a
  /// `cause`, for that cause: "permission denied").
  void RefuseOpening(const FileName& name, const char* cause = "held") {
    refuse_open_[name] = cause;
  }
  /// `name` becomes another name of the file `existing` (a hard link).
  void AddLink(const FileName& name, const FileName& existing);
  /// `name` is something other than a file: Examine() tells `kind` (a FIFO is kOther, a
  /// symbolic link looked at itself kLink, where following it finds the file `target`), and
  /// opening it fails with "would wait" as opening a FIFO would.
  void AddSpecial(const FileName& name, FileFacts::Kind kind, const FileName& target = {});
  /// Creating `name` (a file, a temporary file beside it, or a folder) fails, as where nothing
  /// may be created.
  void RefuseCreating(const FileName& name) { refuse_create_.insert(name); }
  /// Creating a temporary or scratch file beside `name` fails, as in a folder without write
  /// access.
  void RefuseTemporaryBeside(const FileName& name) { refuse_temporary_.insert(name); }
  /// Renaming a file to `name` fails, as onto a directory.
  void RefuseRenamingTo(const FileName& name) { refuse_rename_.insert(name); }
  /// ListFolder() fails from now on, as on a file system that cannot list its folders.
  void RefuseListing() { listing_ = false; }
  /// Every file added or written is newer than those before; this sets `name`'s time.
  void SetModificationTime(const FileName& name, std::int64_t time);
  /// From now on at most `bytes` more bytes can be written, over all files.
  void SetFreeSpace(std::size_t bytes) { free_space_ = bytes; }
  /// From now on at most `bytes` more bytes can be written to `name` and the temporary files
  /// beside it, over all of them, as on a disk that runs full while that file is written.
  void LimitWriting(const FileName& name, std::size_t bytes) { write_limits_[name] = bytes; }
  /// Writing `name` or a temporary file beside it throws std::bad_alloc, as where memory runs
  /// out half-way through an output.
  void RunOutOfMemoryWriting(const FileName& name) { out_of_memory_.insert(name); }
  /// `hook` sees every name about to be opened for reading, on the opening thread and before the
  /// file system is locked, so that it may wait for what other threads do.
  void BeforeOpening(std::function<void(const FileName&)> hook) {
    before_opening_ = std::move(hook);
  }

  /// Every open, create, close, folder creation, rename and remove in order, as "open NAME",
  /// "create NAME", "close NAME", "folder NAME", "rename FROM TO", "remove NAME". A temporary
  /// file is created as NAME.tmpN, a scratch file as NAME.scratchN, which is there until it is
  /// closed.
  const std::vector<std::string>& Log() const { return log_; }
  /// The folders created, in order.
  const std::vector<FileName>& Folders() const { return folders_; }

  std::unique_ptr<File> OpenForReading(const FileName& name) override;
  std::unique_ptr<File> CreateOrReplace(const FileName& name) override;
  /// Folders are only recorded: files are found by their whole names.
  bool CreateFolders(const FileName& name) override;
  /// "no such file", "held", "refused" or "disk full".
  std::string LastFailureCause() const override;
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override;
  bool Rename(const FileName& from, const FileName& to) override;
  bool Remove(const FileName& name) override;
  std::unique_ptr<File> CreateScratch(const FileName& beside) override;
  /// The files whose names lie in `name` ("" for those without a folder); folders are not
  /// listed.
  std::optional<std::vector<FileName>> ListFolder(const FileName& name) override;
  /// A file's identity is its entry; hard links share one.
  std::optional<FileFacts> Examine(const FileName& name, bool follow_links) override;
  /// Logged as "lock NAME.lock" and "unlock NAME.lock"; NAME.lock is a file while held.
  std::unique_ptr<HeldLock> Lock(const FileName& name, FileName& lock_name) override;

 private:
  struct Entry {
    Bytes bytes;
    bool open = false;
    std::int64_t modified = 0;
  };
  class Handle;
  class MemoryLock;
  struct Special {
    FileFacts::Kind kind;
    FileName target;
  };

  std::map<FileName, std::shared_ptr<Entry>> files_;
  std::map<FileName, Special> specials_;
  std::map<FileName, const char*> refuse_open_;
  std::set<FileName> refuse_create_;
  std::set<FileName> refuse_temporary_;
  std::set<FileName> refuse_rename_;
  bool listing_ = true;
  std::size_t next_temporary_ = 0;
  std::int64_t clock_ = 0;  // ticks on every file added or written
  std::size_t free_space_ = std::numeric_limits<std::size_t>::max();
  std::map<FileName, std::size_t> write_limits_;
  std::set<FileName> out_of_memory_;
  std::vector<std::string> log_;
  std::vector<FileName> folders_;
  std::function<void(const FileName&)> before_opening_;
  std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

namespace test_support {

/// `text` (a name, or an entry of the log) without the ".tmpN" that names a temporary file
/// beside the file it ends in.
inline std::string WithoutTemporarySuffix(std::string text) {
  const std::size_t suffix = text.rfind(".tmp");
  if (suffix != std::string::npos && suffix + 4 < text.size() &&
      text.find_first_not_of("0123456789", suffix + 4) == std::string::npos) {
    text.erase(suffix);
  }
  return text;
}

}  // namespace test_support
}  // namespace sprite2bmp
