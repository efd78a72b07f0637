// How the fuzz targets that check with fixed messages fail: a line on standard error, then an
// abort, which libFuzzer and the replay both take as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace sprite2bmp::fuzz {

/// Fails the input with "TARGET: WHAT" unless `ok`.
inline void Check(bool ok, const char* target, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

}  // namespace sprite2bmp::fuzz
