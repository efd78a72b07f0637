// The built programs interrupted by a signal at several moments of a long run: the archive or
// sheet they replace is either as it was or whole, and no other file is left in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_builder.h"
#include "support/platform.h"

namespace sprite2bmp {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveImage;
using test_support::Bytes;
using Files = std::map<std::string, Bytes>;

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::size_t kImages = 2000;
constexpr std::uint8_t kSide = 48;

// kImages stored images of kSide x kSide pixels whose colours depend on `seed`.
Bytes LargeArchive(unsigned seed) {
  std::vector<ArchiveImage> images;
  for (std::size_t i = 0; i < kImages; ++i) {
    Bytes pixels(kSide * kSide);
    for (std::size_t p = 0; p < pixels.size(); ++p) {
      pixels[p] = static_cast<std::uint8_t>((p / kSide * seed + p % kSide + i * 7) % 250);
    }
    images.push_back({0, 0, kSide, kSide, std::move(pixels)});
  }
  return test_support::BuildArchive(kSide, kSide, images);
}

// Starts `program` in `folder` with `arguments`, its output streams on the null device and the
// interrupts at their default actions.
pid_t Start(const char* program, const std::vector<std::string>& arguments,
            const fs::path& folder) {
  std::vector<char*> argv = {const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string where = folder.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork() in a process with threads.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    if (::chdir(where.c_str()) == 0) ::execv(program, argv.data());
    ::_exit(127);
  }
  return pid;
}

// How the run ended: killed by `signal`, or finished with exit code 0 before it came.
void ExpectKilledOrDone(int status, int signal) {
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), signal);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test_support::FreshTestFolder("sprite2bmp_interrupt"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `program` to its end and returns the files it changed or made, whole.
  Files WholeRun(const char* program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& outputs) {
    int status = -1;
    ::waitpid(Start(program, arguments, dir_), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Files whole;
    for (const std::string& output : outputs) whole[output] = Read(dir_ / output);
    return whole;
  }

  // Interrupts `program` with SIGINT and SIGTERM at each of several moments, over `old` outputs
  // each time: once a new file shows in the folder, and after fixed delays. Each output is then
  // either as it was or as `whole`, and the folder holds no other names than before.
  void InterruptAtSeveralMoments(const char* program, const std::vector<std::string>& arguments,
                                 const Files& old, const Files& whole) {
    constexpr std::chrono::milliseconds kDelays[] = {
        std::chrono::milliseconds(-1), std::chrono::milliseconds(0), std::chrono::milliseconds(15),
        std::chrono::milliseconds(60)};
    for (const int signal : {SIGINT, SIGTERM}) {
      for (const std::chrono::milliseconds delay : kDelays) {
        SCOPED_TRACE("signal " + std::to_string(signal) + ", " +
                     (delay.count() < 0 ? std::string("once a new file shows")
                                        : "after " + std::to_string(delay.count()) + " ms"));
        for (const auto& [name, bytes] : old) Write(dir_ / name, bytes);
        const std::vector<std::string> before = Names(dir_);
        const pid_t pid = Start(program, arguments, dir_);
        int status = -1;
        bool ended = false;
        if (delay.count() < 0) {
          // Until a file shows that was not there: the output being written.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!ended && Names(dir_) == before && std::chrono::steady_clock::now() < until) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
          }
        } else {
          std::this_thread::sleep_for(delay);
        }
        if (!ended) {
          ::kill(pid, signal);
          ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        ExpectKilledOrDone(status, signal);
        EXPECT_EQ(Names(dir_), before) << "a file is left behind, or one is gone";
        for (const auto& [name, bytes] : old) {
          const Bytes now = Read(dir_ / name);
          EXPECT_TRUE(now == bytes || now == whole.at(name)) << name << " is cut short";
        }
      }
    }
  }

  fs::path dir_;
};

TEST_F(InterruptTest, PackingReplacesTheArchiveWholeOrNotAtAll) {
  const Bytes palette = test_support::BuildPalette(test_support::DistinctColors());
  Write(dir_ / "p.pal", palette);
  // The frames to pack come from one archive; the archive they replace is another.
  Write(dir_ / "big.dat", LargeArchive(3));
  int status = -1;
  ::waitpid(Start(SPRITE2BMP_EXECUTABLE, {"big.dat", "p.pal", "p.pal"}, dir_), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const Files old = {{"big.dat", LargeArchive(5)}};
  Write(dir_ / "big.dat", old.at("big.dat"));
  const std::vector<std::string> arguments = {"big.dat", "p.pal", "p.pal"};
  const Files whole = WholeRun(BMP2SPRITE_EXECUTABLE, arguments, {"big.dat"});
  ASSERT_NE(whole.at("big.dat"), old.at("big.dat"));
  InterruptAtSeveralMoments(BMP2SPRITE_EXECUTABLE, arguments, old, whole);
}

TEST_F(InterruptTest, ASheetReplacesTheOldOneWholeOrNotAtAll) {
  Write(dir_ / "p.pal", test_support::BuildPalette(test_support::DistinctColors()));
  Write(dir_ / "big.dat", LargeArchive(3));
  const Files old = {{"big.png", Bytes(5000, 1)}, {"big.json", Bytes(300, '{')}};
  for (const auto& [name, bytes] : old) Write(dir_ / name, bytes);
  const std::vector<std::string> arguments = {"--sheet", "big.dat", "p.pal", "p.pal"};
  const Files whole = WholeRun(SPRITE2BMP_EXECUTABLE, arguments, {"big.png", "big.json"});
  InterruptAtSeveralMoments(SPRITE2BMP_EXECUTABLE, arguments, old, whole);
}

}  // namespace
}  // namespace sprite2bmp
