// The process on Windows. The arguments come from the command line as one string, split by our
// own rule: the C runtime's argv treats backslashes before quotes differently. Names in the
// report are in the console's code page (see NameForReport).
#include <windows.h>

#include <algorithm>

#include "cli/command_line_split.h"
#include "cli/process.h"
#include "io/pending_files.h"

namespace sprite2bmp {

std::vector<FileName> ProgramArguments(int /*argc*/, char** /*argv*/) {
  std::vector<FileName> arguments = SplitCommandLine(::GetCommandLineW());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

std::string ModuleName(const char* /*argv0*/) {
  FileName path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "sprite2bmp.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/:");
  return NameForReport(separator == FileName::npos ? path : path.substr(separator + 1));
}

namespace {

// WriteFile on the handle bypasses the C runtime, whose text mode would turn "\n" into "\r\n".
void WriteAll(DWORD which, std::string_view text) {
  const HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD put = 0;
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (!::WriteFile(out, text.data(), ask, &put, nullptr) || put == 0) return;
    text.remove_prefix(put);
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) { WriteAll(STD_OUTPUT_HANDLE, text); }

void WriteStandardError(std::string_view text) { WriteAll(STD_ERROR_HANDLE, text); }

namespace {

// Runs on a thread of its own. Returning FALSE passes the event on to the default handler, which
// ends the process as without this one.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    RemovePendingFiles();
  }
  return FALSE;
}

}  // namespace

void RemovePendingFilesOnInterrupt() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace sprite2bmp
