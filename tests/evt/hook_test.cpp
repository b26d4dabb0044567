// The event-log hook against the recording platform: which messages become
// which events, the one-time set-up and its states, the exact registry layout,
// the event record, and every failure with its message number and arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "evt/evt.h"
#include "evt/sink.h"
#include "evt_fake.h"
#include "kvxlog.h"
#include "diag/msgids.h"

namespace kvx::test {
namespace {

using Calls = std::vector<std::string>;

std::string lastMessage() {
  char buf[512];
  evtlastmsg(buf);
  return buf;
}

// ---- which messages are reported, and as what -------------------------------

struct LevelCase {
  const char *level;
  uint32_t flags;
  uint16_t type;  // 0: not reported
};

TEST(EvtHookLevels, FlagsAndLevelDecideTheEventType) {
  const LevelCase cases[] = {
      {"none", 0x4000, 0},     {"none", 0x100, 0},      {"none", 0x2000, 0},
      {"brief", 0x100, 2},     {"brief", 0x4000, 1},    {"brief", 0x2000, 0},    {"brief", 0, 0},
      {"normal", 0x2000, 4},   {"normal", 0, 0},        {"normal", 0x4000, 1},   {"normal", 0x100, 2},
      {"normal", 0x6000, 1},   {"normal", 0x1000, 0},
      {"full", 0, 4},          {"full", 0x2000, 4},     {"full", 0x4000, 1},
      {"BrIeF", 0x100, 2},     {"FULL", 0x1000, 4},
      // The warning flag wins over the error flag at every level that reports.
      {"brief", 0x4100, 2},    {"normal", 0x6100, 2},   {"full", 0x4100, 2},
  };
  for (const LevelCase &c : cases) {
    SCOPED_TRACE(std::string(c.level) + " flags " + std::to_string(c.flags));
    EvtFake fake;
    ASSERT_EQ(evtlevel(c.level), 0);
    evtHook(c.flags, 77, "the text");
    EXPECT_EQ(lastMessage(), "the text");  // stored whatever the level
    if (c.type == 0) {
      EXPECT_TRUE(fake.events.empty());
      EXPECT_TRUE(fake.calls.empty());  // nothing touches the registry or the log
      EXPECT_EQ(evtSetupState(), kEvtNotStarted);
    } else {
      ASSERT_EQ(fake.events.size(), 1u);
      EXPECT_EQ(fake.events[0].type, c.type);
    }
  }
}

TEST(EvtHookLevels, DefaultLevelIsNormal) {
  EvtFake fake;
  evtHook(0, 1, "plain");
  evtHook(0x2000, 2, "logged");
  ASSERT_EQ(fake.events.size(), 1u);
  EXPECT_EQ(fake.events[0].id, 2u);
}

// ---- the event record ------------------------------------------------------------

TEST(EvtHookReport, RecordCarriesNumberCategoryAndTwoStrings) {
  EvtFake fake;
  evtlevel("full");
  evtHook(0, 1234, "catalog message");
  evtHook(0, 0, "literal message");
  evtHook(0, -5, "negative number");
  ASSERT_EQ(fake.events.size(), 3u);
  EXPECT_EQ(fake.events[0].id, 1234u);
  EXPECT_EQ(fake.events[1].id, 0u);
  EXPECT_EQ(fake.events[2].id, 0xFFFFFFFBu);
  for (const RecordedEvent &e : fake.events) {
    EXPECT_EQ(e.category, 0);
    EXPECT_EQ(e.type, kEvtTypeInformation);
    EXPECT_EQ(e.source, "KAVEX");
    ASSERT_EQ(e.strings.size(), 2u);
    EXPECT_EQ(e.strings[1], " ");
  }
  EXPECT_EQ(fake.events[0].strings[0], "catalog message");
  EXPECT_EQ(fake.openSources, 0);
}

TEST(EvtHookReport, OneSourceHandlePerEvent) {
  EvtFake fake;
  evtlevel("full");
  evtHook(0, 1, "a");
  evtHook(0, 2, "b");
  Calls expected = {"create", "set EventMessageFile", "set TypesSupported", "set ZRB", "close",
                    "register KAVEX", "report", "deregister", "register KAVEX", "report", "deregister"};
  EXPECT_EQ(fake.calls, expected);
}

TEST(EvtHookReport, ReportingOperationPadsOnlyASingleString) {
  EvtFake fake;
  const char *three[] = {"x", "y", "z"};
  evtReport({.type = kEvtTypeWarning, .category = 3, .id = 9, .source = "SRC", .count = 3, .strings = three});
  const char *many[30];
  for (const char *&s : many) s = "s";
  evtReport({.type = kEvtTypeError, .id = 10, .source = "SRC", .count = 30, .strings = many});  // more than the record holds
  ASSERT_EQ(fake.events.size(), 2u);
  EXPECT_EQ(fake.events[0].strings, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(fake.events[0].category, 3);
  EXPECT_EQ(fake.events[1].strings.size(), 25u);
}

// ---- source name and registry layout --------------------------------------------

TEST(EvtHookRegistry, DefaultSourceKeyClassAccessAndValues) {
  EvtFake fake;
  evtHook(0x4000, 5, "error");
  EXPECT_EQ(fake.keyPath, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KAVEX");
  EXPECT_EQ(fake.keyClass, "KvxEventLogger");
  EXPECT_EQ(fake.keyAccess, 0xF003Fu);
  ASSERT_EQ(fake.values.size(), 3u);
  const std::string dll = "C:\\work\\KVXMSGS.DLL";
  EXPECT_EQ(fake.values[0].first, "EventMessageFile");
  EXPECT_EQ(fake.values[0].second.type, 2u);
  EXPECT_EQ(fake.values[0].second.data, std::string(dll.c_str(), dll.size() + 1));  // NUL included
  const uint32_t seven = 7, sixteen = 16;
  EXPECT_EQ(fake.values[1].first, "TypesSupported");
  EXPECT_EQ(fake.values[1].second.type, 4u);
  EXPECT_EQ(fake.values[1].second.data, std::string(reinterpret_cast<const char *>(&seven), 4));
  EXPECT_EQ(fake.values[2].first, "ZRB");
  EXPECT_EQ(fake.values[2].second.type, 4u);
  EXPECT_EQ(fake.values[2].second.data, std::string(reinterpret_cast<const char *>(&sixteen), 4));
  EXPECT_EQ(fake.openKeys, 0);
  EXPECT_EQ(evtSetupState(), kEvtReady);
  EXPECT_STREQ(evtCategoryDllPath(), "C:\\work\\CATEGORY.DLL");
}

TEST(EvtHookRegistry, CallerSourceIsSuffixedAndRegisteredOnlyAtSetUp) {
  EvtFake fake;
  evtsetsrc("ABC");
  evtHook(0x4000, 1, "first");
  EXPECT_EQ(fake.keyPath, std::string(kEvtKeyPrefix) + "ABC_KAVEX");
  evtsetsrc("XYZ");
  evtHook(0x4000, 2, "second");
  ASSERT_EQ(fake.events.size(), 2u);
  EXPECT_EQ(fake.events[0].source, "ABC_KAVEX");
  EXPECT_EQ(fake.events[1].source, "XYZ_KAVEX");
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "create"), 1);
  EXPECT_EQ(fake.keyPath, std::string(kEvtKeyPrefix) + "ABC_KAVEX");
}

TEST(EvtHookRegistry, LongestSourceFitsTheNameAndKey) {
  EvtFake fake;
  std::string source(127, 's');
  evtsetsrc(source.c_str());  // the longest name the setting takes
  evtHook(0x4000, 1, "x");
  std::string name = std::string(127, 's') + "_KAVEX";
  EXPECT_EQ(fake.keyPath, kEvtKeyPrefix + name);
  ASSERT_EQ(fake.events.size(), 1u);
  EXPECT_EQ(fake.events[0].source, name);
}

// ---- set-up failures and the state machine --------------------------------------

// A missing DLL is said once, in the catalog's words and in plain ones, and
// never looked for again; the events still go out, unregistered.
TEST(EvtHookSetup, MissingCategoryDllIsReportedOnceAndEventsGoOn) {
  EvtFake fake;
  fake.files.erase("C:\\work\\CATEGORY.DLL");
  testing::internal::CaptureStderr();
  evtHook(0x4000, 1, "first");
  evtHook(0x4000, 2, "second");
  std::string words = testing::internal::GetCapturedStderr();
  ASSERT_EQ(fake.failures.size(), 1u);
  EXPECT_EQ(fake.failures[0].id, kMsgEvtDllMissing);
  EXPECT_EQ(fake.failures[0].text, "CATEGORY.DLL");
  EXPECT_EQ(words.rfind("kvxlog: CATEGORY.DLL was found neither in ", 0), 0u) << words;
  EXPECT_NE(words.find("events are reported without it\n"), std::string::npos) << words;
  EXPECT_EQ(words.find('\n'), words.size() - 1) << words;
  EXPECT_EQ(evtSetupState(), kEvtLocating);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "create"), 0);  // nothing registered
  ASSERT_EQ(fake.events.size(), 2u);
  EXPECT_EQ(fake.events[1].source, "KAVEX");
  EXPECT_EQ(lastMessage(), "second");
}

