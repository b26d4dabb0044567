// KVX_EVENTLOG=test: keeps the events in memory, compiled into the tests
// only: a sink as every sink is, one file over one EvtSink record and one row
// (here the test's, evtAddSinkForTests). The test below routes messages
// through the hook into it and reads them back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "catalog/compiler.h"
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
  std::string fields;  // "name=value;" each, "#" before a number, "+" before a context field
  std::string identifier;
};
std::vector<KeptEvent> g_kept;

std::string fieldsOf(const EvtEvent &e) {
  std::string out;
  for (uint16_t i = 0; i < e.fieldCount; ++i) {
    const EvtField &f = e.fields[i];
    out += std::string(f.context ? "+" : "") + (f.number ? "#" : "") + std::string(f.name, f.nameLength) + "=" +
           std::string(f.value, f.valueLength) + ";";
  }
  return out;
}

bool wants(const EvtConfig &c) { return !std::strncmp(c.log, "test:", 5); }
const char *where(const EvtConfig &) { return "memory"; }
uint32_t open(const EvtConfig &) { return 0; }
EvtStatus write(const EvtEvent &e) {
  g_kept.push_back(
      {e.type, e.id, e.sequence, e.source, e.count ? e.strings[0] : "", fieldsOf(e), e.identifier ? e.identifier : ""});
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

// A note that is a field name makes its argument a field (a decimal one a
// number; one the text cannot feed, as printed: empty); the thread's context joins every event of its thread only, and
// leaves with a null value.
TEST(MemorySink, NamedArgumentsAndTheThreadsContextAreFields) {
  EnvVar log("KVX_EVENTLOG", "test:");
  resetProcessState();
  evtAddSinkForTests(&kSinkMemory);
  g_kept.clear();
  evtsetsrc("bk");
  ASSERT_EQ(evtsetfield("request", "r-7"), 0);
  ASSERT_EQ(evtsetfield("user", "ann"), 0);
  ASSERT_EQ(evtsetfield("user", "bob"), 0);  // set again: replaced
  msgd("%WBackup %s<job> took %i<seconds> s (%s<map file>, %x<mask>, %2$s<late>)", "orders", 42, "m", 255);
  std::thread([] { msgd("%Wother thread %s<job>", "t"); }).join();
  ASSERT_EQ(evtsetfield("request", nullptr), 0);
  msgd("%Wafter %s", "x");
  evtclearfields();
  msgd("%Wcleared");
  ASSERT_EQ(g_kept.size(), 4u);
  EXPECT_EQ(g_kept[0].text, "Backup orders took 42 s (m, 0xff, )");
  EXPECT_EQ(g_kept[0].fields, "job=orders;#seconds=42;mask=0xff;late=;+request=r-7;+user=bob;");
  EXPECT_EQ(g_kept[1].fields, "job=t;");
  EXPECT_EQ(g_kept[2].fields, "+user=bob;");
  EXPECT_EQ(g_kept[3].fields, "");
  EXPECT_EQ(g_kept[0].identifier, "");  // the identifier is the source's by default
  evtSinkClose();
  resetProcessState();
}

// What the context refuses leaves it as it was, with words; a child after
// fork starts without it.
TEST(MemorySink, TheContextIsBoundedAndNotInherited) {
  EnvVar log("KVX_EVENTLOG", "test:");
  resetProcessState();
  evtAddSinkForTests(&kSinkMemory);
  const std::string longest(255, 'v');
  const struct {
    const char *name;
    std::string value;
    int want;
  } cases[] = {{"a", longest, 0}, {"1a", "x", 1}, {"a-b", "x", 1}, {"", "x", 1},  {"b", longest + "v", 1},
               {"c", "", 0},      {"d", "x", 0},  {"e", "x", 0},   {"f", "x", 0}, {"g", "x", 0},
               {"h", "x", 0},     {"i", "x", 0},  {"j", "x", 1}};  // the ninth
  for (const auto &c : cases) EXPECT_EQ(evtsetfield(c.name, c.value.c_str()), c.want) << c.name;
  EXPECT_EQ(evtsetfield(nullptr, "x"), 1);
  EXPECT_EQ(evtsetfield("nothere", nullptr), 0);  // removing what is not there is no fault
  g_kept.clear();
  evtsetsrc("bk");
  msgd("%Wone");
  ASSERT_EQ(g_kept.size(), 1u);
  EXPECT_EQ(g_kept[0].fields, "+a=" + longest + ";+c=;+d=x;+e=x;+f=x;+g=x;+h=x;+i=x;");
#ifndef _WIN32
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    g_kept.clear();
    msgd("%Win the child");
    _exit(g_kept.size() == 1 && g_kept[0].fields.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
  evtclearfields();
  evtSinkClose();
  resetProcessState();
}

// KVX_EVENT_LANGUAGE=base: the console shows the translation, the event the
// base text with its fields; by default the event is the console's text.
TEST(MemorySink, EventsInTheBaseLanguage) {
  std::string dir = tempDir();
  auto write = [&](const char *name, const std::string &src) {
    CatImage image;
    char err[256] = {};
    ASSERT_EQ(catCompile(src.data(), src.size(), &image, err, sizeof err), 0) << err;
    std::FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.bytes, 1, image.size, f);
    std::fclose(f);
    catImageFree(&image);
  };
  write("bk", "20001:BackupDone\tBackup %s<job> took %i<seconds> s%L\n");
  write("bk.de", "20001\tSicherung %s<auftrag> dauerte %i<sekunden> s%L\n");
  EnvVar log("KVX_EVENTLOG", "test:");
  EnvVar catalogs("KVXMSGS", (dir + "/bk").c_str());
  EnvVar language("LANGUAGE", "de");
  for (const char *setting : {"", "base"}) {
    EnvVar events("KVX_EVENT_LANGUAGE", *setting ? setting : nullptr);
    resetProcessState();
    evtAddSinkForTests(&kSinkMemory);
    g_kept.clear();
    evtsetsrc("bk");
    msgn(20001, "orders", 42);
    ASSERT_EQ(g_kept.size(), 1u) << setting;
    if (*setting) {
      EXPECT_EQ(g_kept[0].text, "Backup orders took 42 s");
      EXPECT_EQ(g_kept[0].fields, "job=orders;#seconds=42;");
    } else {
      EXPECT_EQ(g_kept[0].text, "Sicherung orders dauerte 42 s");
      EXPECT_EQ(g_kept[0].fields, "auftrag=orders;#sekunden=42;");
    }
    char last[512];
    evtlastmsg(last);
    EXPECT_STREQ(last, "Sicherung orders dauerte 42 s") << setting;  // what the console showed
    msgClose();
    evtSinkClose();
  }
  resetProcessState();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// KVX_SYSLOG_IDENTIFIER=plain: the caller's source alone is the identifier;
// the library's own events (no source) keep theirs.
TEST(MemorySink, ThePlainIdentifier) {
  EnvVar log("KVX_EVENTLOG", "test:");
  EnvVar plain("KVX_SYSLOG_IDENTIFIER", "PLAIN");
  resetProcessState();
  evtAddSinkForTests(&kSinkMemory);
  g_kept.clear();
  evtsetsrc("bk");
  msgd("%Wmine");
  evtsetsrc("");
  msgd("%Wthe library's");
  ASSERT_EQ(g_kept.size(), 2u);
  EXPECT_EQ(g_kept[0].source, "bk_KAVEX");
  EXPECT_EQ(g_kept[0].identifier, "bk");
  EXPECT_EQ(g_kept[1].identifier, "");
  evtSinkClose();
  resetProcessState();
}

}  // namespace
}  // namespace kvx::test
