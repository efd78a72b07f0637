// The real file system on POSIX systems. Exclusive, non-blocking flock() on every file stands in
// for opening without sharing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "io/file_system.h"
#include "io/pending_files.h"

namespace sprite2bmp {
namespace {

// This thread's last failure: an errno value, or one of the causes below that errno words badly.
thread_local int last_failure = 0;

// Calls `put(done)` until `count` bytes are stored; returns how many were.
template <typename Put>
std::size_t PutAll(std::size_t count, Put put) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t stored = put(done);
    if (stored < 0 && errno == EINTR) continue;
    if (stored <= 0) {
      // A write that stores nothing without an error has met the end of the device.
      last_failure = stored < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(stored);
  }
  return done;
}
constexpr int kHeldElsewhere = -1;  // flock() says EWOULDBLOCK: "Resource temporarily unavailable"
constexpr int kNoName = -2;
constexpr int kFileInTheWay = -3;

// Keeps errno as the cause of a failure and passes `result` on.
template <typename T>
T Failed(T result, int cause = errno) {
  last_failure = cause;
  return result;
}

class PosixFile final : public File {
 public:
  /// `sync_on_close`: Close() first waits until the data is on the disk. `pending`: the file's
  /// place among the pending files (NotePendingFile()) until it is closed; -1: none.
  explicit PosixFile(int fd, bool sync_on_close = false, int pending = -1)
      : fd_(fd), sync_on_close_(sync_on_close), pending_(pending) {}
  ~PosixFile() override { Close(); }

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, out + done, count - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) last_failure = errno;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::int64_t Size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_size);
  }

  std::optional<std::int64_t> ModificationTime() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::nullopt;
    return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    return PutAll(count, [&](std::size_t done) { return ::write(fd_, data + done, count - done); });
  }

  std::size_t WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t count) override {
    return PutAll(count, [&](std::size_t done) {
      return ::pwrite(fd_, data + done, count - done,
                      static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
  }

  bool Close() override {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    // Every byte written is in the file: an interrupt from here on leaves it.
    ForgetPendingFile(pending_);
    const bool synced = !sync_on_close_ || ::fsync(fd) == 0 || Failed(false);
    return (::close(fd) == 0 || Failed(false)) && synced;
  }

 private:
  int fd_;
  bool sync_on_close_;
  int pending_;
};

class PosixLock final : public HeldLock {
 public:
  PosixLock(int fd, FileName name, int pending)
      : fd_(fd), name_(std::move(name)), pending_(pending) {}
  // Removed while still locked, so that no run takes a lock on a file about to vanish unseen.
  ~PosixLock() override {
    ::unlink(name_.c_str());
    ForgetPendingFile(pending_);
    ::close(fd_);
  }

 private:
  int fd_;
  FileName name_;
  int pending_;
};

// Takes the lock or gives the descriptor back; -1 when another process holds the file.
int LockExclusively(int fd) {
  if (fd < 0) return Failed(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno == EWOULDBLOCK ? kHeldElsewhere : errno;
    ::close(fd);
    return Failed(-1, cause);
  }
  return fd;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> OpenForReading(const FileName& name) override {
    if (name.empty()) return Failed(nullptr, kNoName);
    const int fd = LockExclusively(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) return nullptr;
    struct stat info {};
    // A directory opens on POSIX, but it is no file to read.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      const int cause = S_ISDIR(info.st_mode) ? EISDIR : errno;
      ::close(fd);
      return Failed(nullptr, cause);
    }
    return std::make_unique<PosixFile>(fd);
  }

  // Until it is closed, the file is noted for removal by an interrupt: it is not whole.
  std::unique_ptr<File> CreateOrReplace(const FileName& name) override {
    if (name.empty()) return Failed(nullptr, kNoName);
    // A file made afresh is already empty: one system call fewer per image in the common case.
    // Once one was there, the next ones likely are too (a run over the outputs of an earlier
    // one), and the first open, bound to fail, is left out.
    if (!replacing_.load(std::memory_order_relaxed)) {
      const PendingCreation creation;
      const int pending = NotePendingFile(name);
      const int fresh = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fresh >= 0) {
        const int fd = LockExclusively(fresh);
        if (fd >= 0) return std::make_unique<PosixFile>(fd, false, pending);
        ForgetPendingFile(pending);
        return nullptr;
      }
      const int cause = errno;
      ForgetPendingFile(pending);
      if (cause == EEXIST) replacing_.store(true, std::memory_order_relaxed);
    }
    // Truncate only once the lock is ours, so a file another process holds is left intact.
    int fd = -1;
    int pending = -1;
    {
      const PendingCreation creation;
      fd = LockExclusively(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
      if (fd < 0) return nullptr;
      pending = NotePendingFile(name);
    }
    if (::ftruncate(fd, 0) != 0) {
      struct stat info {};
      // Devices such as /dev/full cannot be truncated and need not be.
      if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) {
        const int cause = errno;
        ForgetPendingFile(pending);
        ::close(fd);
        return Failed(nullptr, cause);
      }
    }
    return std::make_unique<PosixFile>(fd, false, pending);
  }

  bool CreateFolders(const FileName& name) override {
    if (name.empty()) return Failed(false, kNoName);
    std::error_code error;
    std::filesystem::create_directories(name, error);
    if (error) return Failed(false, error.value());
    // create_directories() is content when a file of that name is in the way.
    if (!std::filesystem::is_directory(name, error)) return Failed(false, kFileInTheWay);
    return true;
  }

  std::string LastFailureCause() const override {
    switch (last_failure) {
      case 0:
        return {};
      case kHeldElsewhere:
        return "held by another program";
      case kNoName:
        return "no file name given";
      case kFileInTheWay:
        return "a file of that name is in the way";
      case EISDIR:
        return "is a folder";  // in the same words as on Windows
      default:
        return std::generic_category().message(last_failure);
    }
  }

  // Beside the file that a symbolic link names, which the rename replaces, and with the
  // permission bits of the file it replaces. The data reaches the disk before the rename can show
  // the file under the old name, when there is an old file whose data it replaces.
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    const FileName target = LinkTarget(beside);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    FileName name;
    const PendingCreation creation;
    const int fd = OpenNew(target, ".tmp", O_WRONLY, 0666, name);
    if (fd < 0) return nullptr;
    const int locked = LockExclusively(fd);
    if (locked < 0) {
      const int cause = last_failure;
      Remove(name);
      return Failed(nullptr, cause);
    }
    // Where the system refuses (a file system without permissions, an owner that only root may
    // give), the new file keeps what it can: the group where ours, else the folder's defaults.
    // The bits come after the owner, whose change may clear them.
    if (replacing) {
      if (::fchown(locked, old.st_uid, old.st_gid) != 0) (void)!::fchown(locked, -1, old.st_gid);
      ::fchmod(locked, old.st_mode & 07777);
    }
    created = name;
    return std::make_unique<PosixFile>(locked, replacing);
  }

  // Unlinked at once: the name is gone even if the process is killed.
  std::unique_ptr<File> CreateScratch(const FileName& beside) override {
    FileName name;
    const PendingCreation creation;
    const int fd = OpenNew(beside, ".scratch", O_RDWR, 0600, name);
    if (fd < 0) return nullptr;
    Remove(name);
    return std::make_unique<PosixFile>(fd);
  }

  bool Rename(const FileName& from, const FileName& to) override {
    if (from.empty() || to.empty()) return Failed(false, kNoName);
    if (::rename(from.c_str(), LinkTarget(to).c_str()) != 0) return Failed(false);
    noted_.Forget(from);
    return true;
  }

  bool Remove(const FileName& name) override {
    if (name.empty() || ::unlink(name.c_str()) != 0) return false;
    noted_.Forget(name);
    return true;
  }

  std::optional<FileFacts> Examine(const FileName& name, bool follow_links) override {
    if (name.empty()) return Failed(std::nullopt, kNoName);
    struct stat info {};
    FileFacts facts;
    if ((follow_links ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info)) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return facts;
      return Failed(std::nullopt);
    }
    facts.kind = S_ISREG(info.st_mode)   ? FileFacts::Kind::kFile
                 : S_ISDIR(info.st_mode) ? FileFacts::Kind::kFolder
                 : S_ISLNK(info.st_mode) ? FileFacts::Kind::kLink
                                         : FileFacts::Kind::kOther;
    facts.device = static_cast<std::uint64_t>(info.st_dev);
    facts.id = static_cast<std::uint64_t>(info.st_ino);
    facts.links = static_cast<std::uint64_t>(info.st_nlink);
    return facts;
  }

  // flock() on NAME.lock, which the holder removes before it lets go. A run that locked the
  // file just as its holder removed it holds a name nobody sees, and tries again. A lock file
  // this run makes is noted before it is made (an interrupt on this thread waits for no
  // creation); one a killed run left is noted once locked, and else stays as it was.
  std::unique_ptr<HeldLock> Lock(const FileName& name, FileName& lock_name) override {
    if (name.empty()) return Failed(nullptr, kNoName);
    lock_name = LinkTarget(name) + ".lock";
    for (int attempt = 0; attempt < 100; ++attempt) {
      const PendingCreation creation;
      int pending = NotePendingFile(lock_name);
      int fd = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int cause = errno;
        ForgetPendingFile(pending);
        pending = -1;
        if (cause != EEXIST) return Failed(nullptr, cause);
        fd = ::open(lock_name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) continue;  // removed by its holder just now
      }
      fd = LockExclusively(fd);
      if (fd < 0) {
        ForgetPendingFile(pending);
        return nullptr;
      }
      struct stat held {};
      struct stat named {};
      if (::fstat(fd, &held) == 0 && ::stat(lock_name.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        if (pending < 0) pending = NotePendingFile(lock_name);
        return std::make_unique<PosixLock>(fd, lock_name, pending);
      }
      ForgetPendingFile(pending);
      ::close(fd);
    }
    return Failed(nullptr, kHeldElsewhere);
  }

  std::optional<std::vector<FileName>> ListFolder(const FileName& name) override {
    DIR* folder = ::opendir(name.empty() ? "." : name.c_str());
    if (folder == nullptr) return Failed(std::nullopt);
    std::vector<FileName> names;
    while (const dirent* entry = ::readdir(folder)) {
      const FileName found = entry->d_name;
      if (found != "." && found != "..") names.push_back(found);
    }
    ::closedir(folder);
    return names;
  }

 private:
  // Where a symbolic link `name` leads, so that replacing a file keeps the links to it; `name`
  // itself when it is no link or leads nowhere.
  static FileName LinkTarget(const FileName& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(name, error);
    return error ? name : target.native();
  }

  // Creates a file of a name not yet taken beside `beside`: BESIDE.PID-N`extension`, trying the
  // next N while the name is taken, and notes it for removal by an interrupt. -1, the failure
  // noted, when none could be created.
  int OpenNew(const FileName& beside, const char* extension, int access, mode_t mode,
              FileName& name) {
    if (beside.empty()) return Failed(-1, kNoName);
    const std::string stem = beside + "." + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = stem + std::to_string(next_temporary_++) + extension;
      noted_.Note(name);
      const int fd = ::open(name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) return fd;
      const int cause = errno;
      noted_.Forget(name);
      if (cause != EEXIST) return Failed(-1, cause);
    }
    return Failed(-1, EEXIST);  // every name tried was taken
  }

  std::atomic<unsigned long> next_temporary_ = 0;  // jobs on several threads make files
  NotedNames noted_;                     // temporary and scratch files until renamed or removed
  std::atomic<bool> replacing_ = false;  // a file that CreateOrReplace() was to make was there
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace sprite2bmp