TEST(EvtHookSetup, BothMissingDllsAreNamed) {
  EvtFake fake;
  fake.files.clear();
  evtHook(0x100, 1, "w");
  ASSERT_EQ(fake.failures.size(), 2u);
  EXPECT_EQ(fake.failures[0].text, "KVXMSGS.DLL");
  EXPECT_EQ(fake.failures[1].text, "CATEGORY.DLL");
}

// A caller that is not an administrator: the key is refused without a word,
// not asked for again, and the events are reported under the source name.
TEST(EvtHookSetup, KeyRefusedIsSilentFromVersionSixAndEventsGoOn) {
  EvtFake fake;
  fake.createStatus = kErrAccessDenied;
  evtHook(0x4000, 1, "first");
  evtHook(0x4000, 2, "second");
  EXPECT_TRUE(fake.failures.empty());
  EXPECT_EQ(evtSetupState(), kEvtRegistering);
  EXPECT_EQ(fake.calls, (Calls{"create", "register KAVEX", "report", "deregister", "register KAVEX", "report",
                               "deregister"}));
  EXPECT_EQ(fake.events.size(), 2u);
  EXPECT_EQ(lastMessage(), "second");
}

TEST(EvtHookSetup, KeyRefusedBeforeVersionSixIsReported) {
  EvtFake fake;
  fake.major = 5;
  fake.createStatus = kErrAccessDenied;
  evtsetsrc("APP");
  evtHook(0x4000, 1, "x");
  ASSERT_EQ(fake.failures.size(), 1u);
  EXPECT_EQ(fake.failures[0].id, kMsgEvtKeyCreate);
  EXPECT_EQ(fake.failures[0].code, 5u);
  EXPECT_EQ(fake.failures[0].text, "APP_KAVEX");
}

