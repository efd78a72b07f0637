#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "cli/process.h"
#include "io/pending_files.h"

namespace sprite2bmp {
namespace {

std::string BaseName(std::string path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<FileName> ProgramArguments(int argc, char** argv) {
  std::vector<FileName> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string ModuleName(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    return BaseName(std::string(path, static_cast<std::size_t>(length)));
  }
  return BaseName(argv0 != nullptr ? argv0 : "sprite2bmp");
}

namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void WriteStandardError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The signal is blocked while this runs, so the one raised again arrives once it returns, with
// the default action: the process ends killed by it, as without this handler.
extern "C" void OnInterrupt(int signal) {
  RemovePendingFiles();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void RemovePendingFilesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kInterrupts) ::sigaddset(&action.sa_mask, signal);
  for (const int signal : kInterrupts) {
    struct sigaction old {};
    // A shell ignores SIGINT for background jobs, nohup ignores SIGHUP.
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace sprite2bmp
