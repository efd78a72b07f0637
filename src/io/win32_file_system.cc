// The real file system on Windows. Every file is opened with share mode 0, so nobody else can
// open it while we hold it, and we cannot open one that somebody else holds.
#include <windows.h>

#include <algorithm>

#include "io/file_system.h"

namespace sprite2bmp {
namespace {

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxTransfer = 1u << 30;

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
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
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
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
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace sprite2bmp
