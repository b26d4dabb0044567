// Damaged catalogs and bad locations, one table: each takes its documented
// path with its exact diagnostic and replacement text, and nothing reads or
// writes past a buffer (the sanitizer builds see to the second half). Also
// the catalog found through Windows paths on the Windows build.
#include <cstring>
#include <filesystem>
#include <regex>

#include "catalog_fixture.h"
#include "msg/format.h"

namespace kvx::test {
namespace {

// errno's value after a failed read is the platform's; the texts are not.
std::string anyErrno(const std::string &s) { return std::regex_replace(s, std::regex("errno=-?[0-9]+"), "errno=N"); }

struct FaultCase {
  const char *what;
  std::string path;      // the catalog (KVXMSGS), or "" to leave it unset
  std::string dlc;       // DLC in the environment, or ""
  int number;
  std::string out;       // standard output of msgn(number): diagnostics, then the message
  bool rereads;          // a second msgn reads the file again (not cached, not refused unread)
};

// Message 5 starts a chain whose records the case breaks.
CatalogWriter chain5(int next) { return CatalogWriter().highest(50).continuedRecord(5, next, patternText(75)); }

TEST_F(CatalogTest, DamagedCatalogsTakeTheirDocumentedPaths) {
  const std::string unable = "Unable to format message number 5\n";
  const std::string errnoLine = "errno=N reading kvxmsgs file, it may have been deleted.\n";   // the path
  const std::string errnoText = "errno=N reading kvxmsgs, it may have been deleted.\n";        // the base name
  std::string dir = tempDir();
  FaultCase cases[] = {
      {"first record cut short", CatalogWriter().finalRecord(5, "whole").truncate(5 * 81 + 40).write("kvxmsgs"), "",
       5, errnoLine + unable, true},
      {"continuation cut short", chain5(6).finalRecord(6, "tail").truncate(6 * 81 + 3).write("kvxmsgs"), "", 5,
       unable + errnoText, true},
      {"continuation past the end", chain5(40).write("kvxmsgs"), "", 5, unable + errnoText, true},
      {"chain looping on itself", chain5(5).write("kvxmsgs"), "", 5,
       "Exceeded maximum message size while processing message number 5.\n", false},
      {"two records looping", chain5(6).continuedRecord(6, 5, patternText(75)).write("kvxmsgs"), "", 5,
       "Exceeded maximum message size while processing message number 5.\n", false},
      {"continuation 0", chain5(0).write("kvxmsgs"), "", 5,
       "Error formatting message 5.  Message file is corrupt. \n", true},
      {"continuation 65536 (0 in 16 bits)", chain5(65536).write("kvxmsgs"), "", 5,
       "Error formatting message 5.  Message file is corrupt. \n", true},
      // 32768 is -32768 as signed 16-bit: a negative record is never read.
      {"continuation 32768", chain5(32768).write("kvxmsgs"), "", 5, unable + errnoText, true},
      {"the highest number", CatalogWriter().highest(5).finalRecord(5, "at the top").write("kvxmsgs"), "", 5,
       "at the top\n", false},
      {"above the highest number", CatalogWriter().highest(4).finalRecord(5, "hidden").write("kvxmsgs"), "", 5,
       "Message number 5 does not exist in kvxmsgs file\n" + unable, false},   // refused unread
      {"KVXMSGS naming a directory", dir, "", 5,
       "msgOpen: unable to open message file: KVXMSGS\n" + unable, true},
      {"DLC of 1025 characters", "", std::string(1025, 'd'), 5,
       "The DLC environment variable exceeds it's maximum length of 1024 bytes (11001).\n"
       "msgOpen: unable to open message file: KVXMSGS\n" + unable,
       true},
  };
  for (const FaultCase &c : cases) {
    msgClose();
    resetProcessState();
    fake().install();
    msgContext()->slots.hook = recordHook;
    use(c.path);
    setEnvVar("DLC", c.dlc.c_str());
    clearOut();
    msgn(c.number);
    // The texts name the catalog by its own file name.
    std::string want = c.out;
    for (size_t at; (at = want.find("kvxmsgs file")) != std::string::npos;) want.replace(at, 12, c.path);
    EXPECT_EQ(anyErrno(out()), want) << c.what;
    // The message itself goes out as a console and log message.
    ASSERT_FALSE(hooks().empty()) << c.what;
    EXPECT_EQ(hooks().back().number, c.number) << c.what;
    uint32_t kind = c.out == "at the top\n" ? 0x1000u : 0x3000u;   // a replacement text's %B
    EXPECT_EQ(hooks().back().flags & 0x3000u, kind) << c.what;
    if (g_catalog.fd >= 0) {
      int before = reads();
      clearOut();
      msgn(c.number);
      EXPECT_EQ(reads() > before, c.rereads) << c.what;
      EXPECT_EQ(anyErrno(out()), want) << c.what << ", the second time";
    }
    setEnvVar("DLC", "");
  }
}

#ifdef _WIN32
// Windows forms of the same file: a drive letter and backslashes, through
// KVXMSGS and through the install directory (with and without its final
// backslash).
TEST_F(CatalogTest, WindowsPathsFindTheCatalog) {
  std::string path = CatalogWriter().finalRecord(5, "found %s").write("kvxmsgs");
  std::string win = path;
  for (char &ch : win)
    if (ch == '/') ch = '\\';
  if (win[0] == '\\') win = "Z:" + win;
  ASSERT_TRUE(win.size() > 2 && win[1] == ':') << win;
  std::string folder = win.substr(0, win.rfind('\\'));
  struct Case { const char *what; std::string kvxmsgs, dlc; } cases[] = {
      {"KVXMSGS", win, ""},
      {"KVXMSGS with forward slashes", path, ""},
      {"install directory", "", folder},
      {"install directory with its backslash", "", folder + "\\"},
  };
  for (const Case &c : cases) {
    msgClose();
    use(c.kvxmsgs);
    setEnvVar("DLC", c.dlc.c_str());
    evtsetdlc("");   // the install directory is looked up afresh
    clearOut();
    msgn(5, c.what);
    EXPECT_EQ(out(), std::string("found ") + c.what + "\n");
    setEnvVar("DLC", "");
  }
}
#endif

// A file cut short under the process before a block of it was read says so
// as a file read record by record does.
TEST_F(CatalogTest, FileCutShortBeforeItsBlockIsReadIsTold) {
  CatalogWriter w;
  w.highest(3000).finalRecord(5, "near").finalRecord(2500, "far out");   // record 2500 lies in the third block
  std::string path = use(w);
  msgn(5, "x", 1);
  ASSERT_GE(g_catalog.fd, 0);
  std::filesystem::resize_file(path, 100000);
  clearOut();
  msgn(2500);
  EXPECT_EQ(anyErrno(out()), "errno=N reading " + path + ", it may have been deleted.\n"
                             "Unable to format message number 2500\n");
}

}  // namespace
}  // namespace kvx::test
