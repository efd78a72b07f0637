// What a run says: reports on standard output, messages, warnings and a progress line on
// standard error. Threads that convert side by side share one.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace sprite2bmp {

class Console {
 public:
  using Sink = std::function<void(std::string_view)>;

  /// `program` opens every message; `out` and `err` write to standard output and standard
  /// error; `err_is_terminal` allows a progress line.
  Console(std::string program, Sink out, Sink err, bool err_is_terminal);

  /// Standard output, byte for byte.
  void Output(std::string_view text);
  /// "PROGRAM: MESSAGE\n" on standard error.
  void Error(std::string_view message);
  /// "PROGRAM: warning: MESSAGE\n" on standard error, unless quiet or given before: archives
  /// converted with the same palettes would repeat the palettes' warnings.
  void Warning(std::string_view message);
  /// Standard error as it is.
  void ErrorText(std::string_view text);

  void SetQuiet(bool quiet) { quiet_ = quiet; }
  /// Whether a progress line is wanted: on a terminal and not quiet.
  bool ShowsProgress() const { return err_is_terminal_ && !quiet_; }
  /// Replaces the progress line with `line`; the other messages erase it first.
  void Progress(std::string_view line);
  /// Erases the progress line.
  void EndProgress();

 private:
  void ErrorLine(std::string_view kind, std::string_view message);  // kind: ": " or ": warning: "
  void EraseProgress();                                             // with the lock held

  std::mutex mutex_;
  std::string program_;
  Sink out_;
  Sink err_;
  bool err_is_terminal_;
  bool quiet_ = false;
  std::size_t progress_width_ = 0;  // the progress line's length on screen; 0: none shown
  std::set<std::string, std::less<>> warnings_given_;
};

}  // namespace sprite2bmp
