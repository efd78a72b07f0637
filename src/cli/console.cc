/*
 * Sends output and messages through two sinks while a progress line may be standing on the error
 * sink. Output() and ErrorText() erase that line before they write, using the width that
 * Progress() recorded. One mutex covers the sinks and that width, so lines from several threads do
 * not mix.
 */
#include "cli/console.h"

namespace sprite2bmp {

Console::Console(std::string program, Sink out, Sink err, bool err_is_terminal)
    : program_(std::move(program)),
      out_(std::move(out)),
      err_(std::move(err)),
      err_is_terminal_(err_is_terminal) {}

void Console::Output(std::string_view text) {
  const std::lock_guard lock(mutex_);
  EraseProgress();
  out_(text);
}

void Console::Error(std::string_view message) { ErrorLine(": ", message); }

void Console::Warning(std::string_view message) {
  // Returns before the message is recorded, so a warning held back here does not count as given.
  if (quiet_) return;
  {
    // The lock ends with this block because ErrorText(), reached through ErrorLine(), takes the
    // same mutex.
    const std::lock_guard lock(mutex_);
    if (!warnings_given_.emplace(message).second) return;
  }
  ErrorLine(": warning: ", message);
}

void Console::ErrorLine(std::string_view kind, std::string_view message) {
  // Appended piece by piece: "..." + std::string&& draws a false -Wrestrict from g++ 12.
  std::string line = program_;
  line += kind;
  line += message;
  line += '\n';
  ErrorText(line);
}

void Console::ErrorText(std::string_view text) {
  const std::lock_guard lock(mutex_);
  EraseProgress();
  err_(text);
}

void Console::Progress(std::string_view line) {
  const std::lock_guard lock(mutex_);
  // Blanks over what a longer line before left; no terminal control sequences, which not every
  // console understands.
  std::string text = "\r";
  text += line;
  // After a line of 10 characters, one of 4 gets 6 blanks.
  if (line.size() < progress_width_) text.append(progress_width_ - line.size(), ' ');
  err_(text);
  progress_width_ = line.size();
}

void Console::EndProgress() {
  const std::lock_guard lock(mutex_);
  EraseProgress();
}

// Expects the caller to hold the mutex.
void Console::EraseProgress() {
  if (progress_width_ == 0) return;
  std::string blanks = "\r";
  blanks.append(progress_width_, ' ');
  blanks += '\r';
  err_(blanks);
  progress_width_ = 0;
}

}  // namespace sprite2bmp
