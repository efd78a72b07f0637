// What tests need from the operating system beyond the standard library, on POSIX and Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "io/file_name.h"

namespace sprite2bmp::test_support {

/// This process's id, to keep the folders of test runs side by side apart.
unsigned long ProcessId();

/// An empty folder in the temporary folder, named after `prefix`, this process and the running
/// test; the caller removes it.
std::filesystem::path FreshTestFolder(const std::string& prefix);

/// Runs `program` in `folder` with the command-line text `arguments` (split by the shell on
/// POSIX, by the program itself on Windows) and returns everything it wrote to standard output.
/// `status` receives the exit code, or -1 when the program could not run or did not exit.
/// `errors`, when given, receives what it wrote to standard error.
std::string RunProgram(const std::filesystem::path& program, const FileName& arguments,
                       const std::filesystem::path& folder, int& status,
                       std::string* errors = nullptr);

/// What a program run gave back.
struct ProgramRun {
  std::string out;  // standard output
  std::string err;  // standard error, when kept
  int status = -1;  // the exit code, or -1 when the program could not run or did not exit
};

/// RunProgram(), with standard error kept in `err` or, without `keep_errors`, sent to the null
/// device (on POSIX; Windows runs leave it to this process's own).
ProgramRun RunProgramWithErrors(const std::filesystem::path& program, const FileName& arguments,
                                const std::filesystem::path& folder, bool keep_errors = true);

/// Holds a file open the way another program would, for as long as it lives: with an exclusive
/// lock on POSIX, with every kind of sharing allowed on Windows (so only the tool's own refusal
/// to share can keep it out).
class ForeignHold {
 public:
  explicit ForeignHold(const std::filesystem::path& file);
  ~ForeignHold();
  ForeignHold(const ForeignHold&) = delete;
  ForeignHold& operator=(const ForeignHold&) = delete;

  /// Whether the file was opened (and locked).
  bool held() const { return held_; }

 private:
  bool held_ = false;
  std::intptr_t handle_ = -1;
};

}  // namespace sprite2bmp::test_support
