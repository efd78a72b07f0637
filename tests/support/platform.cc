/*
 * Runs a program as a child process and gathers its output, and offers tests scratch folders and
 * held files, with one set of definitions for Windows and one for POSIX. Standard output comes
 * back through a pipe, while standard error goes to a temporary file that is read and deleted once
 * the child has ended. With a pipe for each, the child could block on one while this process waits
 * on the other. RunProgramWithErrors() and FreshTestFolder() are shared and build on the platform
 * half.
 */
#include "support/platform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace sprite2bmp::test_support {
namespace {

// Where a program's standard error goes while it runs: a file of this process's own, outside
// the folder under test.
std::filesystem::path ErrorsFile() {
  // Counts up on each call, so several runs within one process get different names; the process id
  // keeps parallel test processes apart.
  static int runs = 0;
  return std::filesystem::temp_directory_path() /
         ("sprite2bmp_errors_" + std::to_string(ProcessId()) + "_" + std::to_string(runs++));
}

// A missing file gives an empty string: the stream fails to open and remove() merely reports that
// nothing was there.
std::string TakeFile(const std::filesystem::path& path) {
  std::string text;
  {
    // The inner block closes the stream before the removal, since Windows does not normally delete
    // a file that is still open. Binary mode keeps line ends as the program wrote them.
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  return text;
}

}  // namespace

#ifdef _WIN32

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

std::string RunProgram(const std::filesystem::path& program, const FileName& arguments,
                       const std::filesystem::path& folder, int& status, std::string* errors) {
  status = -1;
  // TRUE makes the handles created with it inheritable, which the child needs for its output and
  // errors; the pipe's read end is taken out again below.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const std::filesystem::path errors_path = ErrorsFile();
  // If the file cannot be created, the child writes to this process's standard error instead and
  // `errors` keeps its old value.
  const HANDLE errors_file =
      errors == nullptr ? INVALID_HANDLE_VALUE
                        : ::CreateFileW(errors_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError =
      errors_file != INVALID_HANDLE_VALUE ? errors_file : ::GetStdHandle(STD_ERROR_HANDLE);
  // The build names the program by its POSIX path; under Wine that lies on the current drive.
  const std::filesystem::path path = std::filesystem::absolute(program).make_preferred();
  // CreateProcessW may write into the command line, so it gets a mutable string. The quotes keep a
  // program path with spaces in one piece.
  std::wstring command_line = L"\"" + path.native() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  // Wine has now and then failed to start a program; it has not run then, so starting it again
  // is safe.
  BOOL started = FALSE;
  DWORD start_failure = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(100);
    started = ::CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, folder.c_str(), &startup, &process);
    // Saved at once, because later system calls may overwrite the last error.
    if (!started) start_failure = ::GetLastError();
  }
  // Not fatal to the function: it goes on to close its handles and returns an empty string with
  // `status` at -1.
  if (!started) ADD_FAILURE() << "cannot start " << path.string() << ": error " << start_failure;
  ::CloseHandle(write_end);
  std::string out;
  if (started) {
    char buffer[256];
    DWORD got = 0;
    // The read ends once no write end is left open, hence the closing of this process's own copy
    // beforehand. Reading comes before waiting, as a child that fills the pipe would otherwise
    // never exit.
    while (::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      out.append(buffer, got);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // Codes above the int range turn negative: 0xC0000005 (access violation) becomes -1073741819.
    if (::GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(read_end);
  if (errors_file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(errors_file);
    *errors = TakeFile(errors_path);
  }
  return out;
}

ForeignHold::ForeignHold(const std::filesystem::path& file) {
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Tested by `held_`, not by the handle's value, when the destructor decides whether to close.
  held_ = handle != INVALID_HANDLE_VALUE;
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

ForeignHold::~ForeignHold() {
  if (held_) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

#else

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

namespace {

// Wraps `text` in single quotes, where the shell expands nothing. A quote inside closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string RunProgram(const std::filesystem::path& program, const FileName& arguments,
                       const std::filesystem::path& folder, int& status, std::string* errors) {
  status = -1;
  const std::filesystem::path errors_path = ErrorsFile();
  // Folder and program are quoted, but `arguments` is not, so the shell splits it and obeys
  // redirections in it. If cd fails, the program does not run.
  const std::string command = "cd " + ShellQuoted(folder.native()) + " && " +
                              ShellQuoted(program.native()) + " " + arguments +
                              (errors != nullptr ? " 2>" + ShellQuoted(errors_path.native()) : "");
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int raw = ::pclose(pipe);
  // An exit code exists only after a normal exit; otherwise `status` stays -1.
  if (raw != -1 && WIFEXITED(raw)) status = WEXITSTATUS(raw);
  if (errors != nullptr) *errors = TakeFile(errors_path);
  return out;
}

ForeignHold::ForeignHold(const std::filesystem::path& file) {
  // O_CLOEXEC keeps programs started during the hold from inheriting the descriptor, and with it
  // the lock.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // LOCK_NB makes a file that is already locked leave held() false instead of blocking the test.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  held_ = true;
  handle_ = fd;
}

ForeignHold::~ForeignHold() {
  // Closing the only descriptor also releases the lock.
  if (held_) ::close(static_cast<int>(handle_));
}

#endif

ProgramRun RunProgramWithErrors(const std::filesystem::path& program, const FileName& arguments,
                                const std::filesystem::path& folder, bool keep_errors) {
  ProgramRun run;
  if (keep_errors) {
    run.out = RunProgram(program, arguments, folder, run.status, &run.err);
  } else {
#ifdef _WIN32
    run.out = RunProgram(program, arguments, folder, run.status);
#else
    // Works because the arguments reach the shell unquoted.
    run.out = RunProgram(program, arguments + " 2>/dev/null", folder, run.status);
#endif
  }
  return run;
}

// Call it only while a test runs, as current_test_info() is null otherwise. The name leaves out
// the suite, so suites with tests of the same name need different prefixes.
std::filesystem::path FreshTestFolder(const std::string& prefix) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + "_" + std::to_string(ProcessId()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears what an earlier process with the same id may have left.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace sprite2bmp::test_support
