// The diagnostic entry: a capture sees every diagnostic first with its
// arguments; otherwise it goes out through the paths start-up installs, and
// without them it is dropped, never a call through a null entry.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "core/core.h"
#include "diag/diag.h"
#include "diag/msgids.h"
#include "support/fake_sys.h"

using namespace kvx;
using namespace kvx::test;

namespace {

struct Seen {
  int number;
  std::string format;
  int firstArg;
};
Seen g_seen;

bool take(int number, const char *format, va_list *args) {
  g_seen = {number, format ? format : "", va_arg(*args, int)};
  return true;
}

class Diag : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    fake_.captureStdout();
  }
  void TearDown() override { resetProcessState(); }
  FakeSys fake_;
};

TEST_F(Diag, TheCaptureTakesBothKindsWithTheirArguments) {
  diagSetCaptureForTests(take);
  EXPECT_EQ(diagNumber(kMsgPoolExhausted, 7), 0);
  EXPECT_EQ(g_seen.number, kMsgPoolExhausted);
  EXPECT_EQ(g_seen.format, "");
  EXPECT_EQ(g_seen.firstArg, 7);
  EXPECT_EQ(diagText("%i items", 12), 0);
  EXPECT_EQ(g_seen.number, 0);
  EXPECT_EQ(g_seen.format, "%i items");
  EXPECT_EQ(g_seen.firstArg, 12);
  EXPECT_EQ(fake_.stdoutText, "");
  EXPECT_EQ(diagSetCaptureForTests(nullptr), take);
}

TEST_F(Diag, GoesOutThroughTheInstalledPathsAndIsDroppedWithout) {
  EXPECT_EQ(diagText("%s failed", "open"), 0);
  EXPECT_EQ(fake_.stdoutText, "open failed\n");

  fake_.stdoutText.clear();
  diagInstall(nullptr, nullptr);
  EXPECT_EQ(diagText("%s failed", "open"), 1);
  EXPECT_EQ(diagNumber(kMsgPoolExhausted), 1);
  EXPECT_EQ(fake_.stdoutText, "");

  coreResetForTests();   // start-up installs them again
  EXPECT_EQ(diagText("%s failed", "read"), 0);
  EXPECT_EQ(fake_.stdoutText, "read failed\n");
}

}  // namespace
