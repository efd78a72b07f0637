#include "io/pending_files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace sprite2bmp {
namespace {

// Enough for the files of a run's threads at once; a list of fixed size needs no allocation,
// which a signal handler could not make.
constexpr std::size_t kPlaces = 64;
constexpr std::size_t kLongest = 4096;  // characters of a name, with its terminating NUL

enum State : int { kFree, kFilling, kNoted, kTaken };

struct Place {
  std::atomic<int> state{kFree};
  FileNameChar name[kLongest];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs atomics without locks");

Place places[kPlaces];
std::atomic<int> creating{0};
std::atomic<bool> ending{false};

void Delete(const FileNameChar* name) {
#ifdef _WIN32
  ::DeleteFileW(name);
#else
  ::unlink(name);
#endif
}

[[noreturn]] void AwaitTheEnd() {
  for (;;) {
#ifdef _WIN32
    ::Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

// Milliseconds of a steady clock, by calls that a signal handler may make.
long long Milliseconds() {
#ifdef _WIN32
  return static_cast<long long>(::GetTickCount64());
#else
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
#endif
}

// How long an interrupt waits for creations under way. One that the handler interrupted on its
// own thread never finishes; its file, if any, is noted before it is created.
constexpr long long kCreationWait = 200;

}  // namespace

PendingCreation::PendingCreation() {
  creating.fetch_add(1);
  if (ending.load()) {
    creating.fetch_sub(1);
    AwaitTheEnd();
  }
}

PendingCreation::~PendingCreation() { creating.fetch_sub(1); }

int NotePendingFile(const FileName& name) {
  if (name.size() >= kLongest) return -1;
  for (std::size_t i = 0; i < kPlaces; ++i) {
    int free = kFree;
    if (!places[i].state.compare_exchange_strong(free, kFilling)) continue;
    std::copy(name.begin(), name.end(), places[i].name);
    places[i].name[name.size()] = 0;
    places[i].state.store(kNoted);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetPendingFile(int place) {
  if (place < 0) return;
  // A place the interrupt has taken stays taken: the process is ending.
  int noted = kNoted;
  places[place].state.compare_exchange_strong(noted, kFree);
}

void RemovePendingFiles() {
  // Either a creation sees `ending` and waits, or this sees it under way: both are sequentially
  // consistent.
  ending.store(true);
  const long long until = Milliseconds() + kCreationWait;
  while (creating.load() > 0 && Milliseconds() < until) {
  }
  for (Place& place : places) {
    int noted = kNoted;
    if (place.state.compare_exchange_strong(noted, kTaken)) Delete(place.name);
  }
}

void NotedNames::Note(const FileName& name) {
  const int place = NotePendingFile(name);
  if (place < 0) return;
  const std::lock_guard lock(mutex_);
  places_[name] = place;
}

void NotedNames::Forget(const FileName& name) {
  int place = -1;
  {
    const std::lock_guard lock(mutex_);
    const auto found = places_.find(name);
    if (found == places_.end()) return;
    place = found->second;
    places_.erase(found);
  }
  ForgetPendingFile(place);
}

}  // namespace sprite2bmp
