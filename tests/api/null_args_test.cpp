// A null pointer for any pointer argument of the exports: an empty text, or
// nowhere to write, as the header promises; never a crash.
#include <cstring>
#include <functional>
#include <string>

#include "evt/evt.h"
#include "kvxlog.h"
#include "msg/msg_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class NullArguments : public MsgTest {};

// Reads the stored message back through the export itself, so a check sees what a caller would.
std::string lastMessage() {
  char buf[512];
  evtlastmsg(buf);
  return buf;
}

TEST_F(NullArguments, AreEmptyTextsOrNowhereToWrite) {
  // The call and its check are separate steps, and the text names the case when an expectation
  // fails.
  struct Case {
    const char *call;
    std::function<void()> run;
    std::function<void()> check;
  };
  // All cases run in one fixture, so what a setter stores carries over to later rows. The setter
  // rows therefore store a real value first: an empty result then proves that the null cleared it,
  // and "kept" proves that a null output buffer leaves the stored message alone.
  const Case cases[] = {
      {"msgd(NULL)", [] { EXPECT_EQ(msgd(nullptr), 0); }, [this] { EXPECT_EQ(out(), "\n"); }},
      {"msgt(NULL)", [] { EXPECT_EQ(msgt(nullptr), 0); }, [this] { EXPECT_EQ(out(), "\n"); }},
      {"msgd(\"%s\", NULL)", [] { msgd("<%s>", static_cast<const char *>(nullptr)); },
       [this] { EXPECT_EQ(out(), "<>\n"); }},
      {"msgb(NULL, fmt)", [] { EXPECT_EQ(msgb(nullptr, "%Gdropped"), 0x7002u); }, [this] { EXPECT_EQ(out(), ""); }},
      {"msgb(out, NULL)",
       [] {
         // The old text makes the later comparison meaningful: it passes only if msgb wrote a
         // terminator at the start.
         char buf[512] = "old";
         EXPECT_EQ(msgb(buf, nullptr), 0x1000u);
         EXPECT_STREQ(buf, "");
       },
       [] {}},
      {"msgp(0, n, NULL)", [] { EXPECT_EQ(msgp(0, 1, nullptr), nullptr); }, [this] { EXPECT_EQ(out(), ""); }},
      {"ChkMsg(NULL)", [] { ChkMsg(nullptr); }, [] {}},
      {"evtsetsrc(NULL)", [] { evtsetsrc("ABC"), evtsetsrc(nullptr); }, [] { EXPECT_STREQ(evtgetsrc(), ""); }},
      {"evtlevel(NULL)", [] {
         // A null level must return nonzero and leave "brief" in force, unlike the setters below,
         // where null empties the value.
         evtlevel("brief");
         EXPECT_NE(evtlevel(nullptr), 0);
       },
       [] { EXPECT_STREQ(evtLevelName(), "brief"); }},
      {"evtsetdlc(NULL)", [] { evtsetdlc("/opt/x"), evtsetdlc(nullptr); }, [] { EXPECT_STREQ(evtDlcOverride(), ""); }},
      {"evtsetkvxmsg(NULL)", [] { evtsetkvxmsg("/opt/x/cat"), evtsetkvxmsg(nullptr); },
       [] { EXPECT_STREQ(evtMsgFileOverride(), ""); }},
      {"evtsetlastmsg(NULL)", [] { evtsetlastmsg("before"), evtsetlastmsg(nullptr); },
       [] { EXPECT_EQ(lastMessage(), ""); }},
      {"evtlastmsg(NULL)", [] { evtsetlastmsg("kept"), evtlastmsg(nullptr); },
       [] { EXPECT_EQ(lastMessage(), "kept"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    // Captured output accumulates, so it is emptied to let the check compare against this call's
    // text alone.
    fake().stdoutText.clear();
    c.run();
    c.check();
  }
}

}  // namespace
