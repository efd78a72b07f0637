// The real file system on Windows. Every file is opened with share mode 0, so nobody else can
// open it while we hold it, and we cannot open one that somebody else holds.
#include <windows.h>

#include <algorithm>
#include <string>

#include "io/file_system.h"

namespace sprite2bmp {
namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxTransfer = 1u << 30;

class Win32File final : public File {
 public:
  /// `flush_on_close`: Close() first waits until the data is on the disk.
  explicit Win32File(HANDLE handle, bool flush_on_close = false)
      : handle_(handle), flush_on_close_(flush_on_close) {}
  ~Win32File() override { Close(); }

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) return 0;
    std::size_t done = 0;
    while (done < count) {
      DWORD got = 0;
      const auto ask = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
      if (!::ReadFile(handle_, out + done, ask, &got, nullptr) || got == 0) break;
      done += got;
    }
    return done;
  }

  std::int64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) return 0;
    return size.QuadPart;
  }

  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      DWORD put = 0;
      const auto ask = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
      if (!::WriteFile(handle_, data + done, ask, &put, nullptr) || put == 0) break;
      done += put;
    }
    return done;
  }

  bool Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    const bool flushed = !flush_on_close_ || ::FlushFileBuffers(handle) != 0;
    return ::CloseHandle(handle) != 0 && flushed;
  }

 private:
  HANDLE handle_;
  bool flush_on_close_;
};

std::unique_ptr<File> Opened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle);
}

class Win32FileSystem final : public FileSystem {
 public:
  // A directory does not open: that needs FILE_FLAG_BACKUP_SEMANTICS.
  std::unique_ptr<File> OpenForReading(const FileName& name) override {
    if (name.empty()) return nullptr;
    return Opened(::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // CREATE_ALWAYS checks sharing and access before it empties a file, so a file that somebody
  // else holds, or a read-only one, is left intact.
  std::unique_ptr<File> CreateOrReplace(const FileName& name) override {
    if (name.empty()) return nullptr;
    return Opened(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // The data reaches the disk before the rename can show the file under the old name.
  std::unique_ptr<File> CreateTemporary(const FileName& beside, FileName& created) override {
    if (beside.empty()) return nullptr;
    const FileName stem = beside + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      const FileName name = stem + std::to_wstring(next_temporary_++) + L".tmp";
      const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
      if (handle == INVALID_HANDLE_VALUE) return nullptr;
      created = name;
      return std::make_unique<Win32File>(handle, true);
    }
    return nullptr;
  }

  bool Rename(const FileName& from, const FileName& to) override {
    return !from.empty() && !to.empty() &&
           ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool Remove(const FileName& name) override {
    return !name.empty() && ::DeleteFileW(name.c_str()) != 0;
  }

 private:
  unsigned long next_temporary_ = 0;
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace sprite2bmp
