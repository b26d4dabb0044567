// A base text (the copy of a message's text a typed header carries) stands in
// where the catalog cannot give the message: formatted with the call's own
// arguments, severity and routing, and said once in words on standard error.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalog_fixture.h"
#include "support/test_env.h"

using namespace kvx;
using namespace kvx::test;

namespace {

class BaseText : public CatalogTest {};

constexpr char kDiskFull[] = "%WDisk %s<device> is %i%% full";

// What one message costs a program with no usable catalog: its own text on
// standard output with the flags its own text gives, no replacement line,
// and one line of words however many messages follow.
TEST_F(BaseText, StandsInForACatalogThatCannotGiveTheMessage) {
  std::string dir = tempDir();
  std::string junk = dir + "/junk";
  {
    std::FILE *f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 100; ++i) std::fputs("no catalog here\n", f);
    std::fclose(f);
  }
  std::string lib = CatalogWriter().finalRecord(5, "lib %s").write("kvxmsgs");
  const struct {
    std::string catalog;  // KVXMSGS
    std::string words;    // what the one line on standard error holds
  } cases[] = {
      {dir + "/missing", dir + "/missing\" was not found"},
      {junk, junk + " is not a message catalog"},
      {lib, "message 20002 is not in the message catalog " + lib},
  };
  char flagsOf[512];
  uint32_t warning = msgb(flagsOf, kDiskFull, "sda", 93);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.catalog);
    resetProcessState();
    msgContext()->slots.hook = recordHook;
    use(c.catalog);
    clearOut();
    testing::internal::CaptureStderr();
    EXPECT_EQ(msgnb(20002, kDiskFull, "sda", 93), 0);
    EXPECT_EQ(msgnb(20002, kDiskFull, "sdb", 7), 0);
    char text[512];
    char *end = msgpb(20002, kDiskFull, text, "sdc", 50);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out(), "Disk sda is 93% full\nDisk sdb is 7% full\n");
    EXPECT_STREQ(text, "Disk sdc is 50% full");
    EXPECT_EQ(end, text + std::strlen(text));
    ASSERT_EQ(hooks().size(), 2u);
    EXPECT_EQ(hooks()[0].flags, warning);  // a warning stays a warning, its routing its own
    EXPECT_EQ(hooks()[0].number, 20002);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::string words = c.words;  // paths compared with slashes: Windows writes backslashes
    std::replace(err.begin(), err.end(), '\\', '/');
    std::replace(words.begin(), words.end(), '\\', '/');
    EXPECT_NE(err.find(words), std::string::npos) << err;
    msgClose();
  }
}

// Where the catalog has the message, its text wins; without a base text a
// number the catalog lacks keeps its replacement text.
TEST_F(BaseText, TheCatalogsTextWinsAndMsgnKeepsItsReplacement) {
  use(CatalogWriter().highest(20005).finalRecord(20001, "%BBackup of %s done").finalRecord(5, "five"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(msgnb(20001, "base %s", "orders"), 0);
  char text[512];
  msgpb(20001, "base %s", text, "sales");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(out(), "Backup of orders done\n");
  EXPECT_STREQ(text, "Backup of sales done");
  clearOut();
  msgn(20004);
  EXPECT_NE(out().find("Unable to format message number 20004"), std::string::npos) << out();
}

// Without a base text, a number only a missing catalog would hold keeps its
// replacement text, and the words name the catalog that was looked for.
TEST_F(BaseText, WithoutOneTheWordsNameTheMissingCatalog) {
  std::string lib = CatalogWriter().highest(50).finalRecord(5, "lib %s").write("kvxmsgs");
  std::string missing = lib.substr(0, lib.find_last_of("/\\")) + "/app";
  use(missing + osPathListSeparator() + lib);
  testing::internal::CaptureStderr();
  msgn(20105);
  msgn(20106);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out().find("Unable to format message number 20105"), std::string::npos) << out();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  std::replace(err.begin(), err.end(), '\\', '/');  // Windows may write the path with backslashes
  std::replace(missing.begin(), missing.end(), '\\', '/');
  EXPECT_NE(err.find("message catalog " + missing + " was not found"), std::string::npos) << err;
}

}  // namespace
