// The real file system on Windows. Every file is opened with share mode 0, so nobody else can
// open it while we hold it, and we cannot open one that somebody else holds.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/file_system.h"
#include "io/pending_files.h"
#include "io/win32_file_name.h"

namespace sprite2bmp {
namespace {

// This thread's last failure: a GetLastError() code, or one of the causes below that the system
// words badly or not at all.
thread_local DWORD last_failure = ERROR_SUCCESS;
constexpr DWORD kIsFolder = 0xE0000001;  // the system says only "Access is denied."
constexpr DWORD kNoName = 0xE0000002;
constexpr DWORD kFileInTheWay = 0xE0000003;  // a file, not a folder, has the folder's name

// Keeps the system's last error as the cause of a failure and passes `result` on.
template <typename T>
T Failed(T result, DWORD cause = ::GetLastError()) {
  last_failure = cause;
  return result;
}

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxTransfer = 1u << 30;

class Win32File final : public File {
 public:
  /// `flush_on_close`: Close() first waits until the data is on the disk. `pending`: the file's
  /// place among the pending files (NotePendingFile()) until it is closed; -1: none.
  explicit Win32File(HANDLE handle, bool flush_on_close = false, int pending = -1)
      : handle_(handle), flush_on_close_(flush_on_close), pending_(pending) {}
  ~Win32File() override { Close(); }

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) return 0;
    std::size_t done = 0;
    while (done < count) {
      DWORD got = 0;
      const auto ask = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
      if (!::ReadFile(handle_, out + done, ask, &got, nullptr)) return Failed(done);
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  std::int64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) return 0;
    return size.QuadPart;
  }

  std::optional<std::int64_t> ModificationTime() override {
    FILETIME written;
    if (!::GetFileTime(handle_, nullptr, nullptr, &written)) return std::nullopt;
    return static_cast<std::int64_t>(std::uint64_t{written.dwHighDateTime} << 32 |
                                     written.dwLowDateTime);
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      DWORD put = 0;
      const auto ask = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
      if (!::WriteFile(handle_, data + done, ask, &put, nullptr)) return Failed(done);
      // A write that stores nothing without an error has met the end of the device.
      if (put == 0) return Failed(done, ERROR_DISK_FULL);
      done += put;
    }
    return done;
  }

  std::size_t WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t count) override {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) return Failed(std::size_t{0});
    const std::size_t done = Write(data, count);
    // Write() appends again from the end.
    position.QuadPart = 0;
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_END)) return Failed(std::size_t{0});
    return done;
  }

  void SetPending(int pending) { pending_ = pending; }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    // Every byte written is in the file: an interrupt from here on leaves it.
    ForgetPendingFile(pending_);
    const bool flushed = !flush_on_close_ || ::FlushFileBuffers(handle) != 0 || Failed(false);
    return (::CloseHandle(handle) != 0 || Failed(false)) && flushed;
  }

 private:
  HANDLE handle_;
  bool flush_on_close_;
  int pending_;
};

class Win32Lock final : public HeldLock {
 public:
  explicit Win32Lock(HANDLE handle) : handle_(handle) {}
  ~Win32Lock() override { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

std::unique_ptr<File> Opened(const FileName& name, HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE) return std::make_unique<Win32File>(handle);
  DWORD cause = ::GetLastError();
  if (cause == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      cause = kIsFolder;
    }
  }
  return Failed(nullptr, cause);
}

// CreateDirectoryW() directly rather than std::filesystem, so that the cause is the system's own.
bool CreateFolderAndParents(const std::filesystem::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || Failed(false, kFileInTheWay);
  }
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && parent != folder.root_path() &&
      !CreateFolderAndParents(parent)) {
    return false;
  }
  return ::CreateDirectoryW(folder.c_str(), nullptr) != 0 ||
         ::GetLastError() == ERROR_ALREADY_EXISTS || Failed(false);
}