struct ValueFailure {
  const char *value;
  int message;
  const char *argument;
  Calls calls;
};

TEST(EvtHookSetup, ValueWriteFailuresStopRegistrationAndCloseTheKey) {
  const ValueFailure cases[] = {
      {"EventMessageFile", kMsgEvtMessageFile, "C:\\work\\KVXMSGS.DLL",
       {"create", "set EventMessageFile", "close"}},
      {"TypesSupported", kMsgEvtValues, "KAVEX", {"create", "set EventMessageFile", "set TypesSupported", "close"}},
      {"ZRB", kMsgEvtValues, "KAVEX",
       {"create", "set EventMessageFile", "set TypesSupported", "set ZRB", "close"}},
  };
  for (const ValueFailure &c : cases) {
    SCOPED_TRACE(c.value);
    EvtFake fake;
    fake.setStatus[c.value] = 1021;
    evtHook(0x4000, 1, "x");
    evtHook(0x4000, 2, "y");
    Calls want = c.calls;
    for (int i = 0; i < 2; ++i) want.insert(want.end(), {"register KAVEX", "report", "deregister"});
    EXPECT_EQ(fake.calls, want);  // registered once, reported both times
    ASSERT_EQ(fake.failures.size(), 1u);
    EXPECT_EQ(fake.failures[0].id, c.message);
    EXPECT_EQ(fake.failures[0].code, 1021u);
    EXPECT_EQ(fake.failures[0].text, c.argument);
    EXPECT_EQ(evtSetupState(), kEvtRegistering);
    EXPECT_EQ(fake.openKeys, 0);
  }
}

// ---- reporting failures ----------------------------------------------------------

