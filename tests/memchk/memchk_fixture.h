// What the memory checker's tests share: a fresh process whose log opens in a
// temporary folder (or fails with an errno), a fixed process id above 32767,
// the texts the message hook received, and the log read back line by line
// with its date masked.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "msg/context.h"
#include "mem/memchk.h"
#include "mem/memchk_internal.h"
#include "mem/pool.h"
#include "support/fake_sys.h"

namespace kvx::test {

inline constexpr int kPid = 70123;
inline const std::string kEq(80, '=');
inline const std::string kDash(80, '-');

struct LogFake {
  std::string dir;
  std::vector<std::string> modes;  // every log open, in order: "w" or "a"
  bool fail = false;
  std::vector<std::string> hookTexts;
  std::vector<uint32_t> hookFlags;
  std::vector<size_t> allocSizes;  // system allocations made through the fake
  int failAlloc = 0;               // the Nth allocation from now returns null (0: none)
};

inline LogFake &logFake() {
  static LogFake f;
  return f;
}

class MemchkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    logFake() = LogFake{};
    logFake().dir = tempDir();
    fake_ = std::make_unique<FakeSys>();
    fake_->captureStdout();
    fake_->api.getPid = [] { return kPid; };
    fake_->api.openLog = [](const char *name, int append) -> FILE * {
      logFake().modes.push_back(append ? "a" : "w");
      if (logFake().fail) {
        errno = EACCES;
        return nullptr;
      }
      return std::fopen((logFake().dir + "/" + name).c_str(), append ? "a" : "w");
    };
    fake_->api.alloc = [](size_t n) -> void * {
      logFake().allocSizes.push_back(n);
      if (logFake().failAlloc > 0 && --logFake().failAlloc == 0) return nullptr;
      return std::malloc(n);
    };
    fake_->install();
    msgContext()->slots.hook = [](uint32_t flags, int, const char *text) {
      logFake().hookTexts.push_back(text);
      logFake().hookFlags.push_back(flags);
    };
  }
  void TearDown() override {
    memchkResetForTests();
    fake_.reset();
    resetProcessState();
  }

  static std::string logName() { return "memchk" + std::to_string(kPid) + ".log"; }

  // The log's lines (the text split at each newline), with the date masked.
  // The log is a text stream: on Windows its lines end in CR LF.
  static std::vector<std::string> logLines() {
    std::ifstream in(logFake().dir + "/" + logName(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = ss.str(), line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
#if defined(_WIN32)
      if (line.empty() || line.back() != '\r') ADD_FAILURE() << "line without CR: " << line;
      else line.pop_back();
#endif
      if (line.rfind("Date: ", 0) == 0 && line.size() == 6 + 24) line = "Date: <date>";
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  static std::vector<std::string> banner() {
    return {kEq, "KAVEX MEMORY CHECKER", "", "Date: <date>", "PID:  " + std::to_string(kPid), kEq};
  }
  static std::vector<std::string> stopLines() { return {"", "KAVEX Memory checker stopped.", ""}; }
  static std::string ptr(const void *p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%p", p);
    return buf;
  }
  static const void *base(const void *caller) { return static_cast<const char *>(caller) - 8; }

  static std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

 private:
  std::unique_ptr<FakeSys> fake_;
};

}  // namespace kvx::test
