// Runs the fuzz target over saved inputs without libFuzzer: every file named on the command
// line, and every file in every folder named (README files and hidden files excepted).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Control goes from main, which turns each argument into a list of paths, through Replay, which
// hands one file's whole contents to the target, all in one process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// rfind with position 0 tests only the start of the name: "README.md" is skipped, "old_README" is
// kept. Subfolders fail the regular-file test, so folders are not searched recursively.
bool IsInput(const fs::path& path) {
  const std::string name = path.filename().string();
  return fs::is_regular_file(path) && name.rfind("README", 0) != 0 && name.rfind('.', 0) != 0;
}

void Replay(const fs::path& path) {
  // Printed before the run, so if the target ends the process, the last name shown is the input
  // responsible.
  std::fprintf(stderr, "replaying %s\n", path.string().c_str());
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    if (!fs::exists(path)) {
      std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
      return 2;
    }
    std::vector<fs::path> inputs;
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::directory_iterator(path)) {
        if (IsInput(entry.path())) inputs.push_back(entry.path());
      }
      // Directory iteration order is unspecified; sorting makes runs repeatable.
      std::sort(inputs.begin(), inputs.end());
    } else {
      // A file named directly bypasses IsInput, so even a hidden one is replayed.
      inputs.push_back(path);
    }
    for (const fs::path& input : inputs) Replay(input);
    replayed += inputs.size();
  }
  std::printf("replayed %zu inputs\n", replayed);
  return 0;
}
