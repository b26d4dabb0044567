// The literal-format exports: what each writes, returns and hands on.
#include <cstring>

#include "kvxlog.h"
#include "msg/msg_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class Exports : public MsgTest {};

TEST_F(Exports, MsgdWritesALineThroughTheEntry) {
  observeHookAndFatal();
  EXPECT_EQ(msgd("File %s has %i records", "a.db", 12), 0);
  EXPECT_EQ(out(), "File a.db has 12 records\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].flags, 0x1000u);
  EXPECT_EQ(calls()[0].number, 0);
  EXPECT_EQ(g_diag.stubs.displayStatus, 1);

  fake().stdoutText.clear();
  std::string longText(600, 'L');  // the 1024-byte buffer still gets at most 511 characters
  EXPECT_EQ(msgd("%s", longText.c_str()), 0);
  EXPECT_EQ(out(), std::string(511, 'L') + "\n");
}

TEST_F(Exports, LibraryHooksGetTheWrittenMessage) {
  evtsetlastmsg("before");
  EXPECT_EQ(msgd("Startup complete"), 0);
  EXPECT_EQ(out(), "Startup complete\n");
  char last[512];
  evtlastmsg(last);
  EXPECT_STREQ(last, "Startup complete");  // the event-log hook stored it
}

TEST_F(Exports, MsgbFormatsOnly) {
  std::unique_ptr<char[]> buf(new char[512]);
  std::memset(buf.get(), 'x', 512);
  EXPECT_EQ(msgb(buf.get(), "short%L"), 0x2000u);
  EXPECT_EQ(std::memcmp(buf.get(), "short\0%I", 8), 0);
  EXPECT_EQ(msgb(buf.get(), "%s %J|%x", "v", static_cast<uint64_t>(1) << 40, 16u), 0x1000u);
  EXPECT_STREQ(buf.get(), "v 1099511627776|0x10");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(g_diag.stubs.displayStatus, 0);
}

TEST_F(Exports, MsgtRoutesDirectly) {
  observeHookAndFatal();
  MsgContext *c = ctx();
  c->numberCursor = c->numberRing;
  c->textCursor = c->textRing;
  g_msg.display.history1 = 1;  // recording would be on through the entry
  EXPECT_EQ(msgt("Backup done%B"), 0);
  EXPECT_EQ(out(), "Backup done\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].flags, 0xB000u);
  EXPECT_EQ(g_diag.stubs.displayStatus, 0);
  EXPECT_EQ(c->textRing[0], nullptr);
  c->warningsOff = 1;
  EXPECT_EQ(msgt("careful%W"), 1);
}

}  // namespace
