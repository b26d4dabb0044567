// What the message tests share: a fresh process with standard output
// captured, a 512-byte heap buffer (so a write past it is caught), and a log
// of the slot calls that the observing slots append to.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fs/console.h"
#include "msg/context.h"
#include "msg/format.h"
#include "support/fake_sys.h"

namespace kvx::test {

struct SlotCall {
  std::string slot;  // "writer" "intercept" "display" "hook" "fatal" "secondary"
  uint32_t flags;
  int number;
  std::string text;
  size_t stdoutAtCall;  // bytes on standard output when the slot ran
};

class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    fake_ = std::make_unique<FakeSys>();
    fake_->captureStdout();
    calls().clear();
  }
  void TearDown() override {
    fake_.reset();
    resetProcessState();
  }
  std::string out() const { return fake_->stdoutText; }
  FakeSys &fake() { return *fake_; }
  // The tests write the context's fields directly, as no setter does: the
  // routing asks again whether a line is plain.
  MsgContext *ctx() {
    fsRoutingChanged();
    return msgContext();
  }

 public:
  static std::vector<SlotCall> &calls() {
    static std::vector<SlotCall> v;
    return v;
  }
  static void note(const char *slot, uint32_t flags, int number, const char *text) {
    FakeSys *f = FakeSys::current();
    calls().push_back({slot, flags, number, text ? text : "", f ? f->stdoutText.size() : 0});
  }
  // Observing slots.
  static void hook(uint32_t flags, int number, const char *text) { note("hook", flags, number, text); }
  static void fatal(int a, int b, int c) { note("fatal", static_cast<uint32_t>(a * 100 + b * 10 + c), 0, ""); }
  static void secondary(uint32_t word, uint32_t flags, int number, const char *text) {
    note("secondary", flags, number, (std::to_string(word) + ":" + text).c_str());
  }
  static void display(const char *text, int, int number, uint32_t flags) { note("display", flags, number, text); }
  static int writer(SysGlobals *, uint32_t flags, const char *text, int, const char *, int number) {
    note("writer", flags, number, text);
    return 0;
  }
  static void observeHookAndFatal() {
    msgContext()->slots.hook = hook;
    msgContext()->slots.fatal = fatal;
  }

 private:
  std::unique_ptr<FakeSys> fake_;
};

// Formats into an exact 512-byte heap buffer prefilled with 'x'.
struct Formatted {
  std::unique_ptr<char[]> buf{new char[kMsgBuffer]};
  uint32_t flags = 0;
  std::string text() const { return buf.get(); }
  char at(int i) const { return buf[i]; }
};

inline Formatted formatV(const char *format, va_list *ap) {
  Formatted r;
  std::memset(r.buf.get(), 'x', kMsgBuffer);
  r.flags = msgFormat(r.buf.get(), format, ap);
  return r;
}

inline Formatted fmt(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  Formatted r = formatV(format, &ap);
  va_end(ap);
  return r;
}

}  // namespace kvx::test
