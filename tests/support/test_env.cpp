// The shared helpers: environment variables through the runtime's own calls,
// files read in binary.
#include "support/test_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "evt/evt.h"
#include "os/os.h"

namespace kvx::test {
namespace {

void setVar(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  value ? (void)::setenv(name, value, 1) : (void)::unsetenv(name);
#endif
  evtConfigChanged();  // the library re-reads its destination variables only once a second
}

}  // namespace

EnvVar::EnvVar(const char *name, const char *value) : name_(name) {
  const char *old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  setVar(name, value);
}

EnvVar::~EnvVar() { setVar(name_, had_ ? old_.c_str() : nullptr); }

std::string readAll(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string nat(std::string path) {
  for (char &c : path)
    if (c == '/') c = osPathSeparator();
  return path;
}

}  // namespace kvx::test
