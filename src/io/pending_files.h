// The files that an interrupt must not leave behind: temporary files not yet renamed over the
// file they replace, scratch files not yet unlinked, and files written in place that are not yet
// whole. The real file systems note them here; the handlers of interrupts (src/cli/process_*.cc)
// remove them before the process ends.
#pragma once

#include <map>
#include <mutex>

#include "io/file_name.h"

namespace sprite2bmp {

/// Held around the creation of a file that is noted, from before it is created until it is
/// noted: an interrupt first waits (briefly) until none is held, so that no file is created
/// unnoted while it sweeps. Once an interrupt is under way, making one waits for the end of the
/// process.
class PendingCreation {
 public:
  PendingCreation();
  ~PendingCreation();
  PendingCreation(const PendingCreation&) = delete;
  PendingCreation& operator=(const PendingCreation&) = delete;
};

/// Notes `name` and returns its place for ForgetPendingFile(); -1 when the name is too long or
/// the places are all taken (an interrupt then leaves that file).
int NotePendingFile(const FileName& name);

/// Takes the file at `place` (from NotePendingFile(); -1 does nothing) off the list.
void ForgetPendingFile(int place);

/// Deletes every noted file. Async-signal-safe, for the handlers of interrupts, after which the
/// process ends: from then on every PendingCreation waits for that end.
void RemovePendingFiles();

/// Names noted until they are renamed or removed, for file systems that learn of the end of a
/// temporary file by its name. Threads may share it.
class NotedNames {
 public:
  void Note(const FileName& name);
  void Forget(const FileName& name);

 private:
  std::mutex mutex_;
  std::map<FileName, int> places_;
};

}  // namespace sprite2bmp
