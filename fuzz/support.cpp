// Shared fuzz support: a platform table whose standard output drops the text.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "os/os.h"

namespace kvx::fuzz {
namespace {
// Installs a copy of the platform table with its standard-output entries replaced, and names and
// writes per-process scratch files.
OsApi g_quiet;
// Claims all n bytes written, so the caller sees no short write.
int32_t dropWrite(const void *, uint32_t n) { return static_cast<int32_t>(n); }
int pipeType() { return kStdoutPipe; }
}  // namespace

void quietPlatform() {
  static bool done = false;
  // Fuzz targets call this for every input; only the first call installs.
  if (done) return;
  done = true;
  g_quiet = osPlatform();
  g_quiet.stdoutWrite = dropWrite;
  g_quiet.stdoutType = pipeType;
  osInstall(&g_quiet);
}

std::string scratchPath(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset: process 42 and "cat" then give /tmp/kvx-fuzz-42-cat.
  return std::string(dir && *dir ? dir : "/tmp") + "/kvx-fuzz-" + std::to_string(getpid()) + "-" + name;
}

std::string writeScratch(const char *name, const uint8_t *data, size_t size) {
  std::string path = scratchPath(name);
  // "wb" truncates, so a shorter input keeps no tail of the last one.
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
}  // namespace kvx::fuzz
