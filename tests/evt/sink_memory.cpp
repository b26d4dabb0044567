// KVX_EVENTLOG=test: keeps the events in memory, compiled into the tests
// only: a sink as every sink is, one file over one EvtSink record and one row
// (here the test's, evtAddSinkForTests). The test below routes messages
// through the hook into it and reads them back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "evt/evt.h"
#include "evt/sink.h"
#include "kvxlog.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

struct KeptEvent {
  uint16_t type;
  uint32_t id, sequence;
  std::string source, text;
};
std::vector<KeptEvent> g_kept;

bool wants(const EvtConfig &c) { return !std::strncmp(c.log, "test:", 5); }
const char *where(const EvtConfig &) { return "memory"; }
uint32_t open(const EvtConfig &) { return 0; }
EvtStatus write(const EvtEvent &e) {
  g_kept.push_back({e.type, e.id, e.sequence, e.source, e.count ? e.strings[0] : ""});
  return {false, 0, false};
}
void close() {}

const EvtSink kSinkMemory = {"memory", wants, where, open, write, close};

TEST(MemorySink, TheHookHandsItTheEventRecord) {
  EnvVar log("KVX_EVENTLOG", "test:");
  resetProcessState();
  evtAddSinkForTests(&kSinkMemory);
  g_kept.clear();
  EvtConfig cfg;
  evtReadConfig(&cfg);
  EXPECT_EQ(evtChooseSink(cfg), &kSinkMemory);
  evtsetsrc("MEM");
  evtHook(0x100, 5, "low on disk");  // a warning
  evtHook(0, 6, "not an event at the normal level");
  evtHook(0x4000, 7, "an error");
  ASSERT_EQ(g_kept.size(), 2u);
  EXPECT_EQ(g_kept[0].type, kEvtTypeWarning);
  EXPECT_EQ(g_kept[0].id, 5u);
  EXPECT_EQ(g_kept[0].source, "MEM_KAVEX");
  EXPECT_EQ(g_kept[0].text, "low on disk");
  EXPECT_EQ(g_kept[1].type, kEvtTypeError);
  EXPECT_EQ(g_kept[1].sequence, 2u);
  evtSinkClose();
  resetProcessState();
}

}  // namespace
}  // namespace kvx::test
