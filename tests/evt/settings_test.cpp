// The event-log settings exports: initial values, the level names, the
// install-directory reset, names refused and texts cut when they do not fit.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "diag/diag.h"

#include "msg/context.h"
#include "evt/evt.h"
#include "kvxlog.h"
#include "support/catalog_writer.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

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

std::vector<std::string> g_diags;
bool recordDiag(int, const char *format, va_list *args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format ? format : "(numbered)", *args);
  g_diags.push_back(text);
  return true;
}

// KVX_LEVEL sets the level a process starts with; an evtlevel call still
// changes it. A value that names no level leaves normal and is told once,
// at the first message.
TEST_F(EvtSettings, LevelFromTheEnvironmentAtStartUp) {
  const struct {
    const char *value;  // null: unset
    const char *level;
  } cases[] = {{"full", "full"}, {"NONE", "none"}, {"Brief", "brief"}, {"", "normal"}, {nullptr, "normal"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    resetProcessState();
    EnvVar level("KVX_LEVEL", c.value);
    evtLevelFromEnvironment();
    EXPECT_STREQ(evtLevelName(), c.level);
  }
  ASSERT_EQ(evtlevel("brief"), 0);  // the call wins over the environment
  EXPECT_STREQ(evtLevelName(), "brief");

  resetProcessState();
  EnvVar loud("KVX_LEVEL", "loud");  // told by the settings check (fs), not by an event
  evtLevelFromEnvironment();
  EXPECT_STREQ(evtLevelName(), "normal");
  g_diags.clear();
  DiagCapture previous = diagSetCaptureForTests(recordDiag);
  evtHook(0, 0, "first");
  diagSetCaptureForTests(previous);
  EXPECT_TRUE(g_diags.empty());
}

// A name or path that does not fit is refused whole with a diagnostic (cut,
// it would name another source, directory or catalog); the last message is a
// text and keeps what fits. Either way the fields after one stay untouched.
TEST_F(EvtSettings, LongNamesAreRefusedAndLongTextsCut) {
  struct Field {
    void (*set)(const char *);
    std::string (*get)();
    size_t capacity;
    const char *refusal;   // the diagnostic's start, or null when the value is cut
  };
  const Field fields[] = {
      {evtsetsrc, [] { return std::string(evtgetsrc()); }, 127, "evtsetsrc: a source name of 128 characters"},
      {evtsetdlc, [] { return std::string(evtDlcOverride()); }, 255, "evtsetdlc: a directory of 256 characters"},
      {evtsetkvxmsg, [] { return std::string(evtMsgFileOverride()); }, 255, "evtsetkvxmsg: a path of 256 characters"},
      {evtsetlastmsg, [] { return last(); }, 511, nullptr},
  };
  DiagCapture previous = diagSetCaptureForTests(recordDiag);
  for (const Field &f : fields) f.set("marker");
  for (const Field *f = fields; f != std::end(fields); ++f) {
    g_diags.clear();
    std::string fits(f->capacity, 'f'), longer(f->capacity + 1, 'v');
    f->set(fits.c_str());
    EXPECT_EQ(f->get(), fits);
    f->set(longer.c_str());
    EXPECT_EQ(f->get(), f->refusal ? fits : longer.substr(0, f->capacity));
    if (f->refusal) {
      ASSERT_EQ(g_diags.size(), 1u) << f->refusal;
      EXPECT_EQ(g_diags[0].rfind(f->refusal, 0), 0u) << g_diags[0];
    } else {
      EXPECT_TRUE(g_diags.empty());
    }
    for (const Field *later = f + 1; later != std::end(fields); ++later) EXPECT_EQ(later->get(), "marker");
  }
  diagSetCaptureForTests(previous);
}

// A refused install directory leaves the cached one in force; a catalog path
// whose first 255 characters name another catalog never opens that one.
TEST_F(EvtSettings, RefusedPathNeverOpensWhatItsStartNames) {
  std::string dir = tempDir();
  std::string decoy = dir + "/" + std::string(255 - dir.size() - 1, 'c');
  ASSERT_EQ(decoy.size(), 255u);
  const std::string image = CatalogWriter().finalRecord(1, "the decoy catalog").bytes();
  std::FILE *f = std::fopen(decoy.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
  DiagCapture previous = diagSetCaptureForTests(recordDiag);
  evtsetkvxmsg((decoy + "x").c_str());
  diagSetCaptureForTests(previous);
  EXPECT_STREQ(evtMsgFileOverride(), "");
  char out[512];
  msgp(0, 1, out);
  EXPECT_EQ(std::string(out).find("decoy"), std::string::npos) << out;
  evtsetkvxmsg(decoy.c_str());   // the path that fits is taken
  msgClose();
  msgp(0, 1, out);
  EXPECT_STREQ(out, "the decoy catalog");
}

}  // namespace
}  // namespace kvx::test
