// What the fuzz targets and their seed writers share: a check that stops the run with a message,
// and the writing of seed files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace sprite2bmp::fuzz {

/// Reports a failed check of fuzz target `target` and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

/// The folder a seed writer is given (its only argument), or empty after printing its usage.
inline std::string SeedFolder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return {};
  }
  return argv[1];
}

inline void SaveSeed(const std::string& dir, const std::string& name,
                     const std::vector<std::uint8_t>& input) {
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()),
             static_cast<std::streamsize>(input.size()));
}

}  // namespace sprite2bmp::fuzz

// The message is built only on failure: checks run for every output of every input. Each target
// names itself in kFuzzTarget.
#define CHECK(ok, what)                   \
  do {                                    \
    if (!(ok)) Fail(kFuzzTarget, (what)); \
  } while (false)
