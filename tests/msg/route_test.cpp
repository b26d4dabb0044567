// The routing: filters, the order of the slot offers, the display and
// capture, nesting, error handling, recording and the default writer.
#include <cstring>

#include "fs/console.h"
#include "kvxlog.h"
#include "msg/route.h"
#include "msg_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class Route : public MsgTest {};

using Order = std::vector<std::string>;

Order slots() {
  Order v;
  for (const SlotCall &c : MsgTest::calls()) v.push_back(c.slot);
  return v;
}

TEST_F(Route, PlainMessageIsWrittenThenHooked) {
  observeHookAndFatal();
  EXPECT_EQ(msgd("Disk ready"), 0);
  EXPECT_EQ(out(), "Disk ready\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].slot, "hook");
  EXPECT_EQ(calls()[0].flags, 0x1000u);
  EXPECT_EQ(calls()[0].number, 0);
  EXPECT_EQ(calls()[0].text, "Disk ready");
  EXPECT_EQ(calls()[0].stdoutAtCall, out().size());  // the line was written before the hook ran
}

// Returned unchanged by intercept: -1 leaves the message to the router, 0 takes it. A test must
// set it before sending a message.
int32_t g_interceptAnswer;
int32_t intercept(SysGlobals *, uint32_t logFlag, const char *text, int, const char *) {
  MsgTest::note("intercept", logFlag, 0, text);
  return g_interceptAnswer;
}

TEST_F(Route, LogMessageOfferedToTheInterceptFirst) {
  observeHookAndFatal();
  ctx()->slots.intercept = intercept;
  g_interceptAnswer = -1;  // not taken: written, then hooked once
  EXPECT_EQ(msgd("logged%L"), 0);
  EXPECT_EQ(out(), "logged\n");
  EXPECT_EQ(slots(), (Order{"intercept", "hook"}));
  EXPECT_EQ(calls()[0].flags, 0x2000u);
  EXPECT_EQ(calls()[1].flags, 0x2000u);

  calls().clear();
  fake().stdoutText.clear();
  g_interceptAnswer = 0;  // taken: hooked instead of written
  EXPECT_EQ(msgd("logged%L"), 0);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(slots(), (Order{"intercept", "hook"}));

  calls().clear();  // taken, but a console message is still written, and hooked only once
  EXPECT_EQ(msgd("both%B"), 0);
  EXPECT_EQ(out(), "both\n");
  EXPECT_EQ(slots(), (Order{"intercept", "hook"}));
}

TEST_F(Route, Filters) {
  observeHookAndFatal();
  ctx()->warningsOff = 1;
  EXPECT_EQ(msgd("careful%W"), 1);
  ctx()->warningsOff = 0;

  const int32_t list[] = {3, 5, 9};
  g_msg.suppressedWarnings = list;
  g_msg.suppressedCount = 3;
  EXPECT_EQ(msgRoute(0x1100, "w5", 5), 1);
  EXPECT_EQ(msgRoute(0x1000, "not a warning", 5), 0);
  EXPECT_EQ(msgRoute(0x1100, "w4", 4), 0);
  EXPECT_EQ(msgRoute(0x1100, "w10", 10), 0);
  g_msg.suppressedCount = 0;
  EXPECT_EQ(msgRoute(0x1100, "w5 again", 5), 0);
  g_msg.suppressedWarnings = nullptr;

  g_msg.outputOptions = kOutputDropLevel9;
  EXPECT_EQ(msgd("deep%W9"), 1);
  g_msg.outputOptions = 0;
  EXPECT_EQ(msgd("deep%W9"), 0);
  EXPECT_EQ(out(), "not a warning\nw4\nw10\nw5 again\ndeep\n");
  EXPECT_EQ(calls().size(), 4u + 1u);

  calls().clear();
  ctx()->consoleStrip = 1;  // nothing asks for the writer any more
  EXPECT_EQ(msgd("plain"), 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(Route, ErrorMessageReachesFatalHandlerAfterWriterAndHook) {
  observeHookAndFatal();
  EXPECT_EQ(msgd("broken%G"), 0);
  EXPECT_EQ(out(), "broken\n");
  EXPECT_EQ(slots(), (Order{"hook", "fatal"}));
  EXPECT_EQ(calls()[0].flags, 0x7002u);
  EXPECT_EQ(calls()[1].flags, 100u);  // (1, 0, 0)
  EXPECT_EQ(g_diag.stubs.stops, 1);
  EXPECT_EQ(g_diag.stubs.lastStopKind, 2u);
  EXPECT_EQ(g_diag.stubs.lastStopCode, 2);
  msgd("error%g");
  EXPECT_EQ(g_diag.stubs.lastStopKind, 0u);
  EXPECT_EQ(ctx()->routeDepth, 0);
  EXPECT_EQ(msgd("next"), 0);
  EXPECT_EQ(out(), "broken\nerror\nnext\n");
}

int g_nested;
// Each run sends the next number as an error message from inside the hook, so every level routes
// one deeper. The bound of 20 ends the recursion even if the router's own depth limit does not.
void nestingHook(uint32_t, int, const char *text) {
  MsgTest::note("hook", 0, 0, text);
  ++g_nested;
  if (g_nested < 20) msgd("%g%i", g_nested);
}

TEST_F(Route, NestingStopsAtElevenRoutes) {
  ctx()->slots.fatal = &MsgTest::fatal;
  ctx()->slots.hook = nestingHook;
  g_nested = 0;
  EXPECT_EQ(msgd("outer"), 0);
  // Routes at depths 0 to 10 write and hook; the twelfth outputs nothing but
  // still runs the error handling.
  EXPECT_EQ(out(), "outer\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  // The hook ran for "outer" and for 1 to 10. Its eleventh run sent "11", which was neither
  // written nor hooked.
  EXPECT_EQ(g_nested, 11);
  int fatals = 0;
  for (const SlotCall &c : calls()) fatals += c.slot == "fatal";
  // Messages 1 to 11 carry %g and each reaches the fatal handler, including the silent "11";
  // "outer" is no error and adds none.
  EXPECT_EQ(fatals, 11);
  EXPECT_EQ(ctx()->routeDepth, 0);
  // With g_nested at 11 the nesting hook would send more messages, and "after" would not be the
  // last line.
  ctx()->slots.hook = &MsgTest::hook;
  EXPECT_EQ(msgd("after"), 0);
  EXPECT_EQ(out().substr(out().size() - 6), "after\n");
}

const char *g_endSeen;
const char *g_textSeen;
// Notes where the text and its end mark lie, then passes everything on so that the output still
// appears. The tests only compare the two pointers and do not read through them later.
int endWriter(SysGlobals *b, uint32_t f, const char *text, int len, const char *end, int n) {
  g_textSeen = text;
  g_endSeen = end;
  return msgDefaultWriter(b, f, text, len, end, n);
}

TEST_F(Route, NoNewlineMarker) {
  ctx()->slots.writer = endWriter;
  msgd("Enter a name:%M");
  EXPECT_EQ(out(), "Enter a name: ");
  // "Enter a name:" has 13 characters and the router adds a blank, so the end mark stands at 14,
  // behind the blank.
  EXPECT_EQ(g_endSeen, g_textSeen + 14);
  msgd("plain");
  EXPECT_EQ(g_endSeen, g_textSeen + 5);
  EXPECT_EQ(out(), "Enter a name: plain\n");
}

TEST_F(Route, SecondaryOutput) {
  observeHookAndFatal();
  ctx()->slots.secondary = &MsgTest::secondary;
  ctx()->secondaryWord = 77;
  msgd("one");
  g_msg.outputOptions = kOutputMarkSecondary;
  msgd("two");
  EXPECT_EQ(slots(), (Order{"hook", "secondary", "hook", "secondary"}));
  EXPECT_EQ(calls()[1].text, "77:one");
  EXPECT_EQ(calls()[1].flags, 0x1000u);
  EXPECT_EQ(calls()[3].flags, 0x1200u);
}

TEST_F(Route, AttachedDisplay) {
  observeHookAndFatal();
  ctx()->slots.displayWriter = &MsgTest::display;
  ctx()->slots.intercept = intercept;
  g_interceptAnswer = -1;
  DisplaySettings settings{1, 4};
  g_msg.display.settings = &settings;

  struct Case {
    const char *format;
    uint8_t displayByte;
    Order order;
    const char *written;
  } cases[] = {
      {"shown", 1, {"display"}, ""},
      {"shown%W", 1, {"hook"}, "shown\n"},  // warnings bypass the display
      {"shown", 5, {"display", "hook"}, ""},
      {"shown%W", 5, {"hook"}, "shown\n"},
      {"log%L", 5, {"intercept", "display", "hook"}, ""},     // not taken: displayed
      {"err%g", 1, {"intercept", "hook", "fatal"}, "err\n"},  // 0x4000 passes the display by
  };
  for (const Case &c : cases) {
    calls().clear();
    fake().stdoutText.clear();
    settings.displayByte = c.displayByte;
    msgd(c.format);
    EXPECT_EQ(slots(), c.order) << c.format << " " << int(c.displayByte);
    EXPECT_EQ(out(), c.written) << c.format;
  }

  calls().clear();  // with a display present, a plain message goes to the display first
  ctx()->displayPresent = 1;
  settings.displayByte = 1;
  msgt("present%B");
  EXPECT_EQ(slots(), (Order{"intercept", "display"}));
  calls().clear();
  fake().stdoutText.clear();
  settings.displayByte = 0;  // a display that takes nothing: the intercept is asked,
  msgt("present%O");         // and what it leaves is written though not a console message
  EXPECT_EQ(slots(), (Order{"intercept", "hook"}));
  EXPECT_EQ(calls()[1].flags, 0x8020u);
  EXPECT_EQ(out(), "present\n");
}

// Text and number are kept as a pair: the second message changes neither, and a log-only message
// does not use up the capture.
TEST_F(Route, CaptureKeepsTheFirstConsoleMessage) {
  char capture[512] = {};
  g_msg.display.capture = capture;
  msgd("log only%L");
  EXPECT_STREQ(capture, "");
  msgRoute(0x1000, "first", 12);
  msgRoute(0x1000, "second", 13);
  EXPECT_STREQ(capture, "first");
  EXPECT_EQ(g_msg.display.capturedNumber, 12u);
}

TEST_F(Route, EntryRecordsWhenAskedAndReportsDisplayStatus) {
  MsgContext *c = ctx();
  c->numberCursor = c->numberRing;
  c->textCursor = c->textRing;
  msgRouteEntry("not recorded", 0x1000, 1);  // no history words
  EXPECT_EQ(c->textRing[0], nullptr);
  EXPECT_EQ(g_diag.stubs.displayStatus, 1);

  g_msg.display.history2 = 1;
  for (int i = 1; i <= 27; ++i) msgRouteEntry(std::string("m").append(std::to_string(i)).c_str(), 0x1000, 1000 + i);
  msgRouteEntry("skipped", 0x1000, 140);
  msgRouteEntry("skipped", 0x1000, 337);
  msgRouteEntry("error", 0x5000, 2000);       // 0x4400: neither recorded nor counted
  msgRouteEntry("unrecorded", 0x1400, 2001);  // its 0x0400 bit alone: the same
  EXPECT_EQ(g_diag.stubs.displayStatus, 30);
  EXPECT_EQ(c->numberRing[0], 1026);
  EXPECT_EQ(c->numberRing[1], 1027);
  EXPECT_EQ(c->numberRing[2], 1003);
  EXPECT_STREQ(c->textRing[1], "m27");
  EXPECT_STREQ(c->textRing[24], "m25");
  EXPECT_EQ(c->numberCursor, c->numberRing + 2);

  fake().failAllocAt(1);  // a copy that cannot be made leaves a null slot in place
  msgRouteEntry("lost", 0x1000, 3000);
  EXPECT_EQ(c->textRing[2], nullptr);
  EXPECT_EQ(c->textCursor, c->textRing + 2);
  EXPECT_EQ(c->numberRing[2], 3000);

  g_msg.noRecord = 1;
  msgRouteEntry("off", 0x1000, 4000);
  EXPECT_EQ(c->numberRing[3], 1004);
}

// An information line with every routing setting at its default skips the
// route's decisions; each change below must send the next line the whole way.
TEST_F(Route, PlainLineTakesTheWholeRouteOnceASettingChanges) {
  static char capture[512];
  static DisplaySettings shown{1, 0};
  static DisplayRecord display{};
  struct Case {
    const char *name;
    void (*change)(MsgContext *);
    void (*check)();
  };
  const Case cases[] = {
      {"capture", [](MsgContext *) { g_msg.display.capture = capture; }, [] { EXPECT_STREQ(capture, "after"); }},
      {"history",
       [](MsgContext *c) {
         c->numberCursor = c->numberRing;
         c->textCursor = c->textRing;
         g_msg.display.history1 = 1;
       },
       [] { EXPECT_STREQ(msgContext()->textRing[0], "after"); }},
      {"secondary",
       [](MsgContext *c) {
         c->slots.secondary = &MsgTest::secondary;
         c->secondaryWord = 7;
       },
       [] {
         EXPECT_EQ(slots(), (Order{"hook", "hook", "secondary"}));
       }},
      {"display present",
       [](MsgContext *c) {
         c->slots.intercept = intercept;
         c->displayPresent = 1;
       },
       [] {
         EXPECT_EQ(slots(), (Order{"hook", "intercept", "hook"}));
       }},
      {"attached display",
       [](MsgContext *c) {
         c->slots.displayWriter = &MsgTest::display;
         display.settings = &shown;
         c->display = &display;
       },
       [] {
         EXPECT_EQ(slots(), (Order{"hook", "display"}));
       }},
      {"writer", [](MsgContext *c) { c->slots.writer = &MsgTest::writer; },
       [] {
         EXPECT_EQ(slots(), (Order{"hook", "writer", "hook"}));
         EXPECT_EQ(FakeSys::current()->stdoutText, "before\n");
       }},
      {"console strip", [](MsgContext *c) { c->consoleStrip = 1; },
       [] { EXPECT_EQ(FakeSys::current()->stdoutText, "before\n"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    capture[0] = 0;
    observeHookAndFatal();
    ASSERT_EQ(msgd("before"), 0);
    c.change(ctx());
    g_interceptAnswer = -1;
    ASSERT_EQ(msgd("after"), 0);
    c.check();
    g_msg.display.capture = nullptr;
  }
}

// The setters that change what a plain line is ask for the answer again
// themselves: the operator's console settings read again, a new context.
TEST_F(Route, PlainLineAnswerIsAskedAgainByItsSetters) {
  EXPECT_EQ(msgd("before"), 0);
  const char *(*realGetEnv)(const char *) = fake().api.getEnv;
  fake().api.getEnv = [](const char *name) -> const char * {
    return std::strcmp(name, "KVX_CONSOLE") == 0 ? "off" : nullptr;
  };
  fake().install();
  fsConsoleReload();
  EXPECT_EQ(msgd("dropped"), 0);
  EXPECT_EQ(out(), "before\n");

  char word[512] = {};
  evtlastmsg(word);
  EXPECT_STREQ(word, "dropped");   // the hook still ran
  fake().api.getEnv = realGetEnv;  // the settings outlive the test: read again as they were
  fake().install();
  fsConsoleReload();

  DisplayCallbacks own{};
  own.writer = &MsgTest::writer;
  ASSERT_EQ(msgCreateContext(&own, nullptr, 0), 0);
  EXPECT_EQ(msgd("written by the new writer"), 0);
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls().back().text, "written by the new writer");
}

TEST_F(Route, DefaultWriterEndsEveryLineInsideItsBuffer) {
  std::string t(511, 'w');
  msgDefaultWriter(g_sysGlobals, 0, t.c_str(), 511, nullptr, 0);
  EXPECT_EQ(out(), t + "\n");
  fake().stdoutText.clear();
  std::string big(2000, 'b');  // longer than the buffer: the copy is refused whole, the line still ended
  msgDefaultWriter(g_sysGlobals, 0, big.c_str(), 2000, nullptr, 0);
  EXPECT_EQ(out(), "\n");
}

}  // namespace