// A failure to deliver is told once: the events after it are
// counted, the count told when one goes through again; an outage is one
// notice whatever causes its events fail with. Every event is still tried.
TEST(EvtHookReportFailures, EachCauseIsToldOnceAndItsLossCounted) {
  struct Step {
    uint32_t registerError, reportError;
    int told;  // the message told for this event, 0 none
    const char *words;  // what standard error says, "" nothing
  };
  const Step steps[] = {
      {1722, 0, kMsgEvtOpen, "kvxlog: Windows Event Log, event source KAVEX: error 1722; events are not delivered"},
      {1722, 0, 0, ""},
      {1722, 0, 0, ""},
      {0, 0, 0, "kvxlog: 3 events were not delivered (Windows Event Log, event source KAVEX: error 1722); "
                "events are delivered again\n"},
      {0, 0, 0, ""},
      {0, 5, kMsgEvtReport, "kvxlog: Windows Event Log, event source KAVEX: error 5; events are not"},
      {1722, 0, 0, ""},         // another cause in the same outage: counted, not told
      {0, kErrLogFull, 0, ""},  // a full log is neither told nor counted
      {0, 0, 0, "kvxlog: 2 events were not delivered (Windows Event Log, event source KAVEX: error 5); "
                "events are delivered again\n"},
  };
  EvtFake fake;
  size_t told = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step &s = steps[i];
    SCOPED_TRACE(i);
    fake.registerError = s.registerError;
    fake.reportError = s.reportError;
    testing::internal::CaptureStderr();
    evtHook(0x4000, static_cast<int>(i + 1), "x");
    std::string words = testing::internal::GetCapturedStderr();
    if (s.told) {
      ASSERT_EQ(fake.failures.size(), ++told);
      EXPECT_EQ(fake.failures.back().id, s.told);
      EXPECT_EQ(fake.failures.back().text, "KAVEX");
    }
    EXPECT_EQ(fake.failures.size(), told);
    if (*s.words) EXPECT_EQ(words.rfind(s.words, 0), 0u) << words;
    else EXPECT_EQ(words, "");
  }
  EXPECT_EQ(fake.events.size(), 3u);
}

TEST(EvtHookReportFailures, FullLogIsSilentOtherErrorsAreReported) {
  EvtFake fake;
  fake.reportError = kErrLogFull;
  evtHook(0x4000, 1, "x");
  EXPECT_TRUE(fake.failures.empty());
  EXPECT_EQ(fake.calls.back(), "deregister");
  fake.reportError = 0;
  evtHook(0x4000, 2, "y");  // the next message tries again
  ASSERT_EQ(fake.events.size(), 1u);
  fake.reportError = kErrAccessDenied;
  evtHook(0x4000, 3, "z");
  ASSERT_EQ(fake.failures.size(), 1u);
  EXPECT_EQ(fake.failures[0].id, kMsgEvtReport);
  EXPECT_EQ(fake.failures[0].code, 5u);  // the write's error, not what the close left
  EXPECT_EQ(fake.failures[0].text, "KAVEX");
  EXPECT_EQ(fake.openSources, 0);
}

// ---- the re-entry guard -----------------------------------------------------------

TEST(EvtHookGuard, OwnFailureMessagesStayOutOfTheEventLog) {
  EvtFake fake;
  fake.sys.captureStdout();
  captureEvtFailures(nullptr);  // failures go out through msgn and the routing
  fake.registerError = 1722;
  evtlevel("full");
  evtHook(0, 1, "original");
  // msgn's message reached the routing (it was written) but the hook turned it away.
  EXPECT_FALSE(fake.sys.stdoutText.empty());
  EXPECT_EQ(lastMessage(), "original");
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "register KAVEX"), 1);
  // The guard is cleared again: the next message is taken.
  fake.registerError = 0;
  evtHook(0, 2, "next");
  EXPECT_EQ(lastMessage(), "next");
  ASSERT_EQ(fake.events.size(), 1u);
  EXPECT_EQ(fake.events[0].id, 2u);
}

TEST(EvtHookGuard, ClearedOnEveryPath) {
  EvtFake fake;
  fake.files.clear();
  evtlevel("none");
  evtHook(0x4000, 1, "filtered");  // level none
  evtlevel("brief");
  evtHook(0, 2, "not reported");   // no type at this level
  evtHook(0x4000, 3, "set-up fails");
  evtHook(0x4000, 4, "set-up failed before");
  EXPECT_EQ(lastMessage(), "set-up failed before");
}

}  // namespace
}  // namespace kvx::test