class Win32FileSystem final : public FileSystem {
 public:
  // A directory does not open: that needs FILE_FLAG_BACKUP_SEMANTICS.
  std::unique_ptr<File> OpenForReading(const FileName& name) override {
    if (name.empty()) return Failed(nullptr, kNoName);
    return Opened(name, ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // CREATE_ALWAYS checks sharing and access before it empties a file, so a file that somebody
  // else holds, or a read-only one, is left intact. Until it is closed, the file is noted for
  // removal by an interrupt (whose handler runs on a thread of its own: hence FILE_SHARE_DELETE).
  std::unique_ptr<File> CreateOrReplace(const FileName& name) override {
    if (name.empty()) return Failed(nullptr, kNoName);
    const PendingCreation creation;
    const int pending = NotePendingFile(name);
    auto file = Opened(name, ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      ForgetPendingFile(pending);
      return nullptr;
    }
    static_cast<Win32File&>(*file).SetPending(pending);
    return file;
  }

  bool CreateFolders(const FileName& name) override {
    if (name.empty()) return Failed(false, kNoName);
    return CreateFolderAndParents(name);
  }

  std::string LastFailureCause() const override {
    switch (last_failure) {
      case ERROR_SUCCESS:
        return {};
      case kIsFolder:
        return "is a folder";
      case kNoName:
        return "no file name given";
      case kFileInTheWay:
        return "a file of that name is in the way";
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return "held by another program";
      default:
        return SystemMessage(last_failure);
    }
  }

  // The data reaches the disk before the rename can show the file under the old name, when there
  // is an old file whose data it replaces. The new file has the folder's permissions; a
  // read-only file is not replaced (the rename fails).
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    const DWORD old = ::GetFileAttributesW(beside.c_str());
    const bool replacing = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0;
    FileName name;
    const PendingCreation creation;
    const HANDLE handle = OpenNew(beside, L".tmp", GENERIC_WRITE, FILE_SHARE_DELETE,
                                  FILE_ATTRIBUTE_NORMAL, true, name);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    created = name;
    return std::make_unique<Win32File>(handle, replacing);
  }

  // The system deletes it when it is closed, also when the process is ended.
  std::unique_ptr<File> CreateScratch(const FileName& beside) override {
    FileName name;
    const HANDLE handle =
        OpenNew(beside, L".scratch", GENERIC_READ | GENERIC_WRITE, 0,
                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, false, name);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(handle);
  }

  bool Rename(const FileName& from, const FileName& to) override {
    if (from.empty() || to.empty()) return Failed(false, kNoName);
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      return Failed(false);
    }
    noted_.Forget(from);
    return true;
  }

  std::optional<std::vector<FileName>> ListFolder(const FileName& name) override {
    const FileName pattern = (name.empty() ? FileName(L".") : name) + L"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return Failed(std::nullopt);
    std::vector<FileName> names;
    do {
      const FileName entry = found.cFileName;
      if (entry != L"." && entry != L"..") names.push_back(entry);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
  }

  bool Remove(const FileName& name) override {
    if (name.empty() || ::DeleteFileW(name.c_str()) == 0) return false;
    noted_.Forget(name);
    return true;
  }

  // Opened without access to the data, which neither waits on a pipe nor meets the sharing of
  // a file that another program holds.
  std::optional<FileFacts> Examine(const FileName& name, bool follow_links) override {
    if (name.empty()) return Failed(std::nullopt, kNoName);
    FileFacts facts;
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD cause = ::GetLastError();
      if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND) return facts;
      return Failed(std::nullopt, cause);
    }
    if (!follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      facts.kind = FileFacts::Kind::kLink;
      return facts;
    }
    const HANDLE handle =
        ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed(std::nullopt);
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(handle);
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      facts.kind = FileFacts::Kind::kFolder;
    } else {
      facts.kind = type == FILE_TYPE_DISK ? FileFacts::Kind::kFile : FileFacts::Kind::kOther;
    }
    if (known) {
      facts.device = info.dwVolumeSerialNumber;
      facts.id = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
      facts.links = info.nNumberOfLinks;
    }
    return facts;
  }

  // NAME.lock opened without sharing: another run cannot open it while it is held, and the
  // system deletes it when it is closed, also when the process is ended.
  std::unique_ptr<HeldLock> Lock(const FileName& name, FileName& lock_name) override {
    if (name.empty()) return Failed(nullptr, kNoName);
    lock_name = name + L".lock";
    const HANDLE handle =
        ::CreateFileW(lock_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed(nullptr);
    return std::make_unique<Win32Lock>(handle);
  }

 private:
  // Creates a file of a name not yet taken beside `beside`: BESIDE.PID-N`extension`, trying the
  // next N while the name is taken; with `note`, noted for removal by an interrupt.
  // INVALID_HANDLE_VALUE, the failure noted, when none could be created.
  HANDLE OpenNew(const FileName& beside, const wchar_t* extension, DWORD access, DWORD share,
                 DWORD flags, bool note, FileName& name) {
    if (beside.empty()) return Failed(INVALID_HANDLE_VALUE, kNoName);
    const FileName stem = beside + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = stem + std::to_wstring(next_temporary_++) + extension;
      if (note) noted_.Note(name);
      const HANDLE handle =
          ::CreateFileW(name.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
      if (handle != INVALID_HANDLE_VALUE) return handle;
      const DWORD cause = ::GetLastError();
      if (note) noted_.Forget(name);
      if (cause != ERROR_FILE_EXISTS) return Failed(INVALID_HANDLE_VALUE, cause);
    }
    return Failed(INVALID_HANDLE_VALUE, ERROR_FILE_EXISTS);  // every name tried was taken
  }

  std::atomic<unsigned long> next_temporary_ = 0;  // jobs on several threads make files
  NotedNames noted_;                               // temporary files until renamed or removed
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace sprite2bmp
