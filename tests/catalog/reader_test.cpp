// The catalog reader and the catalog exports against fixtures from the
// test-side writer: header fields, record layouts, chains and their faults,
// the cache, the recursion limit, close and reopen.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "catalog_fixture.h"
#include "mem/pool.h"
#include "msg/format.h"

namespace kvx::test {
namespace {

// Drives the message functions against catalogs built by CatalogWriter, then compares the captured
// output, the recorded hook calls, the read counts and the fields of g_catalog. A fixture test
// hands use() a writer or a path, and the file is opened by the first message that needs it, so
// tests that count reads or compare descriptors send one message beforehand. g_catalog is shared
// by the whole process and stays open between messages, which is why loops over several files call
// msgClose() between cases. The last two tests need no catalog and call catNextRecord and ChkMsg
// on plain buffers.
constexpr char kHello[] = "%BHello %s, number %i";

// Only records 5 and 100 hold text, and 100 is also the highest number, so 101 is the first number
// past the bound. The writer is returned by value: a test may add records or raise the bound on
// its own copy.
CatalogWriter standard() {
  CatalogWriter w;
  w.highest(100).finalRecord(5, kHello).finalRecord(100, "the last one");
  return w;
}

// msgp returns the position of the terminating null; comparing it with strlen catches both a wrong
// end pointer and a null inside the text.
std::string viaMsgp(int n) {
  char buf[kMsgBuffer];
  char *end = msgp(0, n, buf);
  EXPECT_EQ(static_cast<size_t>(end - buf), std::strlen(buf));
  return buf;
}

TEST_F(CatalogTest, FirstMessageOpensTheCatalogAndPrintsItsText) {
  std::string path = use(standard());
  EXPECT_EQ(g_catalog.fd, -1);
  void *sink = nullptr;  // a host's message-function sink is handed msgn at the open
  ctx()->msgFunctionSink = &sink;
  EXPECT_EQ(msgn(5, "world", 42), 0);
  ctx()->msgFunctionSink = nullptr;
  EXPECT_EQ(sink, reinterpret_cast<void *>(&msgn));
  EXPECT_EQ(out(), formatted(kHello, "world", 42) + "\n");
  EXPECT_EQ(out(), "Hello world, number 42\n");
  ASSERT_EQ(hooks().size(), 1u);
  EXPECT_EQ(hooks()[0].number, 5);
  EXPECT_EQ(hooks()[0].flags, 0x3000u);

  int fd = g_catalog.fd;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(g_msg.stdFiles[kStdFileMsg].fd, fd);
  ASSERT_NE(g_catalog.name, nullptr);
  EXPECT_EQ(std::string(g_catalog.name), path);
  EXPECT_EQ(g_catalog.version, 62);
  EXPECT_EQ(g_catalog.highestNumber, 100);
  EXPECT_NE(ctx()->numberCursor, nullptr);

  msgn(100);
  EXPECT_EQ(g_catalog.fd, fd);  // kept open, not reopened
}

TEST_F(CatalogTest, RecordLayouts) {
  const std::string t80 = patternText(80), t81 = patternText(81, 'A'), t155 = patternText(155),
                    t380 = patternText(380, 'A');
  CatalogWriter w;
  int next = 200;
  w.highest(100)
      .finalRecord(1, t80, '\n')
      .finalRecord(2, t80, '\0')
      .message(3, t81, &next)
      .message(4, t155, &next)
      .message(5, t380, &next)
      .finalRecord(6, "short\nafter the newline");
  use(w);
  struct Case {
    int n;
    std::string text;
  } cases[] = {{1, t80}, {2, t80}, {3, t81}, {4, t155}, {5, t380}, {6, "short"}};
  for (const Case &c : cases) EXPECT_EQ(viaMsgp(c.n), c.text) << "message " << c.n;
  EXPECT_EQ(next, 200 + 1 + 1 + 4);  // 81 and 155 take one continued record, 380 four
}

TEST_F(CatalogTest, BrokenChainsGiveTheirReplacementTexts) {
  CatalogWriter w;
  w.highest(100)
      .continuedRecord(7, "000000", patternText(75))  // next number 0: corrupt
      .continuedRecord(8, 20, patternText(75))        // five continued records
      .continuedRecord(20, 21, patternText(75))
      .continuedRecord(21, 22, patternText(75))
      .continuedRecord(22, 23, patternText(75))
      .continuedRecord(23, 24, patternText(75))
      .finalRecord(24, "end")
      .continuedRecord(9, 5000, patternText(75));  // next record past the end
  use(w);

  struct Case {
    int n;
    const char *text;
    const char *diag;
    bool cached;
  } cases[] = {
      {7, "%BError formatting message 7.  Message file is corrupt. ", nullptr, false},
      {8, "%BExceeded maximum message size while processing message number 8.", nullptr, true},
      {9, "%Berrno=%E reading kvxmsgs file, it may have been deleted.", "Unable to format message number 9", false},
  };
  for (const Case &c : cases) {
    clearOut();
    char buf[kMsgBuffer];
    msgp(0, c.n, buf);
    EXPECT_EQ(std::string(buf).substr(0, 6), formatted(c.text).substr(0, 6)) << c.n;
    if (c.n != 9) EXPECT_EQ(std::string(buf), formatted(c.text)) << c.n;
    else EXPECT_NE(std::string(buf).find("kvxmsgs, it may have been deleted."), std::string::npos) << buf;
    EXPECT_EQ(out(), c.diag ? std::string(c.diag) + "\n" : "") << c.n;
    int before = reads();
    msgp(0, c.n, buf);
    EXPECT_EQ(reads() == before, c.cached) << "message " << c.n << " served from the cache";
  }
}

TEST_F(CatalogTest, HighestNumberBoundsLookups) {
  std::string path = use(standard());
  msgn(100);
  EXPECT_EQ(out(), "the last one\n");
  clearOut();
  int before = reads();
  msgn(101);
  EXPECT_EQ(reads(), before);  // refused without a read
  EXPECT_EQ(out(), "Message number 101 does not exist in " + path +
                       "\n"
                       "Unable to format message number 101\n");
  ASSERT_EQ(hooks().size(), 2u);
  EXPECT_EQ(hooks()[1].number, 101);
  EXPECT_EQ(hooks()[1].flags, 0x3000u);
}

// The catalog is read in blocks the first time a record in one is wanted:
// every other message of the block costs no call on the file, but those the
// cache never keeps (140, 337, a broken chain) are read from the file each
// time, so a record rewritten on disk is seen at the next use.
TEST_F(CatalogTest, MessagesAfterTheOpenCostNoCallOnTheFile) {
  CatalogWriter w = standard();
  w.highest(400).finalRecord(140, "one forty").finalRecord(141, "one forty-one");
  w.continuedRecord(7, 0, std::string(75, 'c'));  // a chain that leads nowhere
  std::string path = use(w);
  msgn(5, "x", 1);
  ASSERT_GE(g_catalog.fd, 0);
  ASSERT_EQ(g_catalog.memory.fd, g_catalog.fd);
  clearOut();
  int calls = fileReads();
  msgn(100);
  msgn(141);
  msgn(100);
  EXPECT_EQ(fileReads(), calls);
  msgn(140);
  EXPECT_GT(fileReads(), calls);
  EXPECT_EQ(out(), "the last one\none forty-one\nthe last one\none forty\n");

  char broken[kMsgBuffer];
  msgp(0, 7, broken);
  EXPECT_NE(std::string(broken).find("corrupt"), std::string::npos) << broken;

  CatalogWriter rewritten = standard();
  rewritten.highest(400).finalRecord(140, "one forty anew").finalRecord(141, "rewritten").finalRecord(7, "mended");
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << rewritten.bytes();
  clearOut();
  msgn(140);
  msgn(141);  // cached: as it was
  msgn(7);
  EXPECT_EQ(out(), "one forty anew\none forty-one\nmended\n");
  msgClose();
  EXPECT_EQ(g_catalog.memory.fd, -1);
  EXPECT_EQ(g_catalog.memory.blocks[0].bytes, nullptr);
}

TEST_F(CatalogTest, CacheServesRepeatsExceptTheVolatileNumbers) {
  CatalogWriter w = standard();
  w.highest(400).finalRecord(140, "one forty").finalRecord(337, "three thirty-seven");
  use(w);
  struct Case {
    int n;
    bool cached;
  } cases[] = {{5, true}, {100, true}, {140, false}, {337, false}};
  for (const Case &c : cases) {
    msgn(c.n, "x", 1);
    int before = reads();
    msgn(c.n, "y", 2);
    EXPECT_EQ(reads() == before, c.cached) << "message " << c.n;
  }
  clearOut();
  msgn(5, "again", 3);  // cached raw text, formatted with new arguments
  EXPECT_EQ(out(), "Hello again, number 3\n");
}

// More messages than the cache's chains answer alone, and more than its
// first index holds: each is found again, with no read, after the index has
// grown; and when it cannot grow (the allocation fails) the chains answer
// for every message, old and new.
TEST_F(CatalogTest, CacheFindsEveryMessageWhetherOrNotItsIndexCanGrow) {
  constexpr int kFirst = 20001, kCount = 1200, kFirstIndexHolds = 512;
  for (bool growthFails : {false, true}) {
    SCOPED_TRACE(growthFails ? "growth fails" : "growth succeeds");
    CatalogWriter w;
    w.highest(kFirst + kCount);
    for (int n = kFirst; n < kFirst + kCount; ++n) w.finalRecord(n, "text " + std::to_string(n));
    use(w);
    char out[kMsgBuffer];
    auto say = [&](int n) {
      msgp(0, n, out);
      return std::string(out);
    };
    for (int n = kFirst; n < kFirst + kFirstIndexHolds; ++n) ASSERT_EQ(say(n), "text " + std::to_string(n));
    ASSERT_NE(g_catalog.cacheIndex, nullptr);
    if (growthFails) fake().failAllocAt(1);  // the next entry needs a larger index
    for (int n = kFirst + kFirstIndexHolds; n < kFirst + kCount; ++n) ASSERT_EQ(say(n), "text " + std::to_string(n));
    EXPECT_EQ(fake().faultHit(), growthFails);
    EXPECT_EQ(g_catalog.cacheIndex == nullptr, growthFails);
    int before = reads();
    for (int n = kFirst + kCount - 1; n >= kFirst; --n) ASSERT_EQ(say(n), "text " + std::to_string(n));
    EXPECT_EQ(reads(), before);  // every one from the cache
    msgClose();
    fake().failAllocAt(0);
  }
}

TEST_F(CatalogTest, VersionOtherThan62OutputsMessage96AndTheCatalogIsStillUsed) {
  constexpr char k96[] = "%s<name>Catalog version %i, expected %i";
  struct Case {
    const char *what;
    CatalogWriter w;
    int version;
    bool warned;
  } cases[] = {
      {"binary 00 00 00 3E", CatalogWriter(standard()).versionBinary(62), 62, false},
      {"text 61", CatalogWriter(standard()).versionText("61"), 61, true},
      {"binary 61", CatalogWriter(standard()).versionBinary(61), 61, true},
  };
  for (Case &c : cases) {
    c.w.finalRecord(96, k96);
    use(c.w);
    clearOut();
    msgn(5, "v", 1);
    EXPECT_EQ(g_catalog.version, c.version) << c.what;
    std::string warning = formatted(k96, nullptr, c.version, 62) + "\n";
    EXPECT_EQ(out(), (c.warned ? warning : "") + "Hello v, number 1\n") << c.what;
    msgClose();
  }
}

TEST_F(CatalogTest, ConversionThatCannotBeSetUpLeavesTheTextsUnconverted) {
  CatalogWriter w = standard();
  w.codePage("ISO8859-1").finalRecord(24, "no conversion for %s");
  use(w);
  char target[] = "NO-SUCH-PAGE";
  g_catalog.targetCodePage = target;
  // The path lies in a fresh folder where no such file exists, so no conversion map can be loaded.
  setEnvVar("KVXCONV", (tempDir() + "/no-map").c_str());
  msgn(5, "plain", 7);
  // The global points at the local array, so it has to be cleared before the test returns. KVXCONV
  // is emptied for the same reason: later tests share the environment.
  g_catalog.targetCodePage = nullptr;
  setEnvVar("KVXCONV", "");
  EXPECT_EQ(g_catalog.conversion, nullptr);
  EXPECT_NE(out().find("no conversion for KVXMSGS\n"), std::string::npos) << out();
  EXPECT_NE(out().find("Hello plain, number 7\n"), std::string::npos) << out();
  // The length 9 is given explicitly, so the comparison does not depend on a terminator after the
  // name.
  EXPECT_EQ(std::string(g_catalog.codePage, 9), "ISO8859-1");
}

// A file that is not a catalog is said to be none, with its path, and never
// read as one; a catalog of another format version is said to be used, and is.
TEST_F(CatalogTest, FileThatIsNoCatalogIsRefusedWithItsPath) {
  struct Case {
    const char *what;
    CatalogWriter file;
    const char *words;  // after the path
    bool used;
  };
  CatalogWriter shortHeader, empty, passwd, highestText, v61;
  shortHeader.versionBinary(62).truncate(3);
  empty.truncate(0);
  passwd.versionText("x:0:").finalRecord(5, "root:x:0:0:root:/root:/bin/bash");
  highestText.highest(5).finalRecord(5, kHello);
  std::string image = highestText.bytes();
  image.replace(47, 3, "abc");
  v61.versionText("61").finalRecord(5, "old but readable");
  const Case cases[] = {
      {"a short header", shortHeader, " is too short to be a message catalog\n", false},
      {"an empty file", empty, " is empty, not a message catalog\n", false},
      {"a text file", passwd, " is not a message catalog\n", false},
      {"version 61", v61, " has format version 61, not 62; it is used as it is\n", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    msgClose();
    // An open failure is told only once until a catalog opens. The first three cases fail one
    // after another and each expects its own msgOpen line, so each needs fresh process state.
    resetProcessState();
    fake().install();
    std::string path = use(c.file);
    clearOut();
    // Two channels are checked: the reason with the path goes to stderr, the message lines go to
    // out().
    testing::internal::CaptureStderr();
    msgn(5);
    std::string words = testing::internal::GetCapturedStderr();
    std::string shown = path;  // the path found, in the platform's separator
    if (osPathSeparator() == '\\') std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_EQ(words, "kvxlog: message catalog " + shown + c.words);
    if (c.used) {
      EXPECT_GE(g_catalog.fd, 0);
      EXPECT_NE(out().find("old but readable\n"), std::string::npos) << out();
    } else {
      EXPECT_EQ(g_catalog.fd, -1);
      EXPECT_EQ(out(), "msgOpen: unable to open message file: KVXMSGS\nUnable to format message number 5\n");
    }
  }
}

// A catalog cut short under the process reports no stale error number, and
// a catalog opened after another is named by its own path.
TEST_F(CatalogTest, ACatalogCutShortOrReopenedIsToldTruly) {
  CatalogWriter w = standard();
  w.highest(2000).finalRecord(1500, "past the first block");
  std::string path = use(w);
  msgn(5, "x", 1);
  std::filesystem::resize_file(path, 1000 * 81);
  clearOut();
  errno = 25;  // left by some earlier call
  msgn(1500);
  EXPECT_NE(out().find("errno=0 reading"), std::string::npos) << out();
  msgClose();

  CatalogWriter v61;
  v61.versionText("61").finalRecord(5, "old");
  for (int i = 0; i < 2; ++i) {
    std::string opened = use(v61);
    testing::internal::CaptureStderr();
    msgn(5);
    std::string words = testing::internal::GetCapturedStderr();
    std::string shown = opened;
    if (osPathSeparator() == '\\') std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_NE(words.find(shown + " has format version 61"), std::string::npos) << words;
    msgClose();
  }
}

TEST_F(CatalogTest, MissingCatalogIsNamedByItsPath) {
  std::string dir = tempDir();
  struct Case {
    std::string kvxmsgs, dlc, words;
  };
  const Case cases[] = {
      {dir + "/no-such", "", "kvxlog: message catalog KVXMSGS=\"" + dir + "/no-such\" was not found"},
      {dir, "", "kvxlog: message catalog KVXMSGS=\"" + dir + "\" is a directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kvxmsgs);
    msgClose();
    resetProcessState();
    fake().install();
    use(c.kvxmsgs);
    testing::internal::CaptureStderr();
    msgn(5);
    std::string words = testing::internal::GetCapturedStderr();
    // rfind at position 0 is a prefix test, leaving the rest of the line free. The next check
    // finds the first newline at the very end, so exactly one line was written.
    EXPECT_EQ(words.rfind(c.words, 0), 0u) << words;
    EXPECT_EQ(words.find('\n'), words.size() - 1) << words;
  }
}

TEST_F(CatalogTest, MissingFileIsToldOnceAndTriedAgain) {
  std::string missing = tempDir() + "/no-such-catalog";
  use(missing);
  msgn(5);
  EXPECT_EQ(g_catalog.fd, -1);
  // One line says why; no read is tried on the file that never opened.
  EXPECT_EQ(out(), "msgOpen: unable to open message file: KVXMSGS\nUnable to format message number 5\n");
  EXPECT_EQ(reads(), 0);
  EXPECT_GE(g_diag.stubs.stops, 1);
  EXPECT_EQ(g_diag.stubs.lastStopKind, 0u);
  EXPECT_EQ(g_diag.stubs.lastStopCode, 2);
  clearOut();
  msgn(6);
  EXPECT_EQ(out(), "Unable to format message number 6\n");  // tried again, not told again

  // Once a catalog opens, a later failure is told afresh.
  use(CatalogWriter().finalRecord(5, kHello));
  clearOut();
  msgn(5, "a", 1);
  EXPECT_GE(g_catalog.fd, 0);
  msgClose();
  use(missing);
  clearOut();
  msgn(5);
  EXPECT_EQ(out(), "msgOpen: unable to open message file: KVXMSGS\nUnable to format message number 5\n");
}

TEST_F(CatalogTest, NegativeNumbersAndHangupNeverUseUnreadBytes) {
  CatalogWriter w;
  w.highest(1000).finalRecord(5, kHello);  // the file ends long before record 562
  use(w);
  msgn(5, "a", 1);
  for (int pass = 0; pass < 2; ++pass) {  // never cached: the same both times
    clearOut();
    int before = reads();
    msgn(-5);
    msgn(0);  // record 0 is the header, never a text
    EXPECT_EQ(reads(), before);
    EXPECT_EQ(out(),
              "No such message number: -5\nUnable to format message number -5\n"
              "No such message number: 0\nUnable to format message number 0\n");
    clearOut();
    msgn(562);
    EXPECT_EQ(out(), "HANGUP signal received\nHANGUP signal received\n");
  }
}

TEST_F(CatalogTest, NumbersFarPastTheFileFailTheirRead) {
  CatalogWriter w;  // no bound: every number is tried
  w.finalRecord(5, kHello);
  use(w);
  for (int n : {6, 26519857, 2147483647}) {  // the last two have offsets past 2^31
    clearOut();
    msgn(n);
    EXPECT_EQ(out().rfind("errno=", 0), 0u) << out();
    EXPECT_NE(out().find("\nUnable to format message number " + std::to_string(n) + "\n"), std::string::npos);
  }
}

// A hook that asks for a message whose fetch outputs a diagnostic, which
// reaches this hook again: each level is a nested fetch.
int g_depth = 0;
// Counts every fetch made by the hook and is not lowered on return, unlike g_depth, which follows
// the current nesting.
int g_levels = 0;
std::string g_deepText;
uint32_t g_deepFlags = 0;
// Only the "does not exist" diagnostic, which arrives with number 0, starts another fetch; other
// texts end the chain. The depth test of 20 stops the recursion should the catalog's own limit
// fail to.
void nestingHook(uint32_t, int number, const char *text) {
  if (number != 0 || !std::strstr(text, "does not exist") || g_depth > 20) return;
  ++g_depth;
  ++g_levels;
  char a[kCatAssembly], o[kMsgBuffer];
  uint32_t flags = fetch(101, a, o);
  // Outer levels resume after the deepest one and would overwrite its text if they returned the
  // same flags, so the test also relies on the refused fetch being the only one with this value.
  if (flags == 0x6000) {
    g_deepText = o;
    g_deepFlags = flags;
  }
  --g_depth;
}

TEST_F(CatalogTest, NestedFetchesStopAtTheRecursionLimit) {
  use(standard());
  msgn(5, "open", 1);
  g_depth = g_levels = 0;
  g_deepText.clear();
  g_deepFlags = 0;
  ctx()->slots.hook = nestingHook;
  msgn(101);
  EXPECT_EQ(g_levels, 11);  // eleven fetches inside the outer one: the twelfth is refused
  EXPECT_EQ(g_deepText, "rcurctr overflow reading kvxmsgs file.");
  EXPECT_EQ(g_deepFlags, 0x6000u);
  EXPECT_EQ(g_catalog.depth, 0);
  ctx()->slots.hook = recordHook;
  clearOut();
  msgn(5, "after", 2);
  EXPECT_EQ(out(), "Hello after, number 2\n");
}

TEST_F(CatalogTest, MsgCloseReleasesEverythingAndTheNextMessageReopens) {
  msgClose();  // before any use: nothing to do
  use(standard());
  msgn(5, "a", 1);
  ASSERT_GE(g_catalog.fd, 0);
  ASSERT_TRUE(catCacheExists());
  ctx()->textRing[3] = static_cast<char *>(sysAlloc(8, kSrcDrmsg, __LINE__));
  uint16_t *cursor = ctx()->numberCursor;

  msgClose();
  EXPECT_EQ(g_catalog.fd, -1);
  EXPECT_EQ(g_catalog.name, nullptr);
  EXPECT_EQ(ctx()->textRing[3], nullptr);
  EXPECT_FALSE(catCacheExists());
  EXPECT_EQ(ctx()->numberCursor, cursor);  // cursors stay
  msgClose();                              // twice: nothing more
  EXPECT_EQ(g_catalog.fd, -1);

  clearOut();
  int before = reads();
  msgn(5, "b", 2);
  EXPECT_GE(g_catalog.fd, 0);
  EXPECT_GT(reads(), before);  // header and record read afresh
  EXPECT_EQ(out(), "Hello b, number 2\n");
  EXPECT_NE(g_catalog.name, nullptr);
}

TEST(CatalogRecords, NextRecordNumberReadsLikeAtolModulo65536) {
  struct Case {
    const char *six;
    int16_t next;
  } cases[] = {
      {"000123", 123},    {"   123", 123}, {"12x456", 12}, {"065537", 1},
      {"040000", -25536}, {"000000", 0},   {"      ", 0},  {"-00001", -1},
  };
  for (const Case &c : cases) {
    char rec[81] = {};
    std::memcpy(rec, c.six, 6);
    std::memset(rec + 6, '9', 75);  // digits after the six are not read
    EXPECT_EQ(catNextRecord(rec), c.next) << c.six;
  }
}

TEST(CatalogExports, ChkMsgCutsATrailingNumberSuffix) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"Disk full (1234)", "Disk full"}, {"(1234)", "(1234)"}, {"abc)", "abc)"},
      {"Disk full", "Disk full"},        {"x (0000)", "x"},        {"Call foo(bar)", "Call foo(bar)"},
      {"hello (world)", "hello (world)"}, {"1234567)", "1234567)"}, {"x (12a4)", "x (12a4)"},
      {"x  1234)", "x  1234)"},            {"x (12345)", "x (12345)"},
  };
  for (const Case &c : cases) {
    char buf[64];
    std::strcpy(buf, c.in);
    ChkMsg(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

}  // namespace
}  // namespace kvx::test
