// Runs the built kvxlog CLI as a subprocess with its arguments passed as they
// are (no shell between), standard output and error caught in files, and
// environment variables set for the child only while a test needs them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/fake_sys.h"   // nativePath

namespace kvx::test {

struct CliResult {
  int status = -1;        // exit status; -1 when the CLI did not run or end normally
  std::string out, err;   // with any "\r\n" turned into "\n"
};

// Standard output goes to a file that is read back into out; or, with stdoutTo,
// to that path (out stays empty), or nowhere at all (kClosed: the stream is closed).
inline const std::string kClosed = "(closed)";
CliResult runCli(const std::vector<std::string> &args, const std::string &stdoutTo = "");

// A variable set (or, with an empty value, removed) for the life of the
// object, for children started meanwhile; the old value comes back after.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

std::string slurp(const std::string &path);

// Writes text to dir/name; the path as the CLI sees it.
std::string writeSource(const std::string &dir, const char *name, const char *text);

}  // namespace kvx::test
