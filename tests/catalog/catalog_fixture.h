// What the catalog tests share: a fresh process with standard output
// captured, the hook slot observed, reads of the platform counted, and the
// catalog pointed at a fixture written by the test-side catalog writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_state.h"
#include "msg/context.h"
#include "msg/msg.h"
#include "kvxlog.h"
#include "support/catalog_writer.h"
#include "support/fake_sys.h"

namespace kvx::test {

struct HookCall {
  uint32_t flags;
  int number;
  std::string text;
};

inline void setEnvVar(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  if (*value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    fake_ = std::make_unique<FakeSys>();
    fake_->api.read = countingRead;
    fake_->api.readAt = countingReadAt;
    fake_->install();
    fake_->captureStdout();
    fileReads() = 0;
    hooks().clear();
    const char *env = std::getenv("KVXMSGS");
    savedEnv_ = env ? env : "";
    msgContext()->slots.hook = recordHook;
  }
  void TearDown() override {
    msgClose();
    evtsetkvxmsg("");
    setEnvVar("KVXMSGS", savedEnv_.c_str());
    fake_.reset();
    resetProcessState();
  }

  // Point the catalog at a file.
  void use(const std::string &path) {
    evtsetkvxmsg(path.c_str());
    setEnvVar("KVXMSGS", path.c_str());
  }
  std::string use(const CatalogWriter &w) {
    std::string path = w.write("kvxmsgs");
    use(path);
    return path;
  }

  std::string out() const { return fake_->stdoutText; }
  void clearOut() {
    fake_->stdoutText.clear();
    hooks().clear();
  }
  FakeSys &fake() { return *fake_; }
  MsgContext *ctx() { return msgContext(); }

  // A raw text formatted as the library formats it, with the given arguments.
  template <class... A>
  static std::string formatted(const char *raw, A... args) {
    char buf[1024] = {};
    msgb(buf, raw, args...);
    return buf;
  }

 public:
  // Reads of the catalog: system calls on its file, and records taken from
  // it, whether from the file or from its copy in memory.
  static int &fileReads() {
    static int n = 0;
    return n;
  }
  static int reads() { return fileReads() + static_cast<int>(g_catalog.recordReads); }
  static std::vector<HookCall> &hooks() {
    static std::vector<HookCall> v;
    return v;
  }
  static int32_t countingRead(int fd, void *buf, uint32_t n) {
    ++fileReads();
    return osPlatform().read(fd, buf, n);
  }
  static int32_t countingReadAt(int fd, void *buf, uint32_t n, int64_t offset) {
    ++fileReads();
    return osPlatform().readAt(fd, buf, n, offset);
  }
  static void recordHook(uint32_t flags, int number, const char *text) {
    hooks().push_back({flags, number, text ? text : ""});
  }

 private:
  std::unique_ptr<FakeSys> fake_;
  std::string savedEnv_;
};

// The fetch with a variable argument list of its own.
inline uint32_t fetch(int n, char *assembly, char *out, ...) {
  va_list ap;
  va_start(ap, out);
  uint32_t flags = msgNumberFetch(n, assembly, out, &ap);
  va_end(ap);
  return flags;
}

}  // namespace kvx::test
