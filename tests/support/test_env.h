// Small helpers the suites share: an environment variable set for the life
// of an object, and a whole file read as bytes.
#pragma once
#include <filesystem>
#include <string>

// Built under ThreadSanitizer: the tests whose forks or timing it cannot
// follow are skipped there, with their reason.
#if defined(__SANITIZE_THREAD__)
#define KVX_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVX_UNDER_TSAN 1
#endif
#endif

namespace kvx::test {

class EnvVar {
 public:
  EnvVar(const char *name, const char *value);  // null: unset
  ~EnvVar();
  EnvVar(const EnvVar &) = delete;
  EnvVar &operator=(const EnvVar &) = delete;

 private:
  const char *name_;
  bool had_;
  std::string old_;
};

std::string readAll(const std::filesystem::path &p);  // "" when it cannot be read
std::string nat(std::string path);                    // slashes as the platform's separator

}  // namespace kvx::test
