// The test runner every module's suite shares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/os.h"

namespace {

void setVar(const char *name, const std::string &value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// Every suite gets an event log of its own: the files the event-log set-up
// looks for lie as placeholders on PATH, and on Linux the registry store and
// the event log are files in a temporary folder. So no test writes to the
// machine's log, and the event-log hook adds nothing to standard output.
std::filesystem::path quietEventLog() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec) / ("kvx-tests-" + std::to_string(kvx::osGetPid()));
  if (ec || !fs::create_directories(dir, ec)) return {};
  for (const char *name : {"kvxmsgs", "KVXMSGS.DLL", "CATEGORY.DLL"}) std::ofstream(dir / name).put('\n');
  const char *path = std::getenv("PATH");
#ifdef _WIN32
  const char sep = ';';
#else
  const char sep = ':';
  if (!std::getenv("KVX_REGISTRY_DIR")) setVar("KVX_REGISTRY_DIR", (dir / "registry").string());
  if (!std::getenv("KVX_EVENTLOG")) setVar("KVX_EVENTLOG", "file:" + (dir / "events.log").string());
#endif
  setVar("PATH", dir.string() + (path && *path ? sep + std::string(path) : std::string()));
  return dir;
}

}  // namespace

int main(int argc, char **argv) {
  std::filesystem::path dir = quietEventLog();
  // Messages by number come from the library's own compiled catalog.
  if (!std::getenv("KVXMSGS")) setVar("KVXMSGS", KVX_CATALOG_FILE);
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  return status;
}
