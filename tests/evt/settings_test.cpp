// The event-log settings exports: initial values, the level names, the
// install-directory reset, and values cut to fit their fields.
#include <gtest/gtest.h>

#include <string>

#include "msg/context.h"
#include "evt/evt.h"
#include "kvxlog.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

class EvtSettings : public testing::Test {
 protected:
  void SetUp() override { resetProcessState(); }
  void TearDown() override { resetProcessState(); }
  static std::string last() {
    char buf[512];
    evtlastmsg(buf);
    return buf;
  }
};

TEST_F(EvtSettings, EmptyAndNormalAtLoad) {
  EXPECT_STREQ(evtgetsrc(), "");
  EXPECT_EQ(last(), "");
  EXPECT_STREQ(evtLevelName(), "normal");
  EXPECT_STREQ(evtDlcOverride(), "");
  EXPECT_STREQ(evtMsgFileOverride(), "");
}

TEST_F(EvtSettings, LevelNamesWithoutCaseStoreTheConstant) {
  struct Case {
    const char *given;
    int result;
    const char *level;  // after the call, from "brief"
  };
  const Case cases[] = {
      {"full", 0, "full"},    {"FULL", 0, "full"},      {"Normal", 0, "normal"}, {"bRiEf", 0, "brief"},
      {"NONE", 0, "none"},    {"bogus", 1, "brief"},    {"", 1, "brief"},        {"ful", 1, "brief"},
      {"fullx", 1, "brief"},  {"normal ", 1, "brief"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(evtlevel("brief"), 0);
    char given[16];
    std::snprintf(given, sizeof given, "%s", c.given);
    EXPECT_EQ(evtlevel(given) != 0, c.result != 0);
    given[0] = '#';  // the caller's text is never kept
    EXPECT_STREQ(evtLevelName(), c.level);
  }
}

TEST_F(EvtSettings, SourceAndOverridesRoundTrip) {
  evtsetsrc("ABC");
  EXPECT_STREQ(evtgetsrc(), "ABC");
  EXPECT_EQ(evtgetsrc(), evtgetsrc());  // the library's own storage
  evtsetkvxmsg("/data/cat");
  EXPECT_STREQ(evtMsgFileOverride(), "/data/cat");
  evtsetkvxmsg("");
  EXPECT_STREQ(evtMsgFileOverride(), "");
  evtsetlastmsg("exactly this text");
  EXPECT_EQ(last(), "exactly this text");
}

TEST_F(EvtSettings, SetDlcClearsTheCachedInstallDirectory) {
  char cached[] = "/from/the/environment";
  g_sysGlobals->installDir = cached;
  evtsetdlc("/opt/kvx");
  EXPECT_EQ(g_sysGlobals->installDir, nullptr);
  EXPECT_STREQ(evtDlcOverride(), "/opt/kvx");
}

TEST_F(EvtSettings, LongValuesAreCutToFitTheirFields) {
  struct Field {
    void (*set)(const char *);
    std::string (*get)();
    size_t capacity;
  };
  const Field fields[] = {
      {evtsetsrc, [] { return std::string(evtgetsrc()); }, 127},
      {evtsetdlc, [] { return std::string(evtDlcOverride()); }, 255},
      {evtsetkvxmsg, [] { return std::string(evtMsgFileOverride()); }, 255},
      {evtsetlastmsg, [] { return last(); }, 511},
  };
  // Every field holds a marker; a long value must not reach the fields after it.
  for (const Field &f : fields) f.set("marker");
  for (const Field *f = fields; f != std::end(fields); ++f) {
    std::string longer(f->capacity + 100, 'v');
    f->set(longer.c_str());
    EXPECT_EQ(f->get(), longer.substr(0, f->capacity));
    for (const Field *later = f + 1; later != std::end(fields); ++later) EXPECT_EQ(later->get(), "marker");
  }
}

}  // namespace
}  // namespace kvx::test
