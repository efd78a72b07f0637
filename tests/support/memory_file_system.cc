/*
 * Keeps files as shared entries in a map from name to bytes, and opens them through handles that
 * read and write those entries. Operations take the one mutex, write a log line where they are
 * logged, test the refusals a test has set up, and only then change the map. An entry's open flag
 * stands for the system's hold on a file: while it is set, opening, replacing, renaming or
 * removing the file fails. Failure causes are kept per thread, so concurrent users do not
 * overwrite each other's.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sprite2bmp {
namespace {

// A plain pointer to a literal: a thread_local with a destructor is freed out of order at thread
// exit by the Windows toolchain's runtime, and the threads of a run end while this one is set.
thread_local const char* last_failure = "";

// Lets a failing call record its cause and return in one statement. Only the pointer is kept, so
// the text must outlive every later LastFailureCause() on this thread.
template <typename T>
T Failed(T result, const char* cause) {
  last_failure = cause;
  return result;
}

}  // namespace

// An open file. It shares ownership of its entry, so the bytes stay valid even if the name is
// given a new entry meanwhile, but it refers to the file system directly and must not outlive it.
class MemoryFileSystem::Handle final : public File {
 public:
  /// `scratch`: the file vanishes when closed. `beside`: the name a temporary or scratch file
  /// was made beside; empty for others.
  Handle(MemoryFileSystem& fs, FileName name, std::shared_ptr<Entry> entry, bool scratch = false,
         FileName beside = {})
      : fs_(fs),
        name_(std::move(name)),
        entry_(std::move(entry)),
        scratch_(scratch),
        limited_(beside.empty() ? name_ : std::move(beside)) {
    // The functions that make a handle already hold the mutex, which is not recursive; locking it
    // here would deadlock.
    entry_->open = true;
  }
  ~Handle() override { Close(); }

  std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
    const std::lock_guard lock(*fs_.mutex_);
    const auto size = static_cast<std::int64_t>(entry_->bytes.size());
    // Returning here keeps size - offset positive for the cast below. With 10 bytes, a read of 5
    // at offset 8 gives 2.
    if (offset < 0 || offset >= size) return 0;
    const auto take = std::min(count, static_cast<std::size_t>(size - offset));
    std::memcpy(out, entry_->bytes.data() + offset, take);
    return take;
  }

  std::int64_t Size() override {
    const std::lock_guard lock(*fs_.mutex_);
    return static_cast<std::int64_t>(entry_->bytes.size());
  }

  // Appends as much as fits and returns that count. The room is the smaller of the space left on
  // the disk and the limit for this name, and both are charged: with 100 bytes free and a limit of
  // 10, writing 25 stores 10 and leaves 90 and 0.
  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    const std::lock_guard lock(*fs_.mutex_);
    // Thrown before any budget or byte changes, so the file keeps what earlier writes gave it.
    if (fs_.out_of_memory_.count(limited_) != 0) throw std::bad_alloc();
    const auto limit = fs_.write_limits_.find(limited_);
    std::size_t room = fs_.free_space_;
    if (limit != fs_.write_limits_.end()) room = std::min(room, limit->second);
    if (count > room) last_failure = "disk full";
    const std::size_t take = std::min(count, room);
    fs_.free_space_ -= take;
    if (limit != fs_.write_limits_.end()) limit->second -= take;
    entry_->bytes.insert(entry_->bytes.end(), data, data + take);
    entry_->modified = ++fs_.clock_;
    return take;
  }

  std::optional<std::int64_t> ModificationTime() override {
    const std::lock_guard lock(*fs_.mutex_);
    return entry_->modified;
  }

  // Overwrites existing bytes only. The file never grows, a write reaching past the end is cut
  // short, and no free space is used up.
  std::size_t WriteAt(std::int64_t offset, const std::uint8_t* data, std::size_t count) override {
    const std::lock_guard lock(*fs_.mutex_);
    const auto size = static_cast<std::int64_t>(entry_->bytes.size());
    if (offset < 0 || offset > size) return 0;
    const auto take = std::min(count, static_cast<std::size_t>(size - offset));
    std::memcpy(entry_->bytes.data() + offset, data, take);
    entry_->modified = ++fs_.clock_;
    return take;
  }

  bool Close() override {
    const std::lock_guard lock(*fs_.mutex_);
    if (!entry_->open) return true;
    entry_->open = false;
    fs_.log_.push_back("close " + NameForReport(name_));
    // Erasing the name frees the bytes only once this handle's own reference goes as well.
    if (scratch_) fs_.files_.erase(name_);
    return true;
  }

 private:
  MemoryFileSystem& fs_;
  FileName name_;
  std::shared_ptr<Entry> entry_;
  bool scratch_;
  FileName limited_;  // the name in write_limits_ that limits this file
};

// A held lock is simply a file in the map; destroying this object removes it, which lets the next
// Lock() succeed. Here name_ is the lock file's name, not that of the file it guards.
class MemoryFileSystem::MemoryLock final : public HeldLock {
 public:
  MemoryLock(MemoryFileSystem& fs, FileName name) : fs_(fs), name_(std::move(name)) {}
  ~MemoryLock() override {
    const std::lock_guard lock(*fs_.mutex_);
    fs_.log_.push_back("unlock " + NameForReport(name_));
    fs_.files_.erase(name_);
  }

 private:
  MemoryFileSystem& fs_;
  FileName name_;
};

void MemoryFileSystem::AddLink(const FileName& name, const FileName& existing) {
  const std::lock_guard lock(*mutex_);
  // Both names now share one entry, so bytes, open flag and time are common to them. at() throws
  // std::out_of_range when `existing` is missing.
  files_[name] = files_.at(existing);
}

void MemoryFileSystem::AddSpecial(const FileName& name, FileFacts::Kind kind,
                                  const FileName& target) {
  const std::lock_guard lock(*mutex_);
  specials_[name] = Special{kind, target};
}

std::optional<FileFacts> MemoryFileSystem::Examine(const FileName& name, bool follow_links) {
  const std::lock_guard lock(*mutex_);
  FileName looked_at = name;
  // A link is followed for one step: its target is looked up among the plain files only. Other
  // kinds, and links not followed, are answered from the name alone.
  if (const auto special = specials_.find(name); special != specials_.end()) {
    const bool link = special->second.kind == FileFacts::Kind::kLink;
    if (!link || !follow_links) {
      FileFacts facts;
      facts.kind = special->second.kind;
      // Setting the lowest bit keeps the identity from being 0. Specials report device 1 and files
      // device 2, so a hash cannot be mistaken for an entry's address.
      facts.id = std::hash<FileName>()(name) | 1;
      facts.device = 1;
      return facts;
    }
    looked_at = special->second.target;
  }
  FileFacts facts;
  const auto it = files_.find(looked_at);
  // A missing file is not a failed examination: the caller gets default facts, not an empty
  // optional.
  if (it == files_.end()) return facts;
  facts.kind = FileFacts::Kind::kFile;
  facts.device = 2;
  // The entry's address stays the same across Rename() and is shared by hard links, as a file's
  // identity should be.
  facts.id = reinterpret_cast<std::uintptr_t>(it->second.get());
  facts.links = static_cast<std::uint64_t>(std::count_if(
      files_.begin(), files_.end(), [&](const auto& f) { return f.second == it->second; }));
  return facts;
}

std::unique_ptr<HeldLock> MemoryFileSystem::Lock(const FileName& name, FileName& lock_name) {
  const std::lock_guard lock(*mutex_);
  // Set before the attempt, so a caller can name the lock file even when it is held.
  lock_name = name + AsciiFileName(".lock");
  log_.push_back("lock " + NameForReport(lock_name));
  if (files_.count(lock_name) != 0) return Failed(nullptr, "held by another program");
  files_[lock_name] = std::make_shared<Entry>();
  return std::make_unique<MemoryLock>(*this, lock_name);
}

void MemoryFileSystem::AddFile(const FileName& name, Bytes contents) {
  const std::lock_guard lock(*mutex_);
  auto entry = std::make_shared<Entry>();
  // A fresh entry replaces any old one; hard links and open handles keep the old bytes.
  entry->bytes = std::move(contents);
  entry->modified = ++clock_;
  files_[name] = std::move(entry);
}

void MemoryFileSystem::SetModificationTime(const FileName& name, std::int64_t time) {
  const std::lock_guard lock(*mutex_);
  files_.at(name)->modified = time;
}

const MemoryFileSystem::Bytes* MemoryFileSystem::Contents(const FileName& name) const {
  const std::lock_guard lock(*mutex_);
  const auto it = files_.find(name);
  // The pointer is used after the mutex is released, so it is good only while no one writes,
  // replaces or removes the file.
  return it == files_.end() ? nullptr : &it->second->bytes;
}

std::vector<FileName> MemoryFileSystem::Names() const {
  const std::lock_guard lock(*mutex_);
  std::vector<FileName> names;
  for (const auto& [name, entry] : files_) names.push_back(name);
  return names;
}

std::optional<std::vector<FileName>> MemoryFileSystem::ListFolder(const FileName& name) {
  const std::lock_guard lock(*mutex_);
  if (!listing_) return std::nullopt;
  FileName folder = name;
  // "out" becomes "out/", so that it can equal the folder part of a name, which is compared with
  // its separator.
  if (!folder.empty() && !IsFolderSeparator(folder.back())) folder.push_back('/');
  std::vector<FileName> names;
  for (const auto& [file, entry] : files_) {
    const FileName in = FolderOf(file);
    if (in == folder) names.push_back(file.substr(in.size()));
  }
  return names;
}

std::unique_ptr<File> MemoryFileSystem::OpenForReading(const FileName& name) {
  // Read without the mutex, so the hook has to be set before other threads start opening files.
  if (before_opening_) before_opening_(name);
  const std::lock_guard lock(*mutex_);
  log_.push_back("open " + NameForReport(name));
  // The order of these tests decides the cause reported: a refused name that does not exist still
  // says "no such file", and one already open says "held".
  if (specials_.count(name) != 0) return Failed(nullptr, "would wait");
  const auto it = files_.find(name);
  if (it == files_.end()) return Failed(nullptr, "no such file");
  if (it->second->open) return Failed(nullptr, "held");
  if (const auto refused = refuse_open_.find(name); refused != refuse_open_.end()) {
    return Failed(nullptr, refused->second);
  }
  return std::make_unique<Handle>(*this, name, it->second);
}

std::unique_ptr<File> MemoryFileSystem::CreateOrReplace(const FileName& name) {
  const std::lock_guard lock(*mutex_);
  log_.push_back("create " + NameForReport(name));
  if (name.empty() || refuse_create_.count(name) != 0) return Failed(nullptr, "refused");
  // An existing entry is emptied rather than exchanged, so hard links see the new contents and the
  // identity stays. Clearing comes after the open test, so a held file keeps its bytes.
  auto& entry = files_[name];
  if (!entry) entry = std::make_shared<Entry>();
  if (entry->open) return Failed(nullptr, "held");
  entry->bytes.clear();
  return std::make_unique<Handle>(*this, name, entry);
}

bool MemoryFileSystem::CreateFolders(const FileName& name) {
  const std::lock_guard lock(*mutex_);
  log_.push_back("folder " + NameForReport(name));
  if (name.empty() || refuse_create_.count(name) != 0) return Failed(false, "refused");
  folders_.push_back(name);
  return true;
}

// Successes do not clear the cause, so it means something only right after a failure on the same
// thread.
std::string MemoryFileSystem::LastFailureCause() const { return last_failure; }

std::unique_ptr<File> MemoryFileSystem::CreateTemporary(const FileName& beside, FileName& created) {
  const std::lock_guard lock(*mutex_);
  FileName name;
  do {
    // The counter is shared with scratch files and also advances on refused attempts, so a test
    // cannot count on a particular number.
    name = beside + AsciiFileName(".tmp" + std::to_string(next_temporary_++));
  } while (files_.count(name) != 0);
  log_.push_back("create " + NameForReport(name));
  if (beside.empty() || refuse_temporary_.count(beside) != 0 || refuse_create_.count(beside) != 0) {
    return Failed(nullptr, "refused");
  }
  auto& entry = files_[name];
  entry = std::make_shared<Entry>();
  created = name;
  // Passing `beside` makes the write limits set for the final name apply to the temporary file.
  return std::make_unique<Handle>(*this, name, entry, false, beside);
}

std::unique_ptr<File> MemoryFileSystem::CreateScratch(const FileName& beside) {
  const std::lock_guard lock(*mutex_);
  FileName name;
  do {
    name = beside + AsciiFileName(".scratch" + std::to_string(next_temporary_++));
  } while (files_.count(name) != 0);
  log_.push_back("create " + NameForReport(name));
  if (beside.empty() || refuse_temporary_.count(beside) != 0) return Failed(nullptr, "refused");
  auto& entry = files_[name];
  entry = std::make_shared<Entry>();
  return std::make_unique<Handle>(*this, name, entry, true, beside);
}

bool MemoryFileSystem::Rename(const FileName& from, const FileName& to) {
  const std::lock_guard lock(*mutex_);
  log_.push_back("rename " + NameForReport(from) + " " + NameForReport(to));
  const auto source = files_.find(from);
  if (source == files_.end() || source->second->open || to.empty() ||
      refuse_rename_.count(to) != 0) {
    return Failed(false, "refused");
  }
  const auto target = files_.find(to);
  if (target != files_.end() && target->second->open) return Failed(false, "held");
  // The entry is held across the erase, which invalidates `source`. It also lets a file renamed to
  // its own name survive.
  auto entry = source->second;
  files_.erase(source);
  files_[to] = std::move(entry);
  return true;
}

bool MemoryFileSystem::Remove(const FileName& name) {
  const std::lock_guard lock(*mutex_);
  log_.push_back("remove " + NameForReport(name));
  const auto it = files_.find(name);
  if (it == files_.end() || it->second->open) return false;
  // Only this name goes; an entry with other hard links lives on under them.
  files_.erase(it);
  return true;
}

}  // namespace sprite2bmp
