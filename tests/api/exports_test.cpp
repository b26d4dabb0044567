// The literal-format exports: what each writes, returns and hands on.
#include <algorithm>
#include <cstring>

#include "kvxlog.h"
#include "msg/msg_fixture.h"
#include "support/test_env.h"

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
  std::string longText(600, 'L');  // the 1024-byte buffer still gets at most 511 characters, the cut marked
  EXPECT_EQ(msgd("%s", longText.c_str()), 0);
  EXPECT_EQ(out(), std::string(508, 'L') + "...\n");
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

#ifndef _WIN32
// A hundred messages with their events going nowhere print a hundred lines
// and one failure line on standard output (the catalog's 5179), and one line
// of words on standard error, for each way of getting the destination wrong.
TEST_F(Exports, HundredMessagesUndeliveredSayItOnce) {
  struct Case {
    const char *log;  // KVX_EVENTLOG
    std::string words;
  };
  std::string dir = tempDir();
  const Case cases[] = {
      {"", "kvxlog: syslog (local form) " + dir + "/no.sock: No such file or directory;"},
      {"jounral", "kvxlog: KVX_EVENTLOG=\"jounral\" is not one of file:PATH, tcp://, tls:// or relp://HOST:PORT, syslog, journal, none;"},
      {"file:/proc/no/ev.log", "kvxlog: event file /proc/no/ev.log: No such file or directory;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.log);
    EnvVar log("KVX_EVENTLOG", c.log);
    EnvVar socket("KVX_SYSLOG_SOCKET", (dir + "/no.sock").c_str());
    EnvVar catalog("KVXMSGS", (std::string(KVX_BINARY_DIR) + "/messages/kvxmsgs").c_str());
    resetProcessState();  // the environment is read afresh
    fake().stdoutText.clear();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) msgd("%Bline %i", i);
    std::string err = testing::internal::GetCapturedStderr();
    std::string o = out();
    EXPECT_EQ(std::count(o.begin(), o.end(), '\n'), 101) << o.substr(0, 300);
    EXPECT_NE(o.find("(5179)"), std::string::npos) << o.substr(0, 300);
    EXPECT_EQ(err.rfind(c.words, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}
#endif
